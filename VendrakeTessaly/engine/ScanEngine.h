#pragma once

#include "engine/AdvancedThreatAnalyzer.h"
#include "engine/Heuristicsdatabase.h"
#include "engine/ScanRecords.h"
#include "engine/ScanReport.h"
#include "engine/VirusTotalService.h"
#include "engine/YARAStyleRuleEngine.h"
#include "platform/AppConfig.h"
#include "platform/FileStart.h"
#include "platform/MappedFile.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class ScannedFile;

// How a scan uses VirusTotal when a key is stored. Only a single-file scan of a file the user
// picked may send the file itself to VirusTotal; scans that pick their files themselves (full
// system, folders, scheduled) ask by hash alone, so a private file never leaves unasked.
enum class VirusTotalUse { Off, LookUpOnly, LookUpAndUpload };

// A file URL naming a path by its bytes as the file system gave them: a name that is not UTF-8
// stays percent-encoded as it is, where QUrl::fromLocalFile would decode it to another name.
QUrl nativeFileURL(const QByteArray& nativePath);

// Stops a folder or full-system scan between two files. Copies share one state, so the caller
// keeps one and hands the scan another; cancel() may be called from any thread.
class ScanCancellation {
public:
    void cancel() { m_cancelled->store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_cancelled->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};

// What the caller of a folder or full-system scan may add: a way to stop it, and a callback
// that hears, on the scanning thread after each file, how many files this scan has scanned so
// far and the entry it scanned last. Callers that pass neither get the scan as it always was.
struct ScanControl {
    ScanCancellation cancellation;
    std::function<void(qint64 filesScanned, const QString& currentFile)> onProgress;
};


// The front of the detection engine: scans one file through its layers (name patterns, the
// heuristics table, the static analyser, the rule engine), a folder, or the user's Downloads,
// Documents and Desktop folders, and builds the reports the screens show.
//
// Every scan runs on its caller's thread and hands its caller the report and counts of that
// scan alone, so scans of several callers may overlap. The shared progress fields below are
// guarded by one lock, never held while a layer runs. A stored VirusTotal key adds a look-up
// whose verdict arrives later, on the VirusTotal network thread; a folder scan that gets far
// ahead of VirusTotal's answers waits for them (VirusTotalService::lookUpFileHash).
class ScanEngine {
public:
    using UpdateCallback = std::function<void(const ScanResultData&)>;

    // The VirusTotal client must outlive the look-ups the engine started. The content layers
    // read at most maxScanBytes of a file; its name is always judged.
    explicit ScanEngine(VirusTotalService& virusTotal, qint64 maxScanBytes = AppConfig::defaultMaxScanBytes);
    ScanEngine(const ScanEngine&) = delete;
    ScanEngine& operator=(const ScanEngine&) = delete;

    // Scans one file and returns its local record; never fails. onUpdate, when given, receives
    // the local record before this returns and, when a VirusTotal look-up yields a verdict, the
    // merged record later on the VirusTotal network thread. A caller that shows the local
    // report ("Lookup in progress") passes onLookupFailed too: when the look-up ends without a
    // verdict (failed, or a file VirusTotal does not know and may not be sent) it receives the
    // record again, its report saying so, so nothing is left waiting. A URL whose path holds
    // percent-encoded bytes that are not UTF-8 names the file of those bytes.
    ScanResultData scanFile(const QUrl& fileURL, VirusTotalUse virusTotal, const UpdateCallback& onUpdate = {},
                            const UpdateCallback& onLookupFailed = {});
    // Scans a regular file that its caller opened and checked already (a folder's entry opened
    // without following a link), as scanFile does: the layers and the VirusTotal look-up read
    // that opening, and nothing opens the name again, so what was checked is what is scanned.
    // Takes the descriptor over; nativePath names the file in the record.
    ScanResultData scanOpenedFile(OpenedRegularFile opened, const QByteArray& nativePath, VirusTotalUse virusTotal);

    // Builds a record and its report, and makes the report the newest one. Without an id the
    // record gets a new one.
    ScanResultData makeScanResult(const QUrl& fileURL, const QString& fileName, const QList<ThreatDetected>& findings,
                                  double duration, const QString& status, const QStringList& layers,
                                  const std::optional<VirusTotalResult>& virusTotal = std::nullopt,
                                  const QString& id = QString());

    // Keeps the first finding of each name, names compared lower-cased; order unchanged.
    static QList<ThreatDetected> removeDuplicateThreats(const QList<ThreatDetected>& threats);

    // Scans every entry directly inside the folder that is not a folder itself. The files are
    // scanned by several threads at once (see setScanWorkers); the lines printed, the records
    // and their order are those of a scan on one thread.
    ScanOutcome scanDirectory(const QString& folderPath, VirusTotalUse virusTotal, const ScanControl& control = {});

    // Scans the Downloads, Documents and Desktop folders (the user's XDG folders), in that
    // order, and ends with the full-system report. A cancelled scan stops between two files,
    // scans no further folder and reports what it scanned.
    ScanOutcome fullSystemScan(VirusTotalUse virusTotal, const ScanControl& control = {});

    // How many files a folder scan scans at once: the processors this process may run on,
    // unless set; 1 scans on the caller's thread alone.
    void setScanWorkers(int workers);
    int scanWorkers() const { return m_scanWorkers.load(std::memory_order_relaxed); }

    // Stops every folder and full-system scan, running or still to come, between two files:
    // the app is ending and waits for its background work.
    void stopScans() { m_stopAll.cancel(); }
    bool isStopping() const { return m_stopAll.isCancelled(); }

    // The fields every scan shares. They describe whichever scans ran last; a caller reads its
    // own figures from what its scan returned.
    bool isScanning() const;
    QString currentFile() const;
    qint64 filesScanned() const;
    qint64 threatsFound() const;
    QString lastResultMessage() const;

    bool useEnhancedDetection() const { return m_useEnhancedDetection; }

    static const QStringList& threatPatterns();
    static const QStringList& safeExtensions();

private:
    struct Findings;
    struct ScannedPath {
        ScanResultData record;
        bool contentNotScanned = false;
    };

    // One file to scan: nativePath is the file system's bytes for the file that people see as
    // its folder's path (with its final slash) and its name; expect is what its folder's
    // listing said of it.
    struct FileToScan {
        QByteArray nativePath;
        SharedText folder;
        QString fileName;
        MappedFile::Expect expect = MappedFile::Expect::anything;
        // A file its caller opened and checked: read through that opening, which the scan takes
        // over, and never by its name.
        OpenedRegularFile* opened = nullptr;
    };
    // What one scan settles once for all of its files.
    struct ScanSettings {
        VirusTotalUse virusTotal = VirusTotalUse::Off;
        // Whether a VirusTotal key is stored. Asked once per scan: the key store takes a lock
        // every thread shares, and without a reachable secrets store it would be asked anew
        // for every file.
        bool keyStored = false;
        // A folder scan makes its files' reports the newest in listing order itself, from the
        // thread that writes in order.
        bool reportIsNewest = true;
        // What stops the scan; also ends a wait for room to look a file up.
        ScanCancellation cancellation;
    };

    ScannedPath scanPath(const FileToScan& file, const ScanSettings& settings, const UpdateCallback& onUpdate,
                         const UpdateCallback& onLookupFailed);
    bool stopRequested(const ScanControl& control) const
    {
        return control.cancellation.isCancelled() || m_stopAll.isCancelled();
    }
    // Opened once for every layer that reads it and for the VirusTotal hash, reading at most limit
    // bytes; with hashAlong the hash is of the bytes the layers read.
    ScannedFile openFile(const FileToScan& target, qint64 limit, bool hashAlong) const;
    void addContentFindings(const ScannedFile& file, Findings& findings) const;
    // A record of the file fileName in folder (its path before the name), or at wholePath when
    // that is given; virusTotalFailure says why a look-up that failed gave no verdict.
    ScanResultData buildResult(const SharedText& folder, const QString& fileName, const QList<ThreatDetected>& findings,
                               double duration, const QString& status, const QStringList& layers,
                               const std::optional<VirusTotalResult>& virusTotal,
                               ScanReport::VirusTotalState state, const QString& id,
                               const ScanReport::ContentRead& content = {}, const QString& wholePath = {},
                               const QString& virusTotalFailure = {}) const;
    // Scans a folder as scanDirectory does, adding its records to `records`; the figures and
    // error text are the folder's.
    ScanOutcome scanFolder(const QString& folderPath, VirusTotalUse virusTotal, const ScanControl& control,
                           QList<ScanResultData>& records);
    void setLastResultMessage(const QString& message);
    // The newest report is a record's, built when someone asks for it.
    void setLastReport(const ScanResultData& record);

    const AdvancedThreatAnalyzer m_advancedAnalyzer;
    const YARAStyleRuleEngine m_ruleEngine;
    const HeuristicsDatabase m_heuristicsDB;
    // What the analyser and the rule engine look for in a file's content, searched together.
    const JoinedLiterals m_contentLiterals{&m_advancedAnalyzer.literals(), &m_ruleEngine.literals()};
    VirusTotalService& m_virusTotal;
    const bool m_useEnhancedDetection = true;
    const qint64 m_maxScanBytes;
    std::atomic<int> m_scanWorkers;
    ScanCancellation m_stopAll;

    mutable QMutex m_fieldsLock;
    int m_fullScansRunning = 0;
    QString m_currentFile;
    qint64 m_filesScanned = 0;
    qint64 m_threatsFound = 0;
    std::variant<QString, ScanResultData> m_lastReport;
};
