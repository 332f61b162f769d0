#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// One finding of a scan.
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

// How much of a file's content a scan read: all of it, none (and why not), or only its first
// bytes (a file longer than the scan's size limit). A file whose name alone was judged, or whose
// content was cut, is never called clean: screens read this, never the report's wording.
struct ContentRead {
    bool scanned = true;
    QString whyNotScanned; // when not scanned ("Permission denied", "Not a regular file", ...)
    bool cut = false;      // only the first bytesRead of fileSize bytes were read
    qint64 bytesRead = 0;
    qint64 fileSize = 0;

    friend bool operator==(const ContentRead&, const ContentRead&) = default;
};

// The outcome of scanning one file. A record that adds VirusTotal's verdict keeps the id of the
// local record it completes.
struct ScanResultData {
    QString id;
    QString fileName;
    QString filePath;
    qint64 threatCount = 0;
    QList<ThreatDetected> threats;
    QDateTime scanTime;
    double duration = 0; // seconds
    QString status;      // "CLEAN" or "INFECTED"
    QString resultMessage;
    std::optional<qint64> virusTotalDetections;
    std::optional<qint64> virusTotalTotalEngines;
    std::optional<QString> virusTotalStatus;
    // Not part of the JSON form, which stays as it always was: a record read from JSON counts
    // as read whole.
    ContentRead content;

    // The three VirusTotal keys are written only when present and may be missing on input;
    // every other key is required.
    QJsonObject toJson() const;
    static std::optional<ScanResultData> fromJson(const QJsonObject& object);

    friend bool operator==(const ScanResultData&, const ScanResultData&) = default;
};

// The status and severity words, compared exactly and case-sensitively everywhere.
namespace ScanWords {
inline const QString clean = QStringLiteral("CLEAN");
inline const QString infected = QStringLiteral("INFECTED");
inline const QString critical = QStringLiteral("CRITICAL");
inline const QString high = QStringLiteral("HIGH");
inline const QString medium = QStringLiteral("MEDIUM");
inline const QString low = QStringLiteral("LOW");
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
