/*
 * Scans the Downloads folder in passes and keeps the figures and status text that describe them.
 * Requests from the timer, the switch and the manual scan meet in requestPass, which starts a
 * pass, remembers one more or drops the request. The scanning itself runs on the pool without
 * touching the model's members; its outcome returns to finishPass on the main thread, which
 * applies it and then serves a remembered request. The look-up table is the one state the passes
 * share, so it carries its own lock.
 */
#include "protection/model/DownloadMonitorViewModel.h"

#include "engine/LogManager.h"
#include "engine/RemediationTriggerSystem.h"
#include "engine/ScanEngine.h"
#include "engine/ScanReport.h"
#include "engine/Scanresultsdatabase.h"
#include "engine/VirusTotalService.h"
#include "platform/Console.h"
#include "platform/DirectoryListing.h"
#include "platform/FileStart.h"
#include "platform/MainThread.h"
#include "platform/SettingsStore.h"
#include "protection/model/Published.h"

#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <utility>

namespace {

const QString kEnabledKey = QStringLiteral("downloadMonitorEnabled");
const QString kFilesKey = QStringLiteral("downloadMonitorFilesScanned");
const QString kThreatsKey = QStringLiteral("downloadMonitorThreatsBlocked");
const QString kLastCheckKey = QStringLiteral("downloadMonitorLastCheck");
const QString kDisabled = QStringLiteral("Monitoring disabled");
const QString kActive = QStringLiteral("Monitoring active (scans when app is open)");

// True when this file, as it is now, has not been looked up in this run; remembers it.
bool firstLookUp(DownloadMonitorViewModel::LookUps& lookUps, const QByteArray& path, const FileState& file)
{
    // Both values must match for a file to count as unchanged: one asked about at 1000 bytes and
    // later found at 1200 is asked about again, and so is one of equal size with another
    // modification time.
    const QPair<qint64, qint64> state{file.size, file.modifiedNs};
    // Held over both the search and the insert, so two callers cannot both get true for the same
    // state of a file.
    const QMutexLocker locker(&lookUps.lock);
    const auto asked = lookUps.asked.constFind(path);
    if (asked != lookUps.asked.cend() && *asked == state)
        return false;
    lookUps.asked.insert(path, state);
    return true;
}

} // namespace

// A stored "on" takes effect here: the first pass is requested before the constructor returns, so
// the services must be usable by then. The totals are loaded before that, because passes add to
// them.
DownloadMonitorViewModel::DownloadMonitorViewModel(Services services, TimeSource& time, QString downloadsFolder,
                                                   QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_time(time)
    , m_downloadsFolder(downloadsFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
                                                  : std::move(downloadsFolder))
    , m_isMonitoringEnabled(SettingsStore::value(kEnabledKey, false).toBool())
    , m_statusMessage(kDisabled)
{
    setFilesMonitored(SettingsStore::value(kFilesKey, 0).toLongLong());
    setThreatsBlocked(SettingsStore::value(kThreatsKey, 0).toLongLong());
    const QVariant lastCheck = SettingsStore::value(kLastCheckKey);
    // With no stored time, or a value of another type, the member stays an invalid QDateTime.
    if (lastCheck.typeId() == QMetaType::QDateTime)
        setLastCheckTime(lastCheck.toDateTime());
    if (m_isMonitoringEnabled)
        startMonitoring();
}

DownloadMonitorViewModel::~DownloadMonitorViewModel() = default;

// assignSwitch changes the field before it calls startMonitoring. The order matters: requestPass
// reads the field and would drop the first pass if it were still false.
void DownloadMonitorViewModel::setMonitoringEnabled(bool enabled)
{
    assignSwitch(this, kEnabledKey, m_isMonitoringEnabled, enabled, &DownloadMonitorViewModel::isMonitoringEnabledChanged, &DownloadMonitorViewModel::startMonitoring,
                 &DownloadMonitorViewModel::stopMonitoring);
}

void DownloadMonitorViewModel::setFilesMonitored(qint64 value)
{
    publish(this, m_filesMonitored, value, &DownloadMonitorViewModel::filesMonitoredChanged);
}

void DownloadMonitorViewModel::setThreatsBlocked(qint64 value)
{
    publish(this, m_threatsBlocked, value, &DownloadMonitorViewModel::threatsBlockedChanged);
}

void DownloadMonitorViewModel::setLastCheckTime(const QDateTime& value)
{
    publish(this, m_lastCheckTime, value, &DownloadMonitorViewModel::lastCheckTimeChanged);
}

void DownloadMonitorViewModel::setStatusMessage(const QString& value)
{
    publish(this, m_statusMessage, value, &DownloadMonitorViewModel::statusMessageChanged);
}

// Also runs when monitoring is already on, as the switch calls it for an unchanged "on". The new
// timer then replaces the old one, so the interval begins anew.
void DownloadMonitorViewModel::startMonitoring()
{
    publish(this, m_isActivelyMonitoring, true, &DownloadMonitorViewModel::isActivelyMonitoringChanged);
    setStatusMessage(kActive);
    // With passes longer than the interval, runAfter here would make them follow one another
    // without a break.
    m_scanTimer = m_time.every(scanIntervalMs, [this] { requestPass(WhileRunning::skip); });
    scanDownloadsFolder();
    console(QStringLiteral("✅ [DownloadMonitor] Monitoring started - App Store compliant mode"));
}

// Ends the ticks but not a pass already on the pool, whose outcome finishPass still applies. Once
// the switch is off, a remembered request is dropped by requestPass.
void DownloadMonitorViewModel::stopMonitoring()
{
    m_scanTimer.reset();
    publish(this, m_isActivelyMonitoring, false, &DownloadMonitorViewModel::isActivelyMonitoringChanged);
    setStatusMessage(kDisabled);
    console(QStringLiteral("⏸️ [DownloadMonitor] Monitoring stopped"));
}

void DownloadMonitorViewModel::requestManualScan()
{
    console(QStringLiteral("🔄 [DownloadMonitor] Manual scan requested"));
    scanDownloadsFolder();
}

void DownloadMonitorViewModel::scanDownloadsFolder()
{
    requestPass(WhileRunning::runAfter);
}

// Being off outranks the rest, manual scans included. Requests made during a pass are remembered
// in a flag, not a count: three manual requests while one pass runs lead to one more pass.
void DownloadMonitorViewModel::requestPass(WhileRunning whileRunning)
{
    if (!m_isMonitoringEnabled)
        return;
    if (!m_passRunning)
        return startPass();
    if (whileRunning == WhileRunning::skip) {
        console(QStringLiteral("⏭️ [DownloadMonitor] A scan is still running - skipping this one"));
        return;
    }
    m_passRequested = true;
    console(QStringLiteral("⏳ [DownloadMonitor] A scan is running - scanning again when it ends"));
}

void DownloadMonitorViewModel::startPass()
{
    console(QStringLiteral("🔍 [DownloadMonitor] Starting Downloads folder scan..."));
    m_passRunning = true;
    // The pass holds what it uses, not the model: the services outlive the pool's work (the app
    // waits for it before they go), and a model gone by the end drops the outcome.
    runInBackground([services = m_services, folder = m_downloadsFolder, lookUps = m_lookUps,
                     self = QPointer<DownloadMonitorViewModel>(this)] {
        const std::optional<PassOutcome> outcome = performDownloadsScan(services, folder, *lookUps);
        onMain([self, outcome] {
            if (self)
                self->finishPass(outcome);
        });
    });
}

void DownloadMonitorViewModel::finishPass(const std::optional<PassOutcome>& outcome)
{
    // Lowered first: the repeat request below goes through requestPass, which would only remember
    // it again if a pass still seemed to be running.
    m_passRunning = false;
    if (outcome)
        applyDownloadsScanOutcome(*outcome);
    emit passFinished();
    if (std::exchange(m_passRequested, false))
        scanDownloadsFolder();
}

// An empty outcome and no outcome differ: an empty folder gives zeros and a new last-check time,
// while a folder that cannot be listed leaves counters, time and status as they were.
std::optional<DownloadMonitorViewModel::PassOutcome>
DownloadMonitorViewModel::performDownloadsScan(const Services& services, const QString& folder, LookUps& lookUps,
                                               const BeforeScan& beforeScan)
{
    const DirectoryListing listing = listDirectory(folder);
    if (!listing.ok) {
        console(QStringLiteral("❌ [DownloadMonitor] Error scanning downloads: ") + consoleName(listing.errorString));
        onMain([error = listing.errorString] {
            console(QStringLiteral("⚠️ [DownloadMonitor] Scan error (likely permissions): ") + consoleName(error));
        });
        return std::nullopt;
    }
    // Asked once a pass: the key store is read at every call.
    const bool keyStored = services.virusTotal.isConfigured();
    const QByteArray nativeFolder = QFile::encodeName(folder) + '/';
    PassOutcome outcome;
    for (const DirectoryEntry& entry : listing.entries) {
        if (entry.name.startsWith(QLatin1Char('.')))
            continue;
        // By the name's own bytes: a name that is not UTF-8 decodes to a path naming no file.
        const QByteArray path = nativeFolder + entry.nativeName;
        // Opened once, without following a link and without waiting on a FIFO, and checked and
        // scanned through that opening: a link to a file elsewhere is never scanned or looked
        // up, also one put in the entry's place after it was listed, and nothing put there
        // after the check is read in its stead.
        if (entry.isDirectory)
            continue;
        const OpenedRegularFile file = openRegularFile(path, false);
        // Gone, or no longer the regular file it was listed as: nothing of it is there to scan.
        // A regular file that may not be opened is reported as not scanned, with its reason.
        if (file.fd < 0 && (!entry.isRegularFile || file.notRegular || file.error == ELOOP || file.error == ENOENT))
            continue;
        if (beforeScan)
            beforeScan(entry.name);
        // The order of the tests matters, since firstLookUp also records the file. Without a key
        // or an open file it is not called, so the look-up stays due for a later pass.
        const bool lookUp = keyStored && file.fd >= 0 && firstLookUp(lookUps, path, file.state);
        const ScanResultData result =
            services.engine.scanOpenedFile(file, path, lookUp ? VirusTotalUse::LookUpOnly : VirusTotalUse::Off);
        ++outcome.files;
        outcome.unread.add(result);
        if (result.threatCount < 1)
            continue;
        // Counts findings, not files: one file with three findings adds 3 here and 1 to files.
        outcome.threats += result.threatCount;
        outcome.found.append(result.threats);
        console(QStringList{QStringLiteral("⚠️ [DownloadMonitor] Threat detected in: ") + consoleName(result.fileName),
                            QStringLiteral("   Threats: ") + QString::number(result.threatCount)});
        // Saved and logged during the pass, so these records remain even if the model is gone
        // before the outcome can be applied.
        services.results.saveResult(result);
        services.log.log(QStringLiteral("⚠️ Threat detected in download: ") + result.fileName, LogManager::LogType::warning);
        console(QStringLiteral("🚨 [DownloadMonitor] Threat file logged: ") + consoleName(entry.name));
    }
    return outcome;
}

// Adds to running totals: with 120 files so far, a pass over 10 files makes 130, and the next pass
// over the same 10 makes 140.
void DownloadMonitorViewModel::applyDownloadsScanOutcome(const PassOutcome& outcome)
{
    setFilesMonitored(m_filesMonitored + outcome.files);
    setThreatsBlocked(m_threatsBlocked + outcome.threats);
    setLastCheckTime(m_time.now());
    SettingsStore::setValue(kFilesKey, m_filesMonitored);
    SettingsStore::setValue(kThreatsKey, m_threatsBlocked);
    SettingsStore::setValue(kLastCheckKey, m_lastCheckTime);
    const QString unread = ScanReport::unreadFilesText(outcome.unread);
    // Threats come first, then unread files, and the clean message needs neither. An empty folder
    // matches no branch and leaves the previous message standing.
    if (outcome.threats >= 1) {
        setStatusMessage(QStringLiteral("⚠️ ") + QString::number(outcome.threats) + QStringLiteral(" threat(s) detected!")
                         + (unread.isEmpty() ? QString() : QLatin1Char(' ') + unread));
        triggerDownloadsRemediation(outcome.threats, outcome.found);
    } else if (!unread.isEmpty()) {
        setStatusMessage(QStringLiteral("⚠️ ") + unread + QStringLiteral(" - no threats found"));
    } else if (outcome.files >= 1) {
        setStatusMessage(QStringLiteral("✅ ") + QString::number(outcome.files) + QStringLiteral(" file(s) scanned - Clean"));
    }
    console(QStringLiteral("✅ [DownloadMonitor] Scan complete - Files: %1, Threats: %2").arg(outcome.files).arg(outcome.threats));
}

// The call lands on a later turn of the main loop. Count and findings are captured by value
// because the outcome they come from is gone by then.
void DownloadMonitorViewModel::triggerDownloadsRemediation(qint64 threats, const QList<ThreatDetected>& found)
{
    console(QStringLiteral("🔴 [DownloadMonitor] Triggering Remediation Center..."));
    onMain(this, [this, threats, found] {
        m_services.remediation.triggerFullSystemScan(threats, found);
        console(QStringLiteral("✅ [DownloadMonitor] Remediation Center triggered with ") + QString::number(threats)
                + QStringLiteral(" threats"));
    });
}
