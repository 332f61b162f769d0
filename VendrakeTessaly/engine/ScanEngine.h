#pragma once

#include "engine/AdvancedThreatAnalyzer.h"
#include "engine/Heuristicsdatabase.h"
#include "engine/ScanRecords.h"
#include "engine/ScanReport.h"
#include "engine/VirusTotalService.h"
#include "engine/YARAStyleRuleEngine.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class ScannedFile;


// The front of the detection engine: scans one file through its layers (name patterns, the
// heuristics table, the static analyser, the rule engine), a folder, or the user's Downloads,
// Documents and Desktop folders, and builds the reports the screens show.
//
// Every scan runs on its caller's thread and hands its caller the report and counts of that
// scan alone, so scans of several callers may overlap. The shared progress fields below are
// guarded by one lock, never held while a layer runs. A stored VirusTotal key adds a look-up
// whose verdict arrives later, on the VirusTotal network thread.
class ScanEngine {
public:
    using UpdateCallback = std::function<void(const ScanResultData&)>;

    // The VirusTotal client must outlive the look-ups the engine started.
    explicit ScanEngine(VirusTotalService& virusTotal);
    ScanEngine(const ScanEngine&) = delete;
    ScanEngine& operator=(const ScanEngine&) = delete;

    // Scans one file and returns its local record; never fails. onUpdate, when given, receives
    // the local record before this returns and, when a VirusTotal look-up yields a verdict, the
    // merged record later on the VirusTotal network thread. A caller that shows the local
    // report ("Lookup in progress") passes onLookupFailed too: when the look-up ends without a
    // verdict it receives the record again, its report saying so, so nothing is left waiting.
    ScanResultData scanFile(const QUrl& fileURL, bool includeVirusTotal, const UpdateCallback& onUpdate = {},
                            const UpdateCallback& onLookupFailed = {});

    // Builds a record and its report, and makes the report the newest one. Without an id the
    // record gets a new one.
    ScanResultData makeScanResult(const QUrl& fileURL, const QString& fileName, const QList<ThreatDetected>& findings,
                                  double duration, const QString& status, const QStringList& layers,
                                  const std::optional<VirusTotalResult>& virusTotal = std::nullopt,
                                  const QString& id = QString());

    // Keeps the first finding of each name, names compared lower-cased; order unchanged.
    static QList<ThreatDetected> removeDuplicateThreats(const QList<ThreatDetected>& threats);

    // Scans every entry directly inside the folder that is not a folder itself.
    ScanOutcome scanDirectory(const QString& folderPath, bool includeVirusTotal);

    // Scans the Downloads, Documents and Desktop folders (the user's XDG folders), in that
    // order, and ends with the full-system report.
    ScanOutcome fullSystemScan(bool includeVirusTotal);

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

    ScanResultData scanPath(const QString& path, bool includeVirusTotal, const UpdateCallback& onUpdate,
                            const UpdateCallback& onLookupFailed = {});
    void addContentFindings(const ScannedFile& file, Findings& findings) const;
    ScanResultData buildResult(const QString& path, const QString& fileName, const QList<ThreatDetected>& findings,
                               double duration, const QString& status, const QStringList& layers,
                               const std::optional<VirusTotalResult>& virusTotal,
                               ScanReport::VirusTotalState state, const QString& id);
    void setLastResultMessage(const QString& message);

    const AdvancedThreatAnalyzer m_advancedAnalyzer;
    const YARAStyleRuleEngine m_ruleEngine;
    const HeuristicsDatabase m_heuristicsDB;
    VirusTotalService& m_virusTotal;
    const bool m_useEnhancedDetection = true;

    mutable QMutex m_fieldsLock;
    int m_fullScansRunning = 0;
    QString m_currentFile;
    qint64 m_filesScanned = 0;
    qint64 m_threatsFound = 0;
    QString m_lastResultMessage;
};
