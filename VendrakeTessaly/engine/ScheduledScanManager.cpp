/*
 * Keeps the user's scan schedule in SettingsStore and mirrors it as one reminder notification; no
 * timer here starts a scan. Each settings setter updates its member, signals a real change, stores
 * the value and then has scheduleReminder() replace the reminder under its one identifier.
 * runScheduledScan() does the scan when a caller asks for it and records when it finished, and
 * isScanDue() measures from that time.
 */
#include "engine/ScheduledScanManager.h"

#include "engine/ScanEngine.h"
#include "platform/Console.h"
#include "platform/MainThread.h"
#include "platform/SettingsStore.h"
#include "platform/UserNotifications.h"

#include <QTimeZone>

namespace {

// These names are what earlier launches stored under; with a changed name, the old value is no
// longer found and the default applies.
const QString kEnabledKey = QStringLiteral("scheduledScanEnabled");
const QString kFrequencyKey = QStringLiteral("scheduledScanFrequency");
const QString kTimeKey = QStringLiteral("scheduledScanTime");
const QString kDayKey = QStringLiteral("scheduledScanDay");
const QString kLastScanKey = QStringLiteral("lastScheduledScanDate");

const QString kReminderTitle = QStringLiteral("🛡️ Security Scan Reminder");
const QString kReminderBody = QStringLiteral("Time for your scheduled security scan. Tap to open app and scan.");

// 3 days of 86,400 seconds.
constexpr qint64 kThreeDaysSeconds = 259200;

// Whole calendar days from `from` to `to`, a part of a day dropped (negative when `to` is earlier).
qint64 wholeDays(const QDateTime& from, const QDateTime& to)
{
    // Both dates are taken in the time zone of `from`, then a last day that is not complete is
    // taken back. Monday 18:00 to Thursday 09:00 is 3 dates apart, but Monday plus 3 days is
    // Thursday 18:00, which is later than `to`, so the answer is 2. addDays() keeps the clock
    // time, so a day with a clock change still counts as one day.
    qint64 days = from.date().daysTo(to.toTimeZone(from.timeZone()).date());
    if (days > 0 && from.addDays(days) > to)
        --days;
    else if (days < 0 && from.addDays(days) < to)
        ++days;
    return days;
}

} // namespace

ScheduledScanManager::ScheduledScanManager(UserNotifications& notifications, ScanEngine& engine, QObject* parent)
    : QObject(parent)
    , m_notifications(notifications)
    , m_engine(engine)
{
    // The members are set directly, not through the setters, so loading emits no signal, writes
    // nothing back and schedules no reminder.
    m_enabled = SettingsStore::value(kEnabledKey, false).toBool();
    m_frequency = SettingsStore::value(kFrequencyKey, frequencyText(ScanFrequency::daily)).toString();
    m_scanTime = readStoredDate(kTimeKey);
    m_scanTimeStored = m_scanTime.isValid();
    // The current time only stands in here. It is not stored until scheduleReminder() builds a
    // reminder from it, or setScanTime() replaces it.
    if (!m_scanTimeStored)
        m_scanTime = QDateTime::currentDateTime();
    m_selectedDay = SettingsStore::value(kDayKey, QStringLiteral("Monday")).toString();
    m_lastScanDate = readStoredDate(kLastScanKey);

    m_notifications.requestAuthorization([](bool granted) {
        if (granted)
            console(QStringLiteral("✅ [ScheduledScan] Notification permission granted"));
    });
}

void ScheduledScanManager::setScheduledScanEnabled(bool enabled)
{
    // The comparison guards the signal alone. Setting the same value again still stores it and
    // renews or removes the reminder.
    const bool changed = m_enabled != enabled;
    m_enabled = enabled;
    if (changed)
        emit isScheduledScanEnabledChanged();
    SettingsStore::setValue(kEnabledKey, enabled);
    if (enabled)
        scheduleReminder();
    else
        m_notifications.removeReminder(QString::fromLatin1(reminderIdentifier));
}

void ScheduledScanManager::setScanFrequency(const QString& frequency)
{
    const bool changed = m_frequency != frequency;
    // The text is kept as given. One that frequencyFromText() does not know leaves no reminder,
    // since the old one is removed before the trigger is worked out.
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
    // Set before scheduling, so that scheduleReminder() does not store the time a second time.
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
    // Changes memory only; runScheduledScan() writes the date to the settings itself.
    if (m_lastScanDate == date)
        return;
    m_lastScanDate = date;
    emit lastScanDateChanged();
}

void ScheduledScanManager::scheduleReminder()
{
    // Removal comes first, so each early return below leaves no outdated reminder behind.
    m_notifications.removeReminder(QString::fromLatin1(reminderIdentifier));
    if (!m_enabled)
        return;
    const std::optional<ReminderTrigger> trigger =
        reminderTrigger(frequencyFromText(m_frequency), m_scanTime, m_selectedDay);
    if (!trigger)
        return;
    // The time the reminder uses is the one the settings screen shows on every later launch.
    if (!m_scanTimeStored) {
        storeDate(kTimeKey, m_scanTime);
        m_scanTimeStored = true;
    }
    // The callback captures nothing, so it does not depend on this object still being alive when
    // it runs.
    m_notifications.addReminder(QString::fromLatin1(reminderIdentifier), kReminderTitle, kReminderBody, *trigger,
                              [](const QString& error) {
                                  if (error.isEmpty())
                                      console(QStringLiteral("✅ [ScheduledScan] Notification scheduled"));
                                  else
                                      console(QStringLiteral("❌ [ScheduledScan] Failed to schedule notification: ") + error);
                              });
}

void ScheduledScanManager::runScheduledScan(ScanCompletion completion)
{
    // Runs on the calling thread and returns only with the outcome, so a call from the main thread
    // would block it for the whole scan.
    const ScanOutcome outcome = m_engine.fullSystemScan(VirusTotalUse::LookUpOnly);
    // The date, its signal and the completion are handed to onMain(), away from the scanning
    // thread. The results are copied into the closure because outcome ends with this function.
    onMain(this, [this, results = outcome.results, completion = std::move(completion)] {
        // Taken after the scan, so the next interval counts from its end and not from its start.
        const QDateTime finished = QDateTime::currentDateTime();
        setLastScanDate(finished);
        storeDate(kLastScanKey, finished);
        if (completion)
            completion(true, results);
    });
}

bool ScheduledScanManager::isScanDue() const
{
    return isScanDue(frequencyFromText(m_frequency), m_lastScanDate, QDateTime::currentDateTime());
}

QString ScheduledScanManager::frequencyText(ScanFrequency frequency)
{
    // These words are also the stored setting and what frequencyFromText() compares with, so
    // changing one makes values stored earlier unknown.
    switch (frequency) {
    case ScanFrequency::daily:
        return QStringLiteral("Daily");
    case ScanFrequency::weekly:
        return QStringLiteral("Weekly");
    case ScanFrequency::everyThreeDays:
        return QStringLiteral("Every 3 Days");
    }
    Q_UNREACHABLE();
}

std::optional<ScanFrequency> ScheduledScanManager::frequencyFromText(const QString& text)
{
    // The match is exact: "Daily" is found, "daily" gives nullopt.
    for (const ScanFrequency frequency : {ScanFrequency::daily, ScanFrequency::weekly, ScanFrequency::everyThreeDays})
        if (text == frequencyText(frequency))
            return frequency;
    return std::nullopt;
}

int ScheduledScanManager::weekdayNumber(const QString& day)
{
    static const QStringList names{QStringLiteral("Sunday"),   QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                                   QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                                   QStringLiteral("Saturday")};
    const qsizetype index = names.indexOf(day);
    // Counts from Sunday as 1 to Saturday as 7, so Wednesday at index 3 gives 4. An unknown name
    // gives 2, Monday, which is also the constructor's default day.
    return index < 0 ? 2 : int(index) + 1;
}

std::optional<ReminderTrigger> ScheduledScanManager::reminderTrigger(std::optional<ScanFrequency> frequency,
                                                                      const QDateTime& scanTime, const QString& selectedDay)
{
    if (!frequency)
        return std::nullopt;
    // Only the local hour and minute go into a trigger; the date and the seconds are dropped.
    const QTime time = scanTime.toLocalTime().time();
    switch (*frequency) {
    case ScanFrequency::daily:
        return ReminderTrigger::daily(time.hour(), time.minute());
    case ScanFrequency::weekly:
        return ReminderTrigger::weekly(weekdayNumber(selectedDay), time.hour(), time.minute());
    // Uses the interval alone; neither the scan time nor the selected day has a say.
    case ScanFrequency::everyThreeDays:
        return ReminderTrigger::every(kThreeDaysSeconds);
    }
    Q_UNREACHABLE();
}

bool ScheduledScanManager::isScanDue(std::optional<ScanFrequency> frequency, const QDateTime& lastScanDate,
                                     const QDateTime& now)
{
    // Without an earlier scan one is due at once, even when the frequency is unknown, so this test
    // comes first.
    if (!lastScanDate.isValid())
        return true;
    if (!frequency)
        return false;
    switch (*frequency) {
    case ScanFrequency::daily:
        // Counts elapsed hours, not calendar days: 86,399 seconds divide to 23 and are not due,
        // 86,400 give 24 and are. A last scan in the future gives a negative number and is not
        // due.
        return lastScanDate.secsTo(now) / 3600 >= 24;
    case ScanFrequency::weekly:
        // After a scan on Monday at 10:00, the next Monday at 09:59 still counts 6 days; at 10:00
        // it is 7 and due. The selected day plays no part.
        return wholeDays(lastScanDate, now) >= 7;
    case ScanFrequency::everyThreeDays:
        return wholeDays(lastScanDate, now) >= 3;
    }
    Q_UNREACHABLE();
}

QDateTime ScheduledScanManager::readStoredDate(const QString& key)
{
    // Accepts a real date value as well as the ISO text that storeDate() writes. Text that does
    // not parse gives an invalid date, which callers take as nothing stored.
    const QVariant stored = SettingsStore::value(key);
    if (stored.typeId() == QMetaType::QDateTime)
        return stored.toDateTime().toLocalTime();
    const QDateTime parsed = QDateTime::fromString(stored.toString(), Qt::ISODateWithMs);
    return parsed.isValid() ? parsed.toLocalTime() : QDateTime();
}

void ScheduledScanManager::storeDate(const QString& key, const QDateTime& date)
{
    // Written in UTC, so the text names the same instant if the computer's time zone changes
    // before it is read back.
    SettingsStore::setValue(key, date.toUTC().toString(Qt::ISODateWithMs));
}
