/*
 * Runs UserNotifications against a notification service that the test itself exports on the
 * session bus, and checks the reminder date arithmetic from a table. The service object is
 * exported once, while its bus name is claimed before each test and released after it, so a test
 * can drop the name to act as a desktop without notifications. Answers, deliveries and timers need
 * the event loop, hence the QTRY macros. Tests share the service's record and one store file, both
 * cleared before each test.
 */
#include "NotificationService.h"
#include "TestMain.h"

#include "platform/UserNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString kBusName = QStringLiteral("org.freedesktop.Notifications");

// Local time, because daily and weekly reminders are meant by the wall clock.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

} // namespace

class TestUserNotifications : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nextFireDate_data();
    void nextFireDate();
    void authorisationFollowsTheService();
    void bodyIsEscapedOnlyWhereMarkupIsRead();
    void reminderPersistsAcrossInstancesAndIsRemoved();
    void intervalReminderFiresAndMovesOn();
    void invalidTriggerReportsAnErrorLater();

private:
    // Instances within a test open the same path, which is how a restart is played through.
    QString storePath() const { return testEnvironment().dataHome() + QStringLiteral("/reminders-test.json"); }
    // Handed to exportOn() first; the bus name is then claimed and released on this connection.
    QDBusConnection m_serviceBus{QString()};
    NotificationService m_service;
};

void TestUserNotifications::initTestCase()
{
    // A failure here makes QtTest skip the tests instead of failing them one by one.
    QVERIFY2(m_service.exportOn(m_serviceBus), "needs a session bus (run under with-session-bus)");
}

void TestUserNotifications::init()
{
    // Fails if another process, such as the desktop's own notification daemon, already owns the
    // name.
    QVERIFY(m_serviceBus.registerService(kBusName));
    m_service.received.clear();
    // Set afresh because a test may append to the list.
    m_service.capabilities = {QStringLiteral("body")};
    QFile::remove(storePath());
}

void TestUserNotifications::cleanup()
{
    // After a test that already gave up the name this does nothing, so the result is ignored.
    m_serviceBus.unregisterService(kBusName);
}

// Daily and weekly rows pass an invalid anchor, as only intervals count from one. An invalid
// expected date means that the trigger never fires.
void TestUserNotifications::nextFireDate_data()
{
    QTest::addColumn<ReminderTrigger>("trigger");
    QTest::addColumn<QDateTime>("after");
    QTest::addColumn<QDateTime>("anchor");
    QTest::addColumn<QDateTime>("expected");

    // 2026-12-16 is a Wednesday.
    const QDateTime wed0900 = at(2026, 12, 16, 9, 0);
    QTest::newRow("daily later today") << ReminderTrigger::daily(9, 30) << wed0900 << QDateTime() << at(2026, 12, 16, 9, 30);
    QTest::newRow("daily already passed") << ReminderTrigger::daily(8, 15) << wed0900 << QDateTime() << at(2026, 12, 17, 8, 15);
    // The next date lies strictly after the given moment; otherwise a reminder that has just fired
    // would be due again at once.
    QTest::newRow("daily exactly now is next day") << ReminderTrigger::daily(9, 0) << wed0900 << QDateTime() << at(2026, 12, 17, 9, 0);
    QTest::newRow("daily over the year end") << ReminderTrigger::daily(0, 0) << at(2026, 12, 31, 23, 59) << QDateTime() << at(2027, 1, 1, 0, 0);
    // Weekdays run from Sunday as 1 to Saturday as 7, unlike Qt's Monday as 1 to Sunday as 7. From
    // Wednesday the 16th, Sunday is the 20th.
    QTest::newRow("weekly Sunday is 1") << ReminderTrigger::weekly(1, 10, 0) << wed0900 << QDateTime() << at(2026, 12, 20, 10, 0);
    QTest::newRow("weekly Saturday is 7") << ReminderTrigger::weekly(7, 10, 0) << wed0900 << QDateTime() << at(2026, 12, 19, 10, 0);
    QTest::newRow("weekly Monday is 2") << ReminderTrigger::weekly(2, 10, 0) << wed0900 << QDateTime() << at(2026, 12, 21, 10, 0);
    QTest::newRow("weekly today later") << ReminderTrigger::weekly(4, 9, 1) << wed0900 << QDateTime() << at(2026, 12, 16, 9, 1);
    QTest::newRow("weekly today passed") << ReminderTrigger::weekly(4, 8, 59) << wed0900 << QDateTime() << at(2026, 12, 23, 8, 59);
    // 259200 seconds are 3 x 86400. The anchor itself is not a fire date: the first comes one
    // interval later.
    QTest::newRow("every 3 days, first") << ReminderTrigger::every(259200) << wed0900 << wed0900 << at(2026, 12, 19, 9, 0);
    // Counted from the anchor, not from the moment asked: one second past the 19th at 9:00 still
    // gives 9:00:00 on the 22nd, so lateness does not add up.
    QTest::newRow("every 3 days, after one") << ReminderTrigger::every(259200) << at(2026, 12, 19, 9, 0, 1) << wed0900
                                             << at(2026, 12, 22, 9, 0);
    QTest::newRow("invalid hour") << ReminderTrigger::daily(24, 0) << wed0900 << QDateTime() << QDateTime();
    QTest::newRow("invalid interval") << ReminderTrigger::every(0) << wed0900 << wed0900 << QDateTime();
}

void TestUserNotifications::nextFireDate()
{
    QFETCH(ReminderTrigger, trigger);
    QFETCH(QDateTime, after);
    QFETCH(QDateTime, anchor);
    QFETCH(QDateTime, expected);
    // The leading colons are needed: inside the class the test slot of the same name hides the
    // free function.
    QCOMPARE(::nextFireDate(trigger, after, anchor), expected);
}

void TestUserNotifications::authorisationFollowsTheService()
{
    {
        UserNotifications notifications(storePath());
        std::optional<bool> granted;
        notifications.requestAuthorization([&](bool ok) { granted = ok; });
        QTRY_VERIFY(granted.has_value());
        QVERIFY(*granted);
    }
    // From here on nobody owns the name. The callback must still come, with false, rather than
    // leave the caller waiting.
    m_serviceBus.unregisterService(kBusName);
    {
        UserNotifications notifications(storePath());
        std::optional<bool> granted;
        QElapsedTimer timer;
        timer.start();
        notifications.requestAuthorization([&](bool ok) { granted = ok; });
        QTRY_VERIFY(granted.has_value());
        QVERIFY(!*granted);
    }
}

void TestUserNotifications::bodyIsEscapedOnlyWhereMarkupIsRead()
{
    const QString body = QStringLiteral("Blocked: <b>evil</b> & co.exe");
    {
        UserNotifications notifications(storePath());
        notifications.notify(QStringLiteral("⚠️ <Alert>"), body);
        QTRY_COMPARE(m_service.received.size(), 1);
        QCOMPARE(m_service.received.at(0).summary, QStringLiteral("⚠️ <Alert>"));
        // A service without body-markup shows the text as it is, so escaping would put entities on
        // the screen.
        QCOMPARE(m_service.received.at(0).body, body);
        QCOMPARE(m_service.received.at(0).hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("vendrake.VendrakeTessaly"));
    }
    m_service.capabilities.append(QStringLiteral("body-markup"));
    {
        // A new instance, so the test does not depend on whether an earlier one remembers the
        // capabilities.
        UserNotifications notifications(storePath());
        notifications.notify(QStringLiteral("t"), body);
        QTRY_COMPARE(m_service.received.size(), 2);
        // Index 1, because the first notification is still in the record. Each special character
        // is escaped exactly once.
        QCOMPARE(m_service.received.at(1).body, QStringLiteral("Blocked: &lt;b&gt;evil&lt;/b&gt; &amp; co.exe"));
    }
}

void TestUserNotifications::reminderPersistsAcrossInstancesAndIsRemoved()
{
    std::optional<QDateTime> next;
    {
        UserNotifications notifications(storePath());
        // Starts as a non-empty text, so that the empty string awaited below proves the callback
        // ran and reported success.
        QString error = QStringLiteral("not called");
        notifications.addReminder(QStringLiteral("scheduledScan"), QStringLiteral("title"), QStringLiteral("body"),
                                  ReminderTrigger::weekly(1, 9, 30), [&](const QString& e) { error = e; });
        QTRY_COMPARE(error, QString());
        QCOMPARE(notifications.pendingReminders(), QStringList{QStringLiteral("scheduledScan")});
        next = notifications.nextFireDate(QStringLiteral("scheduledScan"));
        QVERIFY(next && next->date().dayOfWeek() == Qt::Sunday && next->time() == QTime(9, 30));

        // Replacing keeps one reminder under the identifier.
        notifications.addReminder(QStringLiteral("scheduledScan"), QStringLiteral("title"), QStringLiteral("body"),
                                  ReminderTrigger::daily(7, 5), nullptr);
        QCOMPARE(notifications.pendingReminders().size(), 1);
        // Read without waiting: the replacement takes effect within the call, and a null callback
        // is accepted.
        QCOMPARE(*notifications.reminderTrigger(QStringLiteral("scheduledScan")), ReminderTrigger::daily(7, 5));
    }
    {
        UserNotifications restarted(storePath());
        QCOMPARE(restarted.pendingReminders(), QStringList{QStringLiteral("scheduledScan")});
        // The daily trigger, not the weekly one it replaced, is what reached the store.
        QCOMPARE(*restarted.reminderTrigger(QStringLiteral("scheduledScan")), ReminderTrigger::daily(7, 5));
        restarted.removeReminder(QStringLiteral("scheduledScan"));
        QVERIFY(restarted.pendingReminders().isEmpty());
    }
    // A third instance shows that the removal was stored too, not just applied in memory.
    UserNotifications again(storePath());
    QVERIFY(again.pendingReminders().isEmpty());
}

void TestUserNotifications::intervalReminderFiresAndMovesOn()
{
    UserNotifications notifications(storePath());
    QSignalSpy fired(&notifications, &UserNotifications::reminderFired);
    notifications.addReminder(QStringLiteral("tick"), QStringLiteral("🛡️ Security Scan Reminder"),
                              QStringLiteral("Time for your scheduled security scan."), ReminderTrigger::every(1), nullptr);
    // Taken before the event loop runs again, so the reminder cannot have fired yet and this is
    // its first date.
    const QDateTime first = *notifications.nextFireDate(QStringLiteral("tick"));
    QTRY_COMPARE_WITH_TIMEOUT(fired.count(), 1, 5000);
    QCOMPARE(fired.at(0).at(0).toString(), QStringLiteral("tick"));
    QTRY_COMPARE(m_service.received.size(), 1);
    QCOMPARE(m_service.received.at(0).summary, QStringLiteral("🛡️ Security Scan Reminder"));
    // After firing, the reminder stays pending with a later date.
    QVERIFY(*notifications.nextFireDate(QStringLiteral("tick")) > first);
    notifications.removeReminder(QStringLiteral("tick"));
}

void TestUserNotifications::invalidTriggerReportsAnErrorLater()
{
    UserNotifications notifications(storePath());
    std::optional<QString> error;
    notifications.addReminder(QStringLiteral("bad"), QString(), QString(), ReminderTrigger::every(-5),
                              [&](const QString& e) { error = e; });
    // Callers can rely on addReminder() returning before their callback runs, even when the
    // trigger is refused straight away.
    QVERIFY(!error.has_value()); // never inside the call
    QTRY_VERIFY(error.has_value());
    QVERIFY(!error->isEmpty());
    // A refused reminder leaves nothing behind under its identifier.
    QVERIFY(notifications.pendingReminders().isEmpty());
}

VENDRAKE_TEST_MAIN_CORE(TestUserNotifications)
#include "tst_usernotifications.moc"
