/*
 * Keeps the remediation screen's rows, log and banner in step. loadThreats turns the manager's
 * pending hand-offs into rows, and the slots look a row up by its id before acting on it.
 * Whitelisting takes two steps: whitelistThreat stores a copy of the row and raises the sheet
 * flag, then the dialog's model copies that selection in setCenter and hands it back to whitelist
 * with the reason. A model made by the protected constructor needs attach before loadThreats,
 * which dereferences the manager.
 */
#include "screens/model/RemediationCenterViewModel.h"

#include "engine/RemediationTriggerSystem.h"
#include "platform/MainThread.h"

const QString RemediationCenterViewModel::initialLog = QStringLiteral("System initialized...\nWaiting for scan results...\n");

RemediationCenterViewModel::RemediationCenterViewModel(RemediationTriggerManager& remediation, QObject* parent)
    : QObject(parent)
    , m_remediation(&remediation)
{
}

RemediationCenterViewModel::RemediationCenterViewModel(QObject* parent)
    : QObject(parent)
{
}

void RemediationCenterViewModel::loadThreats()
{
    // The rows are replaced, not merged, and rowsFrom gives each one a fresh id, so an id kept
    // from before a reload finds nothing afterwards.
    m_threats.reset(RemediationThreatList::rowsFrom(m_remediation->pendingThreats()));
    if (m_threats.count() > 0)
        appendLog(QStringLiteral("Loaded %1 threats from scanner.").arg(m_threats.count()));
}

void RemediationCenterViewModel::removeThreat(const QString& threatId)
{
    // A copy, because the log still needs the name once the row is gone. An unknown id leaves
    // list, log and banner alone.
    const std::optional<RemediationThreat> threat = m_threats.find(threatId);
    if (!threat)
        return;
    m_threats.remove(threatId);
    appendLog(QStringLiteral("Threat removed: ") + threat->name);
    const QString message = QStringLiteral("Threat Removed Successfully");
    if (m_notificationMessage != message) {
        m_notificationMessage = message;
        emit notificationMessageChanged();
    }
    setShowNotification(true);
}

void RemediationCenterViewModel::whitelistThreat(const QString& threatId)
{
    const std::optional<RemediationThreat> threat = m_threats.find(threatId);
    if (!threat)
        return;
    m_selectedThreat = threat;
    // The selection must be stored before the sheet flag goes up: the dialog copies it once, in
    // setCenter, and does not follow later changes.
    emit selectedThreatChanged();
    setShowingWhitelistSheet(true);
}

void RemediationCenterViewModel::whitelist(const RemediationThreat& threat, const QString& reason)
{
    // Works from the caller's copy, so a row that has already left the list is still logged.
    m_threats.remove(threat.id);
    appendLog(QStringLiteral("File whitelisted: ") + threat.name);
    // Appended as it stands, without a time: it belongs to the line above.
    m_remediationLogs += QStringLiteral("Reason: ") + (reason.isEmpty() ? QStringLiteral("User approved") : reason)
        + QLatin1Char('\n');
    emit remediationLogsChanged();
}

void RemediationCenterViewModel::clearLog()
{
    m_remediationLogs = QStringLiteral("Log cleared.\n");
    emit remediationLogsChanged();
}

void RemediationCenterViewModel::closeBanner()
{
    setShowNotification(false);
}

void RemediationCenterViewModel::setShowingWhitelistSheet(bool showing)
{
    if (m_showingWhitelistSheet == showing)
        return;
    m_showingWhitelistSheet = showing;
    emit showingWhitelistSheetChanged();
}

void RemediationCenterViewModel::appendLog(const QString& line)
{
    m_remediationLogs += QLatin1Char('[') + shortTimeText(QDateTime::currentDateTime()) + QStringLiteral("] ") + line
        + QLatin1Char('\n');
    emit remediationLogsChanged();
}

void RemediationCenterViewModel::setShowNotification(bool show)
{
    // Showing a banner that is already up schedules no second hide: removals at 0 s and 1.5 s give
    // one banner, gone at 2 s.
    if (m_showNotification == show)
        return;
    m_showNotification = show;
    emit showNotificationChanged();
    // The hide is counted from the banner's appearance and never called off: a banner closed
    // by hand and shown again meanwhile goes when the first count ends.
    if (show)
        onMainAfter(bannerDismissDelayMs, this, [this] { setShowNotification(false); });
}

WhitelistViewModel::WhitelistViewModel(QObject* parent)
    : QObject(parent)
{
}

void WhitelistViewModel::setCenter(RemediationCenterViewModel* center)
{
    if (m_center == center)
        return;
    m_center = center;
    m_selectedThreat = center ? center->selectedThreatIfAny() : std::nullopt;
    emit centerChanged();
}

void WhitelistViewModel::setWhitelistReason(const QString& reason)
{
    if (m_whitelistReason == reason)
        return;
    m_whitelistReason = reason;
    emit whitelistReasonChanged();
}

void WhitelistViewModel::confirmWhitelist()
{
    // m_center turns null when the centre is destroyed while the dialog is open; nothing is
    // whitelisted then, but the close below still comes.
    if (m_center && m_selectedThreat)
        m_center->whitelist(*m_selectedThreat, m_whitelistReason);
    onMainAfter(closeDelayMs, this, [this] { emit dismissRequested(); });
}
