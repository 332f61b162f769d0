#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

// When a reminder fires: at a time of day (every day, or on one weekday), or every N seconds
// counted from the moment it was scheduled.
struct ReminderTrigger {
    enum class Kind { Calendar, Interval };

    Kind kind = Kind::Calendar;
    int hour = 0;
    int minute = 0;
    int weekday = 0;            // 0: every day; 1 = Sunday … 7 = Saturday
    qint64 intervalSeconds = 0; // Interval only
    bool repeats = true;

    static ReminderTrigger daily(int hour, int minute);
    static ReminderTrigger weekly(int weekday, int hour, int minute);
    static ReminderTrigger every(qint64 seconds);

    bool isValid() const;
    friend bool operator==(const ReminderTrigger&, const ReminderTrigger&) = default;
};

// The first moment strictly after `after` at which the trigger fires, in local time. For an
// interval trigger, `anchor` is when it was scheduled (it fires at anchor + k × interval).
QDateTime nextFireDate(const ReminderTrigger& trigger, const QDateTime& after, const QDateTime& anchor);

// The desktop's notification service: immediate notifications and reminders kept by
// identifier. Notifications go to org.freedesktop.Notifications on the session bus. Reminders
// are scheduled inside the running app and kept in a small file, so a pending reminder
// survives a restart of the app the way the desktop keeps scheduled notifications.
// Main thread only; completions run on the main thread.
class UserNotifications : public QObject {
    Q_OBJECT

public:
    // The reminders are kept in storePath (the app uses defaultStorePath()).
    explicit UserNotifications(const QString& storePath, QObject* parent = nullptr);
    ~UserNotifications() override;

    // reminders.json in the app's data folder.
    static QString defaultStorePath();

    // Authorised means the notification service answers on the session bus.
    void requestAuthorization(std::function<void(bool granted)> done);

    // Title and body are plain text; they are escaped where the service reads markup.
    void notify(const QString& title, const QString& body);

    // Adds or replaces the reminder with this identifier. `done` gets an empty text on
    // success or a description of the failure.
    void addReminder(const QString& identifier, const QString& title, const QString& body,
                     const ReminderTrigger& trigger, std::function<void(const QString& error)> done);
    void removeReminder(const QString& identifier);

    QStringList pendingReminders() const;
    std::optional<ReminderTrigger> reminderTrigger(const QString& identifier) const;
    std::optional<QDateTime> nextFireDate(const QString& identifier) const;

signals:
    void reminderFired(const QString& identifier);
    void notificationSent(const QString& title, const QString& body);

private:
    struct Reminder {
        QString title;
        QString body;
        ReminderTrigger trigger;
        QDateTime anchor;
        QDateTime next;
    };

    void load();
    bool save() const;
    void reschedule();
    void onTick();
    void send(const QString& title, const QString& body);
    void withCapabilities(std::function<void(bool reachable, const QStringList& capabilities)> then);

    QString m_storePath;
    QHash<QString, Reminder> m_reminders;
    QTimer m_timer;
    std::optional<QStringList> m_capabilities;
};
