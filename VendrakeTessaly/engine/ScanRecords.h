#pragma once

#include <QDateTime>
#include <QExplicitlySharedDataPointer>
#include <QJsonObject>
#include <QList>
#include <QSharedData>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// One finding of a scan. Its name and description are the texts of the tables that made it,
// shared by every finding of that kind.
struct ThreatDetected {
    QString id;          // UUID text, made with the finding
    QString name;
    QString severity;    // "CRITICAL", "HIGH", "MEDIUM" or "LOW", compared exactly
    QString description;
    QDateTime detectedAt;

    QJsonObject toJson() const;
    // None when a key is missing or holds the wrong type.
    static std::optional<ThreatDetected> fromJson(const QJsonObject& object);

    friend bool operator==(const ThreatDetected&, const ThreatDetected&) = default;
};

// An optional value that most records leave empty, kept behind one shared pointer: absent, it
// costs the pointer where std::optional costs the whole value, in every record of a scan of
// many files. Read it as a std::optional; copies share the value.
template <typename T>
class SharedOptional {
public:
    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {}
    SharedOptional(const T& value)
        : m_value(new Holder(value))
    {
    }
    SharedOptional(const std::optional<T>& value)
        : m_value(value ? new Holder(*value) : nullptr)
    {
    }

    bool has_value() const { return bool(m_value); }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return m_value->value; }
    const T* operator->() const { return &m_value->value; }
    std::optional<T> toOptional() const { return has_value() ? std::optional<T>(**this) : std::nullopt; }

    friend bool operator==(const SharedOptional& a, const SharedOptional& b)
    {
        return a.has_value() == b.has_value() && (!a || *a == *b);
    }
    friend bool operator==(const SharedOptional& a, const std::optional<T>& b) { return a.toOptional() == b; }

private:
    struct Holder : QSharedData {
        explicit Holder(const T& from)
            : value(from)
        {
        }
        const T value;
    };
    QExplicitlySharedDataPointer<Holder> m_value;
};

// Text that many records share behind one pointer, such as the folder of a folder scan's files.
using SharedText = SharedOptional<QString>;

// How much of a file's content a scan read: all of it, none (and why not), or only its first
// bytes (a file longer than the scan's size limit). A file whose name alone was judged, or whose
// content was cut, is never called clean: screens read this, never the report's wording.
struct ContentRead {
    QString whyNotScanned; // when not scanned ("Permission denied", "Not a regular file", ...)

private:
    // Ahead of the flags, so that a record's own small fields fit in the padding after them.
    SharedOptional<std::pair<qint64, qint64>> m_sizes;

public:
    bool scanned = true;
    bool cut = false;

    // Of a cut file: only the first bytesRead() of fileSize() bytes were read.
    qint64 bytesRead() const { return m_sizes ? m_sizes->first : 0; }
    qint64 fileSize() const { return m_sizes ? m_sizes->second : 0; }
    void setCut(qint64 bytesRead, qint64 fileSize)
    {
        cut = true;
        m_sizes = std::pair(bytesRead, fileSize);
    }

    friend bool operator==(const ContentRead&, const ContentRead&) = default;
};

// What the single-file report says about VirusTotal.
enum class VirusTotalState : quint8 {
    notConfigured,    // no API key stored
    keyStored,        // a key is stored, no look-up was started for this scan
    lookupInProgress, // the look-up has started and its verdict has not arrived
    lookupFailed,     // the look-up ended without a verdict
    notUploaded,      // VirusTotal does not know the file, and this scan may not send it
    changedBeforeUpload, // VirusTotal does not know the file, which changed before it could be sent
    verdict,          // VirusTotal's figures, as the record holds them
};

// The outcome of scanning one file. A record that adds VirusTotal's verdict keeps the id of the
// local record it completes.
//
// A scan of many files holds every record until it ends, so a record keeps only what its
// stored form and the screens need: the report is built from the record's own fields when it
// is asked for, and the path of a file found in a folder is the folder's text, shared by the
// folder's records, and the file's name.
struct ScanResultData {
    QString id;
    QString fileName;
    qint64 threatCount = 0;
    QList<ThreatDetected> threats;
    QDateTime scanTime;
    double duration = 0; // seconds
    // VirusTotal's verdict word ("Malicious" or "Clean"); absent in a local record. A field, as
    // those who hear of merged records test it; its figures are kept with the record's other
    // rare facts.
    SharedOptional<QString> virusTotalStatus;
    // Not part of the JSON form, which stays as it always was: a record read from JSON counts
    // as read whole. (The record's small fields below may sit in its padding.)
    [[no_unique_address]] ContentRead content;

    QString filePath() const;
    void setFilePath(const QString& path);
    // The path is this text, the file's folder with its final slash, followed by fileName;
    // records of one folder share the folder's text.
    void setFolder(const SharedText& folderPrefix);

    // "CLEAN" or "INFECTED".
    QString status() const;
    void setStatus(const QString& status);

    // VirusTotal's detections and engine count; absent in a local record.
    std::optional<qint64> virusTotalDetections() const;
    std::optional<qint64> virusTotalTotalEngines() const;
    void setVirusTotalFigures(std::optional<qint64> detections, std::optional<qint64> totalEngines);

    // The single-file report screens show (see ScanReport). A record a scan made builds it
    // from its fields when asked; one given a text (read from JSON) keeps that text.
    QString resultMessage() const;
    void setResultMessage(const QString& report);
    // Makes the report follow the record's fields: layers holds one layer name per finding the
    // scan made, duplicates included; virusTotal is what the report says about VirusTotal, and
    // virusTotalFailure why a look-up that failed gave no verdict.
    void reportFromFields(const QStringList& layers, VirusTotalState virusTotal,
                          const QString& virusTotalFailure = QString());
    // Why the VirusTotal look-up gave no verdict ("the API key was refused"); empty otherwise.
    // Not part of the JSON form: the stored report carries it.
    QString virusTotalFailure() const;

    // The three VirusTotal keys are written only when present and may be missing on input;
    // every other key is required.
    QJsonObject toJson() const;
    static std::optional<ScanResultData> fromJson(const QJsonObject& object);

    friend bool operator==(const ScanResultData& a, const ScanResultData& b);

private:
    enum class Status : quint8 { given, clean, infected };
    // What few records have: a status other than the two words or a report text they were given
    // (read from JSON), and VirusTotal's figures.
    struct Rare {
        QString status;
        std::optional<QString> report;
        std::optional<qint64> detections;
        std::optional<qint64> totalEngines;
        QString virusTotalFailure;
        friend bool operator==(const Rare&, const Rare&) = default;
    };
    QString report(const QStringList& layers) const;
    Rare rare() const { return m_rare ? *m_rare : Rare(); }
    void setRare(const Rare& rare);

    // The report's layer names, each once in the order of their first findings, three bits a
    // name; 0 ends the list.
    quint16 m_layers = 0;
    VirusTotalState m_virusTotal = VirusTotalState::notConfigured;
    Status m_status = Status::given;
    bool m_pathIsFolder = false;
    bool m_reportFromFields = false;
    // The folder's path with its final slash, before fileName, or the whole path.
    SharedText m_path;
    SharedOptional<Rare> m_rare;
};

// Records move by their bytes when a list of many grows: every member is a pointer or holds
// one, and no member points into its record.
Q_DECLARE_TYPEINFO(ThreatDetected, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(ScanResultData, Q_RELOCATABLE_TYPE);

// The status and severity words, compared exactly and case-sensitively everywhere.
namespace ScanWords {
inline const QString clean = QStringLiteral("CLEAN");
inline const QString infected = QStringLiteral("INFECTED");
inline const QString critical = QStringLiteral("CRITICAL");
inline const QString high = QStringLiteral("HIGH");
inline const QString medium = QStringLiteral("MEDIUM");
inline const QString low = QStringLiteral("LOW");
// The detection layers, as a report names them.
inline const QString patternLayer = QStringLiteral("PATTERN");
inline const QString heuristicLayer = QStringLiteral("HEURISTIC");
inline const QString advancedLayer = QStringLiteral("ADVANCED");
inline const QString ruleEngineLayer = QStringLiteral("RULE_ENGINE");
} // namespace ScanWords

// What a scan of many files hands its own caller: the records, and the figures and report of
// that scan alone, whatever other scans ran at the same time.
struct ScanOutcome {
    QList<ScanResultData> results;
    qint64 filesScanned = 0;
    qint64 threatsFound = 0; // files with at least one finding
    qint64 filesNotScanned = 0; // files whose content could not be read
    // The full-system report; for a folder scan, the error text when the folder could not be
    // listed, else empty.
    QString resultMessage;
    // The scan was stopped before its end; the figures count what it scanned.
    bool cancelled = false;
};

// What a screen may call one scanned file. Findings come first; a file without any whose
// content was not read, or read only in part, is not clean.
enum class FileVerdict { threats, notScanned, partlyScanned, clean };
FileVerdict verdictOf(const ScanResultData& result);

// The files of a scan of many files whose content was not read, or read only in part. While
// either is above zero, the scan is not called clean.
struct UnreadFiles {
    qint64 notScanned = 0;
    qint64 partlyScanned = 0;

    // Counts the file when its content was not read whole.
    void add(const ScanResultData& result);
    bool any() const { return notScanned > 0 || partlyScanned > 0; }
};
UnreadFiles unreadFilesOf(const QList<ScanResultData>& results);

// The infected files among the records of a scan (at least one finding each) and their
// findings in the order scanned: what a scan of many files hands to the remediation centre,
// which counts files, not findings.
struct InfectedFindings {
    qint64 files = 0;
    QList<ThreatDetected> threats;
};
InfectedFindings infectedFindings(const QList<ScanResultData>& results);
