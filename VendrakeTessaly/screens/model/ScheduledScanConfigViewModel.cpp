/*
 * Puts the scheduled-scan settings into the form the screen shows and runs the manual scan.
 * Settings are read from the manager at each call and its four change signals are relayed as
 * settingsChanged, so no copy here can go stale. runScanNow raises the scanning flag and sends the
 * work to the background; the completion hands findings to the remediation manager and then lets
 * showCompletion update the screen. The manager pointers start null, so attach must come before
 * anything that reads a setting or starts a scan.
 */
#include "screens/model/ScheduledScanConfigViewModel.h"

#include "engine/RemediationTriggerSystem.h"
#include "engine/ScanRecords.h"
#include "engine/ScanReport.h"
#include "engine/ScheduledScanManager.h"
#include "platform/Console.h"
#include "platform/MainThread.h"

#include <QLocale>
#include <QPointer>

namespace {

// Compared with the manager's frequency text in showsDay, so it must match the text stored for
// weekly scans or the day would stay hidden.
const QString weekly = QStringLiteral("Weekly");

} // namespace

ScheduledScanConfigViewModel::ScheduledScanConfigViewModel(ScheduledScanManager& scanManager,
                                                           RemediationTriggerManager& remediation, QObject* parent)
    : QObject(parent)
{
    attach(scanManager, remediation);
}

ScheduledScanConfigViewModel::ScheduledScanConfigViewModel(QObject* parent)
    : QObject(parent)
{
}

void ScheduledScanConfigViewModel::attach(ScheduledScanManager& scanManager, RemediationTriggerManager& remediation)
{
    m_scanManager = &scanManager;
    m_remediation = &remediation;
    // Attaching twice to the same manager would double these connections, and with them every
    // settingsChanged.
    connect(m_scanManager, &ScheduledScanManager::isScheduledScanEnabledChanged, this,
            &ScheduledScanConfigViewModel::settingsChanged);
    connect(m_scanManager, &ScheduledScanManager::scanFrequencyChanged, this,
            &ScheduledScanConfigViewModel::settingsChanged);
    connect(m_scanManager, &ScheduledScanManager::scanTimeChanged, this, &ScheduledScanConfigViewModel::settingsChanged);
    connect(m_scanManager, &ScheduledScanManager::selectedDayChanged, this, &ScheduledScanConfigViewModel::settingsChanged);
}

QStringList ScheduledScanConfigViewModel::frequencies()
{
    // Taken from the manager's own texts, so that a picked entry can be written back through
    // setScanFrequency as it stands.
    return {ScheduledScanManager::frequencyText(ScanFrequency::daily),
            ScheduledScanManager::frequencyText(ScanFrequency::weekly),
            ScheduledScanManager::frequencyText(ScanFrequency::everyThreeDays)};
}

QStringList ScheduledScanConfigViewModel::daysOfWeek()
{
    // The order fixes selectedDayIndex, from 0 for Monday to 6 for Sunday, and the names are
    // compared with the stored day, so translating them here would break the lookup.
    return {QStringLiteral("Monday"), QStringLiteral("Tuesday"),  QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
            QStringLiteral("Friday"), QStringLiteral("Saturday"), QStringLiteral("Sunday")};
}

QString ScheduledScanConfigViewModel::statusText() const
{
    return m_scanManager->isScheduledScanEnabled() ? QStringLiteral("Enabled - Scans will run automatically")
                                                   : QStringLiteral("Disabled - Turn on to enable");
}

bool ScheduledScanConfigViewModel::showsDay() const
{
    return m_scanManager->scanFrequency() == weekly;
}

QString ScheduledScanConfigViewModel::scanTimeText() const
{
    return timeText(m_scanManager->scanTime());
}

QString ScheduledScanConfigViewModel::timeText(const QDateTime& time)
{
    // Converted to local time as in scanHour and scanMinute, so the text and the picker show the
    // same clock time.
    return QLocale().toString(time.toLocalTime().time(), QStringLiteral("h:mm AP"));
}

int ScheduledScanConfigViewModel::scanHour() const
{
    return m_scanManager->scanTime().toLocalTime().time().hour();
}

int ScheduledScanConfigViewModel::scanMinute() const
{
    return m_scanManager->scanTime().toLocalTime().time().minute();
}

void ScheduledScanConfigViewModel::setScanHour(int hour)
{
    // The other half is reread from the manager: with 14:05 stored, setting the hour to 9 writes
    // 9:05.
    setScanClock(hour, scanMinute());
}

void ScheduledScanConfigViewModel::setScanMinute(int minute)
{
    setScanClock(scanHour(), minute);
}

void ScheduledScanConfigViewModel::setScanClock(int hour, int minute)
{
    // An hour outside 0-23 or a minute outside 0-59 is dropped without a signal, and the stored
    // time stays.
    if (!QTime::isValid(hour, minute, 0) || (hour == scanHour() && minute == scanMinute()))
        return;
    // Only the clock changes: the date is kept and the seconds become zero, so 14:05:30 with hour
    // 9 is written as 9:05:00 on the same day.
    QDateTime time = m_scanManager->scanTime().toLocalTime();
    time.setTime(QTime(hour, minute));
    m_scanManager->setScanTime(time);
}

void ScheduledScanConfigViewModel::setShowSuccessAlert(bool show)
{
    if (m_showSuccessAlert == show)
        return;
    m_showSuccessAlert = show;
    emit showSuccessAlertChanged();
}

void ScheduledScanConfigViewModel::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    emit isScanningChanged();
}

QString ScheduledScanConfigViewModel::completionMessage(qint64 infectedFiles, const UnreadFiles& unread)
{
    const QString notRead = ScanReport::unreadFilesText(unread);
    // The unread text has to fit two places and carry no full stop of its own. With 2 infected
    // files and the text T, the message ends "Check Remediation Center. T."; with none it reads
    // "No threats found, but T."
    if (infectedFiles >= 1) {
        const QString found = QStringLiteral("Scan complete! Found %1 threat(s). Check Remediation Center.").arg(infectedFiles);
        return notRead.isEmpty() ? found : found + QLatin1Char(' ') + notRead + QLatin1Char('.');
    }
    if (!notRead.isEmpty())
        return QStringLiteral("Scan complete! No threats found, but ") + notRead + QLatin1Char('.');
    return QStringLiteral("Scan complete! No threats found. Your system is clean.");
}

void ScheduledScanConfigViewModel::runScanNow()
{
    if (m_isScanning)
        return;
    // Raised before the work is queued, so a second click finds the flag set even if the
    // background task has not started.
    setScanning(true);
    console(QStringLiteral("🔍 [ScheduledScan] Running manual scan..."));
    // The managers are the app's and outlive the scan; the screen may not.
    runInBackground([self = QPointer<ScheduledScanConfigViewModel>(this), manager = m_scanManager,
                     remediation = m_remediation] {
        // The manager records the finish time (and stores it) before this completion runs.
        manager->runScheduledScan([self, remediation](bool, const QList<ScanResultData>& results) {
            const InfectedFindings infected = infectedFindings(results);
            // Handed over before the screen is told, because the alert sends the user to the
            // Remediation Center. A scan without infected files triggers nothing there.
            if (infected.files >= 1)
                remediation->triggerScheduledScan(infected.files, infected.threats);
            // Null once the screen's model is destroyed; the hand-over above and the console line
            // below do not depend on it.
            if (self)
                self->showCompletion(infected.files, unreadFilesOf(results));
            console(QStringLiteral("✅ [ScheduledScan] Manual scan complete - Threats: %1").arg(infected.files));
        });
    });
}

void ScheduledScanConfigViewModel::showCompletion(qint64 infectedFiles, const UnreadFiles& unread)
{
    const QString message = completionMessage(infectedFiles, unread);
    // The text is set before the alert is raised, so the alert does not open with the previous
    // scan's message.
    if (m_successMessage != message) {
        m_successMessage = message;
        emit successMessageChanged();
    }
    setScanning(false);
    // Shown again for a second scan whose alert is still up.
    setShowSuccessAlert(true);
}
