#include "MainLoop.h"
#include "NoVirusTotalKey.h"
#include "TestMain.h"

#include "engine/ScanEngine.h"
#include "engine/ScanRecords.h"
#include "engine/ScheduledScanManager.h"
#include "engine/VirusTotalService.h"
#include "platform/Console.h"
#include "platform/MainThread.h"
#include "platform/SettingsStore.h"
#include "platform/UserNotifications.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

namespace {
const QString kReminder = QStringLiteral("scheduledScan");
const QStringList kSettings{"scheduledScanEnabled", "scheduledScanFrequency", "scheduledScanTime", "scheduledScanDay",
                            "lastScheduledScanDate"};
} // namespace

// Each test starts from a first launch: no stored settings, no reminder, a new manager.
class TestScheduledScanManager : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstLaunchHasDefaultsAndNoReminder();
    void switchingOnSchedulesAndOffRemoves();
    void changesWhileOffAreStoredOnly();
    void reminderFollowsFrequencyAndDay();
    void failingReminderPrintsAnError();
    void scheduledRunRecordsItsTimeBeforeTheCompletion();

    void weekdayNumber_data();
    void weekdayNumber();
    void isScanDue_data();
    void isScanDue();
    void storedDateThatIsNotADateCountsAsAbsent();

private:
    ScheduledScanManager& manager() { return *m_manager; }
    UserNotifications& notifications() { return *m_notifications; }
    std::optional<ReminderTrigger> pendingTrigger() const { return m_notifications->reminderTrigger(kReminder); }

    NoVirusTotalKey m_noKey;
    VirusTotalService m_virusTotal{m_noKey, QUrl(QStringLiteral("https://www.virustotal.com/api/v3")), 3000};
    ScanEngine m_engine{m_virusTotal};
    std::unique_ptr<UserNotifications> m_notifications;
    std::unique_ptr<ScheduledScanManager> m_manager;
};

void TestScheduledScanManager::init()
{
    for (const QString& key : kSettings)
        SettingsStore::remove(key);
    QFile::remove(UserNotifications::defaultStorePath());
    m_notifications = std::make_unique<UserNotifications>(UserNotifications::defaultStorePath());
    m_manager = std::make_unique<ScheduledScanManager>(*m_notifications, m_engine);
}

void TestScheduledScanManager::cleanup()
{
    m_manager.reset();
    m_notifications.reset();
}

void TestScheduledScanManager::firstLaunchHasDefaultsAndNoReminder()
{
    const QDateTime before = QDateTime::currentDateTime();
    ScheduledScanManager& manager = this->manager();
    QCOMPARE(manager.isScheduledScanEnabled(), false);
    QCOMPARE(manager.scanFrequency(), QStringLiteral("Daily"));
    QVERIFY(qAbs(manager.scanTime().secsTo(before)) < 5);
    QCOMPARE(manager.selectedDay(), QStringLiteral("Monday"));
    QVERIFY(!manager.lastScanDate().isValid());
    QVERIFY(manager.isScanDue());
    QVERIFY(notifications().pendingReminders().isEmpty());
    // Creating the manager stores nothing.
    QVERIFY(!SettingsStore::contains(QStringLiteral("scheduledScanTime")));
    QVERIFY(!SettingsStore::contains(QStringLiteral("scheduledScanEnabled")));
}

void TestScheduledScanManager::switchingOnSchedulesAndOffRemoves()
{
    ScheduledScanManager& manager = this->manager();
    const QTime creationTime = manager.scanTime().time();
    ConsoleCapture capture;

    // Switched on without the time ever set: the reminder uses the creation moment, and that
    // moment is stored so the settings screen shows the scheduled time on later launches.
    manager.setScheduledScanEnabled(true);
    QCOMPARE(SettingsStore::value(QStringLiteral("scheduledScanEnabled")).toBool(), true);
    QCOMPARE(*pendingTrigger(), ReminderTrigger::daily(creationTime.hour(), creationTime.minute()));
    QCOMPARE(ScheduledScanManager::readStoredDate(QStringLiteral("scheduledScanTime")).time().minute(), creationTime.minute());
    QTRY_VERIFY(capture.contains(QStringLiteral("✅ [ScheduledScan] Notification scheduled")));

    manager.setScanTime(QDateTime(QDate::currentDate(), QTime(9, 30)));
    QCOMPARE(*pendingTrigger(), ReminderTrigger::daily(9, 30));
    QCOMPARE(notifications().pendingReminders(), QStringList{kReminder});

    manager.setScheduledScanEnabled(false);
    QVERIFY(!pendingTrigger());
    QCOMPARE(SettingsStore::value(QStringLiteral("scheduledScanEnabled")).toBool(), false);

    manager.setScheduledScanEnabled(true);
    QCOMPARE(*pendingTrigger(), ReminderTrigger::daily(9, 30));
    manager.setScheduledScanEnabled(false);
}

void TestScheduledScanManager::changesWhileOffAreStoredOnly()
{
    ScheduledScanManager& manager = this->manager();
    QSignalSpy dayChanged(&manager, &ScheduledScanManager::selectedDayChanged);
    manager.setScanFrequency(QStringLiteral("Weekly"));
    manager.setSelectedDay(QStringLiteral("Friday"));
    manager.setSelectedDay(QStringLiteral("Friday"));
    manager.setScanTime(QDateTime(QDate::currentDate(), QTime(18, 5)));
    QCOMPARE(dayChanged.count(), 1); // published once, stored every time
    QCOMPARE(SettingsStore::value(QStringLiteral("scheduledScanFrequency")).toString(), QStringLiteral("Weekly"));
    QCOMPARE(SettingsStore::value(QStringLiteral("scheduledScanDay")).toString(), QStringLiteral("Friday"));
    QCOMPARE(ScheduledScanManager::readStoredDate(QStringLiteral("scheduledScanTime")).time(), QTime(18, 5));
    QVERIFY(!pendingTrigger());
}

void TestScheduledScanManager::reminderFollowsFrequencyAndDay()
{
    ScheduledScanManager& manager = this->manager();
    manager.setScanFrequency(QStringLiteral("Weekly"));
    manager.setSelectedDay(QStringLiteral("Friday"));
    manager.setScanTime(QDateTime(QDate::currentDate(), QTime(18, 5)));
    manager.setScheduledScanEnabled(true);
    QCOMPARE(*pendingTrigger(), ReminderTrigger::weekly(6, 18, 5));
    manager.setSelectedDay(QStringLiteral("Sunday"));
    QCOMPARE(*pendingTrigger(), ReminderTrigger::weekly(1, 18, 5));
    manager.setSelectedDay(QStringLiteral("sunday")); // names are exact: anything else is Monday
    QCOMPARE(*pendingTrigger(), ReminderTrigger::weekly(2, 18, 5));
    manager.setScanFrequency(QStringLiteral("Every 3 Days"));
    QCOMPARE(*pendingTrigger(), ReminderTrigger::every(259200));
    manager.setScanFrequency(QStringLiteral("Hourly"));
    QVERIFY(!pendingTrigger());
    QCOMPARE(notifications().pendingReminders(), QStringList());
}

void TestScheduledScanManager::failingReminderPrintsAnError()
{
    // The reminders' store cannot be written where a folder stands in its place.
    const QString store = UserNotifications::defaultStorePath();
    QVERIFY(QDir().mkpath(store));
    ScheduledScanManager& manager = this->manager();
    ConsoleCapture capture;
    manager.setScheduledScanEnabled(true);
    QTRY_COMPARE(capture.lines().filter(QStringLiteral("[ScheduledScan]")).size(), 1);
    QCOMPARE(capture.lines().filter(QStringLiteral("[ScheduledScan]")).first(),
             "❌ [ScheduledScan] Failed to schedule notification: could not write " + store);
    manager.setScheduledScanEnabled(false);
    QVERIFY(QDir(store).removeRecursively());
}

void TestScheduledScanManager::scheduledRunRecordsItsTimeBeforeTheCompletion()
{
    ScheduledScanManager& manager = this->manager();
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QVERIFY(QDir().mkpath(downloads));
    QFile infected(downloads + QStringLiteral("/virus.txt"));
    QVERIFY(infected.open(QIODevice::WriteOnly));
    infected.close();
    ConsoleCapture capture;
    const QDateTime start = QDateTime::currentDateTime();
    std::atomic<bool> done = false;
    runInBackground([&] {
        manager.runScheduledScan([&](bool success, const QList<ScanResultData>& results) {
            QVERIFY(isMainThread());
            QVERIFY(success);
            QCOMPARE(results.size(), 1);
            QCOMPARE(results.first().status(), QStringLiteral("INFECTED"));
            QVERIFY(manager.lastScanDate() >= start);
            QCOMPARE(ScheduledScanManager::readStoredDate(QStringLiteral("lastScheduledScanDate")), manager.lastScanDate());
            done = true;
        });
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 60000);
    QVERIFY(capture.contains(QStringLiteral("📊 [ScanEngine] Scan complete: 1 files, 1 threats")));
    QVERIFY(QFile::remove(downloads + QStringLiteral("/virus.txt")));
}

void TestScheduledScanManager::weekdayNumber_data()
{
    QTest::addColumn<QString>("day");
    QTest::addColumn<int>("number");
    const char* days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 7; ++i)
        QTest::newRow(days[i]) << QString::fromLatin1(days[i]) << i + 1;
    QTest::newRow("lower case") << QStringLiteral("friday") << 2;
    QTest::newRow("empty") << QString() << 2;
}

void TestScheduledScanManager::weekdayNumber()
{
    QFETCH(QString, day);
    QFETCH(int, number);
    QCOMPARE(ScheduledScanManager::weekdayNumber(day), number);
}

void TestScheduledScanManager::isScanDue_data()
{
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<qint64>("minutesAgo");
    QTest::addColumn<bool>("due");
    constexpr qint64 hour = 60, day = 24 * 60;
    QTest::newRow("daily 23h59") << "Daily" << 24 * hour - 1 << false;
    QTest::newRow("daily 24h") << "Daily" << 24 * hour << true;
    QTest::newRow("weekly 6d23h") << "Weekly" << 7 * day - hour << false;
    QTest::newRow("weekly 7d") << "Weekly" << 7 * day << true;
    QTest::newRow("3 days 2d23h") << "Every 3 Days" << 3 * day - hour << false;
    QTest::newRow("3 days 3d") << "Every 3 Days" << 3 * day << true;
    QTest::newRow("unknown frequency") << "Monthly" << 365 * day << false;
    QTest::newRow("last scan in the future") << "Daily" << -30 * day << false;
    QTest::newRow("never scanned") << "Daily" << qint64(-1) << true;
    QTest::newRow("never scanned, unknown frequency") << "Monthly" << qint64(-1) << true;
}

void TestScheduledScanManager::isScanDue()
{
    QFETCH(QString, frequency);
    QFETCH(qint64, minutesAgo);
    QFETCH(bool, due);
    const QDateTime now(QDate(2026, 6, 10), QTime(12, 0), Qt::LocalTime);
    const QDateTime last = minutesAgo == -1 ? QDateTime() : now.addSecs(-minutesAgo * 60);
    QCOMPARE(ScheduledScanManager::isScanDue(ScheduledScanManager::frequencyFromText(frequency), last, now), due);
}

void TestScheduledScanManager::storedDateThatIsNotADateCountsAsAbsent()
{
    SettingsStore::setValue(QStringLiteral("lastScheduledScanDate"), QStringLiteral("yesterday"));
    QVERIFY(!ScheduledScanManager::readStoredDate(QStringLiteral("lastScheduledScanDate")).isValid());
    const QDateTime when(QDate(2026, 3, 1), QTime(8, 15, 30), Qt::LocalTime);
    ScheduledScanManager::storeDate(QStringLiteral("lastScheduledScanDate"), when);
    QCOMPARE(ScheduledScanManager::readStoredDate(QStringLiteral("lastScheduledScanDate")), when);
}

VENDRAKE_TEST_MAIN_CORE(TestScheduledScanManager)
#include "tst_scheduledscanmanager.moc"
