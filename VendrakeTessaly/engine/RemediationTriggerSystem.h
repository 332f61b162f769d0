#pragma once

#include "engine/ScanRecords.h"
#include "platform/ListModel.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// What kind of scan handed its findings over.
enum class ScanType { file, fullSystem, url, scheduled };

// The upper-case word a hand-off carries where it is shown: "FILE", "FULL_SYSTEM", "URL" or
// "SCHEDULED".
QString scanTypeText(ScanType type);

// One hand-off of found threats to the remediation centre. Only the findings' names travel.
struct ThreatNotification {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString scanType READ scanTypeWord)
    Q_PROPERTY(qint64 threatCount MEMBER threatCount)
    Q_PROPERTY(QStringList threats MEMBER threats)
    Q_PROPERTY(QDateTime timestamp MEMBER timestamp)
    // Null when absent.
    Q_PROPERTY(QVariant fileName READ fileNameValue)
    Q_PROPERTY(QVariant url READ urlValue)
    Q_PROPERTY(QString summaryMessage READ summaryMessage)

public:
    QString id;
    ScanType scanType = ScanType::file;
    qint64 threatCount = 0;
    QStringList threats;
    QDateTime timestamp;
    std::optional<QString> fileName; // "FILE" only
    std::optional<QString> url;      // "URL" only

    // The one-line text the app shows for the hand-off.
    QString summaryMessage() const;

    QString scanTypeWord() const { return scanTypeText(scanType); }

    QVariant fileNameValue() const { return fileName ? QVariant(*fileName) : QVariant(); }
    QVariant urlValue() const { return url ? QVariant(*url) : QVariant(); }
};

// The single point through which every scan hands the threats it found to the remediation
// centre. A trigger builds its record on the caller's thread; the record reaches the pending
// list on the main thread, always queued, so hand-offs appear in call order and a caller never
// sees its own hand-off when the call returns. The list holds every hand-off of the run.
// The app makes one, which lives as long as the app; it belongs to the main thread.
class RemediationTriggerManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(GadgetListModel* pendingThreats READ pendingThreatsModel CONSTANT)
    Q_PROPERTY(bool showRemediationCenter READ showRemediationCenter NOTIFY showRemediationCenterChanged)
    // The latest record, or null before the first hand-off.
    Q_PROPERTY(QVariant currentThreatToRemediate READ currentThreatValue NOTIFY currentThreatToRemediateChanged)
    Q_PROPERTY(QString notificationMessage READ notificationMessage NOTIFY notificationMessageChanged)
    Q_PROPERTY(bool showNotification READ showNotification NOTIFY showNotificationChanged)

public:
    explicit RemediationTriggerManager(QObject* parent = nullptr);

    const QList<ThreatNotification>& pendingThreats() const { return m_pendingThreats.rows(); }
    GadgetListModel* pendingThreatsModel() { return &m_pendingThreats; }
    bool showRemediationCenter() const { return m_showRemediationCenter; }
    std::optional<ThreatNotification> currentThreatToRemediate() const { return m_currentThreat; }
    QString notificationMessage() const { return m_notificationMessage; }
    bool showNotification() const { return m_showNotification; }

    // A threat count below 1 (or a safe address) hands nothing over.
    void triggerFileScan(const QString& fileName, qint64 threatCount, const QList<ThreatDetected>& threats);
    void triggerFullSystemScan(qint64 threatCount, const QList<ThreatDetected>& threats);
    void triggerURLCheck(const QString& url, bool isSafe);
    void triggerScheduledScan(qint64 threatCount, const QList<ThreatDetected>& threats);

    void presentNotification(const ThreatNotification& notification);

signals:
    void showRemediationCenterChanged();
    void currentThreatToRemediateChanged();
    void notificationMessageChanged();
    void showNotificationChanged();

private:
    QVariant currentThreatValue() const;
    void handOffFindings(ScanType scanType, const QString& label, qint64 threatCount,
                         const QList<ThreatDetected>& threats, const std::optional<QString>& fileName = std::nullopt);

    ListModel<ThreatNotification> m_pendingThreats;
    bool m_showRemediationCenter = false;
    std::optional<ThreatNotification> m_currentThreat;
    QString m_notificationMessage;
    bool m_showNotification = false;
};
