#pragma once

#include "engine/ScanRecords.h"
#include "platform/TimeSource.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class LogManager;
class RemediationTriggerManager;
class ScanEngine;
class ScanResultsDatabase;
class VirusTotalService;

// The downloads monitor: while on, it scans every regular file at the top level of the user's
// Downloads folder with the scan engine, at once when switched on, then every 30 seconds and at
// every "Scan Now". Every pass scans the whole folder again; each file with findings is saved,
// logged and, with the pass's other findings, handed to the remediation centre. It blocks and
// moves nothing: "threatsBlocked" counts the threats found.
//
// With a VirusTotal key a file is looked up at most once a run while its path, size and
// modification time stay the same: a look-up every 30 s for every file would use up the key's
// quota for every other scan. Symbolic links are never followed, so nothing outside the folder
// is scanned or looked up: each entry is opened once and checked, scanned and looked up through
// that opening, whatever is put in its place meanwhile.
//
// The setting, both counters and the time of the last pass are stored. A pass runs on the
// thread pool and its outcome is applied on the main thread. One pass runs at a time, so each
// counts every file once: a request while one runs is kept for one more pass after it ("Scan
// Now" and switching on), and a tick that finds one running is skipped (the next tick comes).
// A file whose content was not read, or read only in part, is never reported clean.
class DownloadMonitorViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isMonitoringEnabled READ isMonitoringEnabled WRITE setMonitoringEnabled NOTIFY isMonitoringEnabledChanged)
    Q_PROPERTY(qint64 filesMonitored READ filesMonitored NOTIFY filesMonitoredChanged)
    Q_PROPERTY(qint64 threatsBlocked READ threatsBlocked NOTIFY threatsBlockedChanged)
    // Invalid before the first pass.
    Q_PROPERTY(QDateTime lastCheckTime READ lastCheckTime NOTIFY lastCheckTimeChanged)
    Q_PROPERTY(bool isActivelyMonitoring READ isActivelyMonitoring NOTIFY isActivelyMonitoringChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)

public:
    static constexpr int scanIntervalMs = 30'000;

    struct Services {
        ScanEngine& engine;
        VirusTotalService& virusTotal;
        ScanResultsDatabase& results;
        LogManager& log;
        RemediationTriggerManager& remediation;
    };

    // downloadsFolder: the user's Downloads folder when empty.
    explicit DownloadMonitorViewModel(Services services, TimeSource& time = TimeSource::system(),
                                      QString downloadsFolder = {}, QObject* parent = nullptr);
    ~DownloadMonitorViewModel() override;

    bool isMonitoringEnabled() const { return m_isMonitoringEnabled; }
    // Every assignment stores the setting, then starts or stops.
    void setMonitoringEnabled(bool enabled);
    qint64 filesMonitored() const { return m_filesMonitored; }
    qint64 threatsBlocked() const { return m_threatsBlocked; }
    QDateTime lastCheckTime() const { return m_lastCheckTime; }
    bool isActivelyMonitoring() const { return m_isActivelyMonitoring; }
    QString statusMessage() const { return m_statusMessage; }
    QString downloadsFolder() const { return m_downloadsFolder; }

    void startMonitoring();
    void stopMonitoring();
    // A pass on the thread pool, unless monitoring is off; after the running pass, if there is one.
    void scanDownloadsFolder();
    // "Scan Now": the same, announced on the console.
    Q_INVOKABLE void requestManualScan();

    // What one pass found.
    struct PassOutcome {
        qint64 files = 0;
        qint64 threats = 0;
        QList<ThreatDetected> found;
        UnreadFiles unread;
    };
    // The files a look-up was asked for in this run, with the size and modification time
    // they had then. Shared by the passes of this run.
    struct LookUps {
        QMutex lock;
        QHash<QByteArray, QPair<qint64, qint64>> asked;
    };
    // Runs for each entry once it has been checked, before it is scanned.
    using BeforeScan = std::function<void(const QString& name)>;
    // One pass over the folder on the caller's thread; none when the folder cannot be listed.
    static std::optional<PassOutcome> performDownloadsScan(const Services& services, const QString& folder,
                                                           LookUps& lookUps, const BeforeScan& beforeScan = {});

signals:
    void isMonitoringEnabledChanged();
    void filesMonitoredChanged();
    void threatsBlockedChanged();
    void lastCheckTimeChanged();
    void isActivelyMonitoringChanged();
    void statusMessageChanged();
    // A pass has ended and its outcome, if any, has been applied.
    void passFinished();

private:
    void setFilesMonitored(qint64 value);
    void setThreatsBlocked(qint64 value);
    void setLastCheckTime(const QDateTime& value);
    void setStatusMessage(const QString& value);
    // What a request does while a pass runs: waits for it and runs one more, or is dropped.
    enum class WhileRunning { runAfter, skip };
    void requestPass(WhileRunning whileRunning);
    void startPass();
    void finishPass(const std::optional<PassOutcome>& outcome);
    void applyDownloadsScanOutcome(const PassOutcome& outcome);
    void triggerDownloadsRemediation(qint64 threats, const QList<ThreatDetected>& found);

    Services m_services;
    TimeSource& m_time;
    const QString m_downloadsFolder;
    std::shared_ptr<LookUps> m_lookUps = std::make_shared<LookUps>();

    bool m_isMonitoringEnabled = false;
    qint64 m_filesMonitored = 0;
    qint64 m_threatsBlocked = 0;
    QDateTime m_lastCheckTime;
    bool m_isActivelyMonitoring = false;
    QString m_statusMessage;
    std::unique_ptr<TimeSource::Repeating> m_scanTimer;
    bool m_passRunning = false;
    // A request came while a pass ran: one more pass follows it.
    bool m_passRequested = false;
};
