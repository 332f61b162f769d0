/*
 * Turns the outcome of a scan or URL check into a notification record and publishes it to the
 * interface. The three scan triggers share handOffFindings(), while triggerURLCheck() builds its
 * record itself; both paths end in presentNotification(). The record is completed on the caller's
 * thread, and the members behind the properties change only in the block queued for the main
 * thread. The summary text is worked out there from the record's scan type.
 */
#include "engine/RemediationTriggerSystem.h"

#include "platform/Console.h"
#include "platform/MainThread.h"
#include "platform/Uuid.h"

namespace {

QStringList namesOf(const QList<ThreatDetected>& threats)
{
    QStringList names;
    names.reserve(threats.size());
    for (const ThreatDetected& threat : threats)
        names.append(threat.name);
    return names;
}

// Fills what every kind of hand-off has in common. fileName and url stay unset; the caller adds
// the one that applies before presenting the record.
ThreatNotification notification(ScanType scanType, qint64 threatCount, const QStringList& threats)
{
    ThreatNotification record;
    record.id = uuidText();
    record.scanType = scanType;
    record.threatCount = threatCount;
    record.threats = threats;
    record.timestamp = QDateTime::currentDateTime();
    return record;
}

// Only exactly 1 takes the singular: 1 gives "1 threat", 2 gives "2 threats".
QString threatsText(qint64 count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" threat") : QStringLiteral(" threats"));
}

} // namespace

QString scanTypeText(ScanType type)
{
    switch (type) {
    case ScanType::file:
        return QStringLiteral("FILE");
    case ScanType::fullSystem:
        return QStringLiteral("FULL_SYSTEM");
    case ScanType::url:
        return QStringLiteral("URL");
    case ScanType::scheduled:
        return QStringLiteral("SCHEDULED");
    }
    Q_UNREACHABLE();
}

QString ThreatNotification::summaryMessage() const
{
    switch (scanType) {
    case ScanType::file:
        return QStringLiteral("⚠️ File Scan: ") + threatsText(threatCount) + QStringLiteral(" detected in ")
            + (fileName ? shownName(*fileName) : QStringLiteral("file"));
    case ScanType::fullSystem:
        return QStringLiteral("⚠️ System Scan: ") + threatsText(threatCount) + QStringLiteral(" found on your system");
    case ScanType::url:
        // The count is left out here, since a URL record is always made with a count of 1.
        return QStringLiteral("⚠️ URL Check: ") + (url ? shownName(*url) : QStringLiteral("URL"))
            + QStringLiteral(" flagged as potentially unsafe");
    case ScanType::scheduled:
        return QStringLiteral("⚠️ Scheduled Scan: ") + threatsText(threatCount) + QStringLiteral(" detected");
    }
    Q_UNREACHABLE();
}

RemediationTriggerManager::RemediationTriggerManager(QObject* parent)
    : QObject(parent)
{
}

QVariant RemediationTriggerManager::currentThreatValue() const
{
    return m_currentThreat ? QVariant::fromValue(*m_currentThreat) : QVariant();
}

void RemediationTriggerManager::triggerFileScan(const QString& fileName, qint64 threatCount,
                                                const QList<ThreatDetected>& threats)
{
    handOffFindings(ScanType::file, QStringLiteral("FILE SCAN"), threatCount, threats, fileName);
}

void RemediationTriggerManager::triggerFullSystemScan(qint64 threatCount, const QList<ThreatDetected>& threats)
{
    handOffFindings(ScanType::fullSystem, QStringLiteral("FULL SYSTEM SCAN"), threatCount, threats);
}

void RemediationTriggerManager::triggerScheduledScan(qint64 threatCount, const QList<ThreatDetected>& threats)
{
    handOffFindings(ScanType::scheduled, QStringLiteral("SCHEDULED SCAN"), threatCount, threats);
}

void RemediationTriggerManager::handOffFindings(ScanType scanType, const QString& label, qint64 threatCount,
                                                const QList<ThreatDetected>& threats,
                                                const std::optional<QString>& fileName)
{
    // The count decides, not the list: a count of 0 hands nothing over even if threats has
    // entries.
    if (threatCount < 1)
        return;
    // The count is stored as given and is not checked against the number of names.
    ThreatNotification record = notification(scanType, threatCount, namesOf(threats));
    record.fileName = fileName;
    presentNotification(record);
    // The word stays plural whatever the count; the summary is the text that counts properly.
    console(QStringLiteral("🔴 [RemediationTrigger] %1 triggered with %2 threats").arg(label).arg(threatCount));
}

void RemediationTriggerManager::triggerURLCheck(const QString& url, bool isSafe)
{
    if (isSafe)
        return;
    // A URL check brings no findings of its own, so one fixed name stands in for them and matches
    // the count of 1.
    ThreatNotification record = notification(ScanType::url, 1, {QStringLiteral("Malicious URL")});
    record.url = url;
    presentNotification(record);
    console(QStringLiteral("🔴 [RemediationTrigger] URL CHECK triggered for unsafe URL"));
}

void RemediationTriggerManager::presentNotification(const ThreatNotification& notification)
{
    // The record is captured by value because the block runs after the caller's own record may be
    // gone.
    onMain(this, [this, notification] {
        const QString summary = notification.summaryMessage();
        // The record joins the list and becomes the current one before any signal goes out, so a
        // directly connected slot finds both in place.
        m_pendingThreats.append(notification);
        m_currentThreat = notification;
        emit currentThreatToRemediateChanged();
        // Two scheduled scans with 2 threats each give the same summary: the second sends no
        // message signal, but currentThreatToRemediateChanged still announces it.
        if (m_notificationMessage != summary) {
            m_notificationMessage = summary;
            emit notificationMessageChanged();
        }
        // The flag is only ever raised in this class, so its signal goes out for the first
        // hand-off alone; the same holds for the remediation centre below.
        if (!m_showNotification) {
            m_showNotification = true;
            emit showNotificationChanged();
        }
        if (!m_showRemediationCenter) {
            m_showRemediationCenter = true;
            emit showRemediationCenterChanged();
        }
        console(QStringLiteral("📢 [RemediationTrigger] Notification: ") + consoleName(summary));
    });
}
