#pragma once

#include "platform/ListModel.h"
#include "platform/TimeSource.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class UserNotifications;

// One finding of the ransomware shield. "blocked" is always true: the shield blocks nothing.
struct SuspiciousActivity {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString fileName MEMBER fileName)
    Q_PROPERTY(QString reason MEMBER reason)
    Q_PROPERTY(QDateTime timestamp MEMBER timestamp)
    Q_PROPERTY(bool blocked MEMBER blocked)

public:
    QString id;
    QString type;
    QString fileName;
    QString reason;
    QDateTime timestamp;
    bool blocked = true;

    friend bool operator==(const SuspiciousActivity&, const SuspiciousActivity&) = default;
};

// The ransomware shield: while on, it polls the top level of the Documents, Desktop, Downloads
// and Pictures folders every 5 seconds for a sudden change in the number of entries, ransomware
// extensions, ransom notes carrying a known phrase, and names shaped like ransom notes. Each
// finding is recorded (newest first, at most 50), counted, printed and announced at once. It
// only observes: it blocks, moves and deletes nothing, although its findings say "Blocked".
//
// A finding is recorded once while it lasts: it comes back only after its entry disappeared
// (or stopped matching) or the log was cleared, so lasting findings do not notify every poll.
//
// Only the on/off setting ("ransomwareShieldEnabled") is stored. Polls run on the thread pool,
// one at a time (a tick while one runs is skipped); findings are recorded on the main thread.
class RansomwareShield : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(qint64 threatsBlocked READ threatsBlocked NOTIFY threatsBlockedChanged)
    Q_PROPERTY(GadgetListModel* suspiciousActivities READ suspiciousActivitiesModel CONSTANT)

public:
    static constexpr int pollIntervalMs = 5000;
    static constexpr int listLimit = 50;
    // A candidate ransom note is read up to this many bytes: the phrases sit near the top, and
    // a huge file must not stall a poll.
    static constexpr qint64 noteReadLimit = 1024 * 1024;
    static constexpr qint64 massChangeThreshold = 11;

    static const QStringList& suspiciousExtensions();
    static const QStringList& ransomwareSignatures();
    // The user's Documents, Desktop, Downloads and Pictures folders, in poll order.
    static QStringList defaultMonitoredDirectories();

    struct Finding {
        QString folder;
        QString type;
        QString fileName;
        QString reason;
    };

    // What one poll saw. The poll's own state (the folders' last counts) travels with it, so a
    // poll still running when the shield goes touches nothing of the shield.
    struct PollState {
        QStringList folders;
        QHash<QString, qint64> lastFileCounts;
    };
    // One poll over every folder, on the caller's thread.
    static QList<Finding> poll(PollState& state);
    // The tests of one entry, the first that holds; none when no test holds.
    // nativeName: the entry's bytes from the listing, when the name shown is not them.
    static std::optional<Finding> checkFileForRansomware(const QString& folder, const QString& name,
                                                         const QByteArray& nativeName = {});

    // folders: the default ones when empty.
    explicit RansomwareShield(UserNotifications& notifications, TimeSource& time = TimeSource::system(),
                              QStringList monitoredDirectories = {}, QObject* parent = nullptr);
    ~RansomwareShield() override;

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled);
    qint64 threatsBlocked() const { return m_threatsBlocked; }
    const QList<SuspiciousActivity>& suspiciousActivities() const { return m_suspiciousActivities.rows(); }
    GadgetListModel* suspiciousActivitiesModel() { return &m_suspiciousActivities; }
    QStringList monitoredDirectories() const { return m_state->folders; }
    bool isMonitoring() const { return m_monitoringTimer != nullptr; }

    // "Clear": empties the log; the counter stays, and every lasting finding is recorded again.
    Q_INVOKABLE void clearSuspiciousActivities();

    void startMonitoring();
    void stopMonitoring();
    // Starts a poll on the thread pool, unless one is still running.
    void checkAllDirectories();

signals:
    void isEnabledChanged();
    void threatsBlockedChanged();
    // A poll's findings have been recorded.
    void pollFinished();

private:
    void applyPoll(const QList<Finding>& findings);
    void recordActivity(const Finding& finding);
    void postBlockedAlert(const SuspiciousActivity& activity);

    UserNotifications& m_notifications;
    TimeSource& m_time;
    bool m_isEnabled = false;
    qint64 m_threatsBlocked = 0;
    ListModel<SuspiciousActivity> m_suspiciousActivities;
    std::unique_ptr<TimeSource::Repeating> m_monitoringTimer;
    std::shared_ptr<PollState> m_state;
    bool m_pollRunning = false;
    // Folder, name and type of the findings recorded and still found by the latest poll.
    QSet<QString> m_reported;
};
