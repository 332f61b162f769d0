#pragma once

#include "engine/ScanRecords.h"
#include "platform/UserNotifications.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ScanEngine;

// How often scheduled scans run.
enum class ScanFrequency { daily, weekly, everyThreeDays };

// The scheduled scans: five settings kept in the settings store, the reminder that asks the
// user to open the app at the chosen time, and the test whether a scan is due. A scan is not
// started by the reminder: the app runs it when it becomes active and a scan is due.
//
// The frequency is kept and published as the text the settings file and the screens use; any
// text is accepted and stored, and one that names no frequency schedules nothing and is never
// due. Main thread only, except runScheduledScan.
class ScheduledScanManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isScheduledScanEnabled READ isScheduledScanEnabled WRITE setScheduledScanEnabled NOTIFY isScheduledScanEnabledChanged)
    Q_PROPERTY(QString scanFrequency READ scanFrequency WRITE setScanFrequency NOTIFY scanFrequencyChanged)
    Q_PROPERTY(QDateTime scanTime READ scanTime WRITE setScanTime NOTIFY scanTimeChanged)
    Q_PROPERTY(QString selectedDay READ selectedDay WRITE setSelectedDay NOTIFY selectedDayChanged)
    // Invalid while no scheduled scan has been recorded.
    Q_PROPERTY(QDateTime lastScanDate READ lastScanDate WRITE setLastScanDate NOTIFY lastScanDateChanged)

public:
    static constexpr const char* reminderIdentifier = "scheduledScan";

    using ScanCompletion = std::function<void(bool success, const QList<ScanResultData>& results)>;

    // Reads the stored settings and asks for permission to show notifications; schedules
    // nothing. Both services must outlive the manager.
    ScheduledScanManager(UserNotifications& notifications, ScanEngine& engine, QObject* parent = nullptr);

    // "Daily", "Weekly", "Every 3 Days".
    static QString frequencyText(ScanFrequency frequency);
    // None for a text that names no frequency (compared exactly).
    static std::optional<ScanFrequency> frequencyFromText(const QString& text);

    bool isScheduledScanEnabled() const { return m_enabled; }
    QString scanFrequency() const { return m_frequency; }
    QDateTime scanTime() const { return m_scanTime; }
    QString selectedDay() const { return m_selectedDay; }
    QDateTime lastScanDate() const { return m_lastScanDate; }

    // Every write stores the value and acts on it, also when it equals the old one.
    void setScheduledScanEnabled(bool enabled);
    void setScanFrequency(const QString& frequency);
    void setScanTime(const QDateTime& time);
    void setSelectedDay(const QString& day);
    // Publishes only; whoever finished the scan stores "lastScheduledScanDate" itself.
    void setLastScanDate(const QDateTime& date);

    // Replaces the pending reminder (removes it when scans are off or the frequency is unknown).
    Q_INVOKABLE void scheduleReminder();
    Q_INVOKABLE bool isScanDue() const;

    // The scheduled run, called on a background thread: a full-system scan on that thread, then,
    // on the main thread, the finish time recorded and stored, then the completion. The
    // success flag is always true.
    void runScheduledScan(ScanCompletion completion);

    // Sunday = 1 … Saturday = 7; any other text is Monday (2).
    static int weekdayNumber(const QString& day);
    // The reminder for these settings, or none for an unknown frequency.
    static std::optional<ReminderTrigger> reminderTrigger(std::optional<ScanFrequency> frequency,
                                                          const QDateTime& scanTime, const QString& selectedDay);
    static bool isScanDue(std::optional<ScanFrequency> frequency, const QDateTime& lastScanDate, const QDateTime& now);

    static QDateTime readStoredDate(const QString& key);
    static void storeDate(const QString& key, const QDateTime& date);

signals:
    void isScheduledScanEnabledChanged();
    void scanFrequencyChanged();
    void scanTimeChanged();
    void selectedDayChanged();
    void lastScanDateChanged();

private:
    UserNotifications& m_notifications;
    ScanEngine& m_engine;
    bool m_enabled = false;
    QString m_frequency;
    QDateTime m_scanTime;
    bool m_scanTimeStored = false;
    QString m_selectedDay;
    QDateTime m_lastScanDate;
};
