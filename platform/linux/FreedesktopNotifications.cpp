// UserNotifications on the freedesktop notification service (org.freedesktop.Notifications).
#include "platform/UserNotifications.h"

#include "platform/MainThread.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Sends desktop notifications over the session bus and runs a set of reminders, kept in memory and
// mirrored to a JSON file. The constructor loads that file and arms a single-shot timer; a tick
// sends what is due, works out the next times and arms the timer again. Adding or removing a
// reminder saves and re-arms in the same way. Messages pass through a capability query first,
// since the answer decides how the body is written and whether the service can be reached at all.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Far-off reminders are re-checked at least this often, so a change of the clock or the
// time zone moves them within a minute.
constexpr qint64 kMaxSleepMs = 60'000;

QString escapeMarkup(QString text)
{
    // The ampersand has to go first: done last, it would turn the "&lt;" made from "<" into
    // "&amp;lt;", and the reader would see the entity instead of the sign.
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}

// The keys must match those triggerFromJson reads. The interval goes out as a double, exact for
// whole seconds up to 2^53.
QJsonObject toJson(const ReminderTrigger& t)
{
    return {{QStringLiteral("kind"), t.kind == ReminderTrigger::Kind::Calendar ? QStringLiteral("calendar") : QStringLiteral("interval")},
            {QStringLiteral("hour"), t.hour},
            {QStringLiteral("minute"), t.minute},
            {QStringLiteral("weekday"), t.weekday},
            {QStringLiteral("intervalSeconds"), double(t.intervalSeconds)},
            {QStringLiteral("repeats"), t.repeats}};
}

// Missing or mistyped fields fall back instead of failing: numbers to 0, repeats to true, any kind
// but "interval" to calendar. An interval trigger without its seconds thus ends up with 0, which
// isValid refuses.
ReminderTrigger triggerFromJson(const QJsonObject& o)
{
    ReminderTrigger t;
    t.kind = o.value(QStringLiteral("kind")).toString() == QLatin1String("interval") ? ReminderTrigger::Kind::Interval
                                                                                      : ReminderTrigger::Kind::Calendar;
    t.hour = o.value(QStringLiteral("hour")).toInt();
    t.minute = o.value(QStringLiteral("minute")).toInt();
    t.weekday = o.value(QStringLiteral("weekday")).toInt();
    t.intervalSeconds = qint64(o.value(QStringLiteral("intervalSeconds")).toDouble());
    t.repeats = o.value(QStringLiteral("repeats")).toBool(true);
    return t;
}

} // namespace

ReminderTrigger ReminderTrigger::daily(int hour, int minute)
{
    ReminderTrigger t;
    t.hour = hour;
    t.minute = minute;
    return t;
}

// Weekdays run from Sunday = 1 to Saturday = 7; 0 gives the same trigger as daily.
ReminderTrigger ReminderTrigger::weekly(int weekday, int hour, int minute)
{
    ReminderTrigger t = daily(hour, minute);
    t.weekday = weekday;
    return t;
}

ReminderTrigger ReminderTrigger::every(qint64 seconds)
{
    ReminderTrigger t;
    t.kind = Kind::Interval;
    t.intervalSeconds = seconds;
    return t;
}

bool ReminderTrigger::isValid() const
{
    // The interval must be positive because nextFireDate divides by it.
    if (kind == Kind::Interval)
        return intervalSeconds > 0;
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && weekday >= 0 && weekday <= 7;
}

// The result is strictly later than after, so a reminder that has just fired is not due again at
// once. The anchor matters to intervals only; calendar triggers follow local wall-clock time. An
// invalid trigger gives a null date.
QDateTime nextFireDate(const ReminderTrigger& trigger, const QDateTime& after, const QDateTime& anchor)
{
    if (!trigger.isValid())
        return {};
    if (trigger.kind == ReminderTrigger::Kind::Interval) {
        const qint64 intervalMs = trigger.intervalSeconds * 1000;
        const qint64 elapsed = anchor.msecsTo(after);
        // Counts whole periods since the anchor, plus one. With 60 s and an anchor of 12:00:00,
        // 12:02:30 gives 150000 / 60000 + 1 = 3, hence 12:03:00. If the clock was set back before
        // the anchor, the first period is used.
        const qint64 periods = elapsed < 0 ? 1 : elapsed / intervalMs + 1;
        return anchor.addMSecs(periods * intervalMs);
    }
    const QDateTime local = after.toLocalTime();
    QDate day = local.date();
    if (trigger.weekday != 0) {
        // Sunday = 1 … Saturday = 7 here; Qt counts Monday = 1 … Sunday = 7.
        const int qtWeekday = trigger.weekday == 1 ? 7 : trigger.weekday - 1;
        // Adding 7 keeps the remainder from going negative: for Monday (1) seen from Wednesday
        // (3), (1 - 3 + 7) % 7 = 5 days ahead. The same weekday gives 0, today.
        day = day.addDays((qtWeekday - day.dayOfWeek() + 7) % 7);
    }
    QDateTime candidate(day, QTime(trigger.hour, trigger.minute), Qt::LocalTime);
    // Today's time has passed or is exactly now, so move on a day or a week. Building a new date
    // and time, instead of adding 24 hours, keeps the wall-clock hour when daylight saving
    // changes.
    if (candidate <= local)
        candidate = QDateTime(day.addDays(trigger.weekday != 0 ? 7 : 1), QTime(trigger.hour, trigger.minute), Qt::LocalTime);
    return candidate;
}

QString UserNotifications::defaultStorePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/reminders.json");
}

UserNotifications::UserNotifications(const QString& storePath, QObject* parent)
    : QObject(parent)
    , m_storePath(storePath)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &UserNotifications::onTick);
    load();
    reschedule();
}

UserNotifications::~UserNotifications() = default;

// Only a successful answer is remembered; after an error the next call asks again. With a
// remembered answer, then runs before this returns, otherwise later from the event loop.
void UserNotifications::withCapabilities(std::function<void(bool, const QStringList&)> then)
{
    if (m_capabilities) {
        then(true, *m_capabilities);
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, then = std::move(then)] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        if (reply.isError()) {
            then(false, {});
            return;
        }
        m_capabilities = reply.value();
        then(true, *m_capabilities);
    });
}

void UserNotifications::requestAuthorization(std::function<void(bool)> done)
{
    withCapabilities([done = std::move(done)](bool reachable, const QStringList&) { done(reachable); });
}

void UserNotifications::notify(const QString& title, const QString& body)
{
    send(title, body);
}

void UserNotifications::send(const QString& title, const QString& body)
{
    withCapabilities([this, title, body](bool reachable, const QStringList& capabilities) {
        if (!reachable)
            return;
        // Only the body can carry markup, so the title goes out as it is. A service without the
        // capability would show the entities literally.
        const QString shownBody = capabilities.contains(QStringLiteral("body-markup")) ? escapeMarkup(body) : body;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("vendrake.VendrakeTessaly")}};
        // In the order Notify expects: 0 replaces no earlier notification, the empty list offers
        // no actions, and -1 leaves the display time to the service.
        call << QStringLiteral("VendrakeTessaly") << uint(0) << QStringLiteral("security-high") << title << shownBody
             << QStringList() << hints << int(-1);
        auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, title, body] {
            watcher->deleteLater();
            if (!watcher->isError())
                emit notificationSent(title, body);
        });
    });
}

// An identifier already in use has its reminder replaced; an invalid trigger leaves the existing
// one alone. If only the write fails, done gets the error but the reminder still runs in this
// session.
void UserNotifications::addReminder(const QString& identifier, const QString& title, const QString& body,
                                    const ReminderTrigger& trigger, std::function<void(const QString&)> done)
{
    QString error;
    if (!trigger.isValid()) {
        error = QStringLiteral("invalid trigger");
    } else {
        const QDateTime now = QDateTime::currentDateTime();
        // Now serves as the anchor, so an interval first fires one full period from here.
        m_reminders.insert(identifier, Reminder{title, body, trigger, now, ::nextFireDate(trigger, now, now)});
        if (!save())
            error = QStringLiteral("could not write %1").arg(m_storePath);
        reschedule();
    }
    // Completions never run inside the caller's call, as with the desktop's own services.
    onMain(this, [done = std::move(done), error] {
        if (done)
            done(error);
    });
}

void UserNotifications::removeReminder(const QString& identifier)
{
    if (m_reminders.remove(identifier) > 0) {
        save();
        reschedule();
    }
}

QStringList UserNotifications::pendingReminders() const
{
    return m_reminders.keys();
}

std::optional<ReminderTrigger> UserNotifications::reminderTrigger(const QString& identifier) const
{
    const auto it = m_reminders.constFind(identifier);
    if (it == m_reminders.cend())
        return std::nullopt;
    return it->trigger;
}

std::optional<QDateTime> UserNotifications::nextFireDate(const QString& identifier) const
{
    const auto it = m_reminders.constFind(identifier);
    if (it == m_reminders.cend())
        return std::nullopt;
    return it->next;
}

void UserNotifications::reschedule()
{
    m_timer.stop();
    if (m_reminders.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    qint64 sleepMs = kMaxSleepMs;
    // Overdue reminders count as 0 and fire on the next pass of the event loop. One due in 20 s
    // gives 20000 ms; if the nearest is five hours off, the cap of 60000 holds, which also keeps
    // the value within int.
    for (const Reminder& reminder : std::as_const(m_reminders))
        sleepMs = std::min(sleepMs, std::max<qint64>(0, now.msecsTo(reminder.next)));
    m_timer.start(int(sleepMs));
}

// Also runs when nothing is due, because of the capped sleep. A reminder missed several times
// over, say during suspend, fires once, as its next time is counted from now.
void UserNotifications::onTick()
{
    const QDateTime now = QDateTime::currentDateTime();
    QStringList fired;
    for (auto it = m_reminders.begin(); it != m_reminders.end();) {
        if (it->next <= now) {
            fired.append(it.key());
            send(it->title, it->body);
            if (!it->trigger.repeats) {
                // erase already returns the following entry, so the increment below must be
                // skipped.
                it = m_reminders.erase(it);
                continue;
            }
        }
        // Recomputed from the wall clock every time, so a clock or time-zone change moves it.
        it->next = ::nextFireDate(it->trigger, now, it->anchor);
        ++it;
    }
    if (!fired.isEmpty())
        save();
    reschedule();
    // Emitted only once the loop, the save and the timer are done, so a slot may add or remove
    // reminders without upsetting the iteration.
    for (const QString& identifier : std::as_const(fired))
        emit reminderFired(identifier);
}

// A missing file or malformed JSON leaves no reminders, and a single bad entry is skipped without
// losing the others.
void UserNotifications::load()
{
    QFile file(m_storePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
    const QDateTime now = QDateTime::currentDateTime();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        Reminder reminder;
        reminder.title = o.value(QStringLiteral("title")).toString();
        reminder.body = o.value(QStringLiteral("body")).toString();
        reminder.trigger = triggerFromJson(o.value(QStringLiteral("trigger")).toObject());
        reminder.anchor = QDateTime::fromString(o.value(QStringLiteral("anchor")).toString(), Qt::ISODateWithMs);
        if (!reminder.trigger.isValid() || !reminder.anchor.isValid())
            continue;
        // Counted from now, so times that passed while the program was not running are not made up
        // for, while intervals keep their rhythm from the stored anchor.
        reminder.next = ::nextFireDate(reminder.trigger, now, reminder.anchor);
        m_reminders.insert(it.key(), reminder);
    }
}

// Rewrites the whole set. The next times are left out, since load derives them from trigger and
// anchor.
bool UserNotifications::save() const
{
    QJsonObject all;
    for (auto it = m_reminders.cbegin(); it != m_reminders.cend(); ++it) {
        all.insert(it.key(), QJsonObject{{QStringLiteral("title"), it->title},
                                         {QStringLiteral("body"), it->body},
                                         {QStringLiteral("trigger"), toJson(it->trigger)},
                                         {QStringLiteral("anchor"), it->anchor.toUTC().toString(Qt::ISODateWithMs)}});
    }
    QDir().mkpath(QFileInfo(m_storePath).absolutePath());
    QSaveFile file(m_storePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(all).toJson());
    // The new content replaces the old file only here; if a write failed, commit returns false and
    // the previous file stays.
    return file.commit();
}
