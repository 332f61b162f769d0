#include "engine/ScheduledScanManager.h"

#include "app/QmlSingleton.h"
#include "engine/ScanEngine.h"
#include "platform/Console.h"
#include "platform/MainThread.h"
#include "platform/SettingsStore.h"
#include "platform/UserNotifications.h"

#include <QTimeZone>

namespace {

const QString kEnabledKey = QStringLiteral("scheduledScanEnabled");
const QString kFrequencyKey = QStringLiteral("scheduledScanFrequency");
const QString kTimeKey = QStringLiteral("scheduledScanTime");
const QString kDayKey = QStringLiteral("scheduledScanDay");
const QString kLastScanKey = QStringLiteral("lastScheduledScanDate");

const QString kReminderTitle = QStringLiteral("🛡️ Security Scan Reminder");
const QString kReminderBody = QStringLiteral("Time for your scheduled security scan. Tap to open app and scan.");

constexpr qint64 kThreeDaysSeconds = 259200;

// Whole calendar days from `from` to `to`, a part of a day dropped (negative when `to` is earlier).
qint64 wholeDays(const QDateTime& from, const QDateTime& to)
{
    qint64 days = from.date().daysTo(to.toTimeZone(from.timeZone()).date());
    if (days > 0 && from.addDays(days) > to)
        --days;
    else if (days < 0 && from.addDays(days) < to)
        ++days;
    return days;
}

} // namespace

ScheduledScanManager& ScheduledScanManager::shared()
{
    static auto* instance = movedToMainThread(new ScheduledScanManager); // lives until the process ends
    return *instance;
}

ScheduledScanManager* ScheduledScanManager::create(QQmlEngine*, QJSEngine*)
{
    return qmlSingleton(shared());
}

ScheduledScanManager::ScheduledScanManager()
{
    m_enabled = SettingsStore::value(kEnabledKey, false).toBool();
    m_frequency = SettingsStore::value(kFrequencyKey, QStringLiteral("Daily")).toString();
    m_scanTime = readStoredDate(kTimeKey);
    m_scanTimeStored = m_scanTime.isValid();
    if (!m_scanTimeStored)
        m_scanTime = QDateTime::currentDateTime();
    m_selectedDay = SettingsStore::value(kDayKey, QStringLiteral("Monday")).toString();
    m_lastScanDate = readStoredDate(kLastScanKey);

    UserNotifications::shared().requestAuthorization([](bool granted) {
        if (granted)
            console(QStringLiteral("✅ [ScheduledScan] Notification permission granted"));
    });
}

void ScheduledScanManager::setScheduledScanEnabled(bool enabled)
{
    const bool changed = m_enabled != enabled;
    m_enabled = enabled;
    if (changed)
        emit isScheduledScanEnabledChanged();
    SettingsStore::setValue(kEnabledKey, enabled);
    if (enabled)
        scheduleReminder();
    else
        UserNotifications::shared().removeReminder(QString::fromLatin1(reminderIdentifier));
}

void ScheduledScanManager::setScanFrequency(const QString& frequency)
{
    const bool changed = m_frequency != frequency;
    m_frequency = frequency;
    if (changed)
        emit scanFrequencyChanged();
    SettingsStore::setValue(kFrequencyKey, frequency);
    if (m_enabled)
        scheduleReminder();
}

void ScheduledScanManager::setScanTime(const QDateTime& time)
{
    const bool changed = m_scanTime != time;
    m_scanTime = time;
    if (changed)
        emit scanTimeChanged();
    storeDate(kTimeKey, time);
    m_scanTimeStored = true;
    if (m_enabled)
        scheduleReminder();
}

void ScheduledScanManager::setSelectedDay(const QString& day)
{
    const bool changed = m_selectedDay != day;
    m_selectedDay = day;
    if (changed)
        emit selectedDayChanged();
    SettingsStore::setValue(kDayKey, day);
    if (m_enabled)
        scheduleReminder();
}

void ScheduledScanManager::setLastScanDate(const QDateTime& date)
{
    if (m_lastScanDate == date)
        return;
    m_lastScanDate = date;
    emit lastScanDateChanged();
}

void ScheduledScanManager::scheduleReminder()
{
    auto& notifications = UserNotifications::shared();
    notifications.removeReminder(QString::fromLatin1(reminderIdentifier));
    if (!m_enabled)
        return;
    const std::optional<ReminderTrigger> trigger = reminderTrigger(m_frequency, m_scanTime, m_selectedDay);
    if (!trigger)
        return;
    // The time the reminder uses is the one the settings screen shows on every later launch.
    if (!m_scanTimeStored) {
        storeDate(kTimeKey, m_scanTime);
        m_scanTimeStored = true;
    }
    notifications.addReminder(QString::fromLatin1(reminderIdentifier), kReminderTitle, kReminderBody, *trigger,
                              [](const QString& error) {
                                  if (error.isEmpty())
                                      console(QStringLiteral("✅ [ScheduledScan] Notification scheduled"));
                                  else
                                      console(QStringLiteral("❌ [ScheduledScan] Failed to schedule notification: ") + error);
                              });
}

void ScheduledScanManager::runScheduledScan(ScanCompletion completion)
{
    const ScanOutcome outcome = ScanEngine::shared().fullSystemScan(true);
    onMain(this, [this, results = outcome.results, completion = std::move(completion)] {
        const QDateTime finished = QDateTime::currentDateTime();
        setLastScanDate(finished);
        storeDate(kLastScanKey, finished);
        if (completion)
            completion(true, results);
    });
}

bool ScheduledScanManager::isScanDue() const
{
    return isScanDue(m_frequency, m_lastScanDate, QDateTime::currentDateTime());
}

int ScheduledScanManager::weekdayNumber(const QString& day)
{
    static const QStringList names{QStringLiteral("Sunday"),   QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                                   QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                                   QStringLiteral("Saturday")};
    const qsizetype index = names.indexOf(day);
    return index < 0 ? 2 : int(index) + 1;
}

std::optional<ReminderTrigger> ScheduledScanManager::reminderTrigger(const QString& frequency, const QDateTime& scanTime,
                                                                      const QString& selectedDay)
{
    const QTime time = scanTime.toLocalTime().time();
    if (frequency == QLatin1String("Daily"))
        return ReminderTrigger::daily(time.hour(), time.minute());
    if (frequency == QLatin1String("Weekly"))
        return ReminderTrigger::weekly(weekdayNumber(selectedDay), time.hour(), time.minute());
    if (frequency == QLatin1String("Every 3 Days"))
        return ReminderTrigger::every(kThreeDaysSeconds);
    return std::nullopt;
}

bool ScheduledScanManager::isScanDue(const QString& frequency, const QDateTime& lastScanDate, const QDateTime& now)
{
    if (!lastScanDate.isValid())
        return true;
    if (frequency == QLatin1String("Daily"))
        return lastScanDate.secsTo(now) / 3600 >= 24;
    if (frequency == QLatin1String("Weekly"))
        return wholeDays(lastScanDate, now) >= 7;
    if (frequency == QLatin1String("Every 3 Days"))
        return wholeDays(lastScanDate, now) >= 3;
    return false;
}

QDateTime ScheduledScanManager::readStoredDate(const QString& key)
{
    const QVariant stored = SettingsStore::value(key);
    if (stored.typeId() == QMetaType::QDateTime)
        return stored.toDateTime().toLocalTime();
    const QDateTime parsed = QDateTime::fromString(stored.toString(), Qt::ISODateWithMs);
    return parsed.isValid() ? parsed.toLocalTime() : QDateTime();
}

void ScheduledScanManager::storeDate(const QString& key, const QDateTime& date)
{
    SettingsStore::setValue(key, date.toUTC().toString(Qt::ISODateWithMs));
}
