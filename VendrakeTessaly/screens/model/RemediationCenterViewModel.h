#pragma once

#include "screens/model/RemediationThreatList.h"

#include <QObject>
#include <QPointer>
#include <QString>

class RemediationTriggerManager;

// The remediation centre's work list: the threats handed over since the app started, one row
// per name, rebuilt at every opening; the screen's text log, its counters and its banner.
// Removing or whitelisting a row changes only this list and this log: nothing is stored, no
// file is touched and the manager keeps every hand-off, so the rows come back next time.
//
// Each opening of the centre makes its own; what it schedules for later (the banner's hide)
// goes with it, so a closed centre is never touched.
class RemediationCenterViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(RemediationThreatList* threats READ threats CONSTANT)
    Q_PROPERTY(QString remediationLogs READ remediationLogs NOTIFY remediationLogsChanged)
    Q_PROPERTY(QString notificationMessage READ notificationMessage NOTIFY notificationMessageChanged)
    Q_PROPERTY(bool showNotification READ showNotification NOTIFY showNotificationChanged)
    Q_PROPERTY(bool showingWhitelistSheet READ showingWhitelistSheet WRITE setShowingWhitelistSheet NOTIFY showingWhitelistSheetChanged)
    Q_PROPERTY(bool hasSelectedThreat READ hasSelectedThreat NOTIFY selectedThreatChanged)
    Q_PROPERTY(RemediationThreat selectedThreat READ selectedThreat NOTIFY selectedThreatChanged)

public:
    static constexpr int bannerDismissDelayMs = 2000;
    static const QString initialLog;

    // The manager must outlive the model. The rows are loaded by loadThreats().
    explicit RemediationCenterViewModel(RemediationTriggerManager& remediation, QObject* parent = nullptr);

    RemediationThreatList* threats() { return &m_threats; }
    QString remediationLogs() const { return m_remediationLogs; }
    QString notificationMessage() const { return m_notificationMessage; }
    bool showNotification() const { return m_showNotification; }
    bool showingWhitelistSheet() const { return m_showingWhitelistSheet; }
    void setShowingWhitelistSheet(bool showing);
    bool hasSelectedThreat() const { return m_selectedThreat.has_value(); }
    RemediationThreat selectedThreat() const { return m_selectedThreat.value_or(RemediationThreat()); }
    std::optional<RemediationThreat> selectedThreatIfAny() const { return m_selectedThreat; }

    // The whitelist dialog's confirmation: the row goes, the log says why. An empty reason is
    // logged as "User approved"; one of blanks only is logged as typed.
    void whitelist(const RemediationThreat& threat, const QString& reason);

public slots:
    void loadThreats();
    void removeThreat(const QString& threatId);
    // Opens the whitelist dialog for this row.
    void whitelistThreat(const QString& threatId);
    void clearLog();
    // The banner's own close button; a hide already scheduled still comes.
    void closeBanner();

signals:
    void remediationLogsChanged();
    void notificationMessageChanged();
    void showNotificationChanged();
    void showingWhitelistSheetChanged();
    void selectedThreatChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit RemediationCenterViewModel(QObject* parent);
    void attach(RemediationTriggerManager& remediation) { m_remediation = &remediation; }

private:
    void appendLog(const QString& line);
    void setShowNotification(bool show);

    RemediationTriggerManager* m_remediation = nullptr;
    RemediationThreatList m_threats;
    QString m_remediationLogs = initialLog;
    QString m_notificationMessage;
    bool m_showNotification = false;
    bool m_showingWhitelistSheet = false;
    std::optional<RemediationThreat> m_selectedThreat;
};

// The whitelist dialog of one opening: a copy of the row it was opened for, taken then, and
// the reason typed. Confirming closes the dialog half a second later; that close goes with the
// dialog, so a dialog closed sooner is never touched.
class WhitelistViewModel : public QObject {
    Q_OBJECT
    // Set once, when the dialog is made; the selection is copied then.
    Q_PROPERTY(RemediationCenterViewModel* center READ center WRITE setCenter NOTIFY centerChanged)
    Q_PROPERTY(bool hasSelectedThreat READ hasSelectedThreat NOTIFY centerChanged)
    Q_PROPERTY(RemediationThreat selectedThreat READ selectedThreat NOTIFY centerChanged)
    Q_PROPERTY(QString whitelistReason READ whitelistReason WRITE setWhitelistReason NOTIFY whitelistReasonChanged)

public:
    static constexpr int closeDelayMs = 500;

    explicit WhitelistViewModel(QObject* parent = nullptr);

    RemediationCenterViewModel* center() const { return m_center; }
    void setCenter(RemediationCenterViewModel* center);
    bool hasSelectedThreat() const { return m_selectedThreat.has_value(); }
    RemediationThreat selectedThreat() const { return m_selectedThreat.value_or(RemediationThreat()); }
    QString whitelistReason() const { return m_whitelistReason; }
    void setWhitelistReason(const QString& reason);

public slots:
    // Also without a selection the dialog closes, half a second later.
    void confirmWhitelist();

signals:
    void centerChanged();
    void whitelistReasonChanged();
    void dismissRequested();

private:
    QPointer<RemediationCenterViewModel> m_center;
    std::optional<RemediationThreat> m_selectedThreat;
    QString m_whitelistReason;
};
