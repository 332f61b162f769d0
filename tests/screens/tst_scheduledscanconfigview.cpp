// The scheduled-scan settings screen against a real settings file, a real reminder store and a
// real engine scanning the test's own home folders: what each control stores and schedules,
// what the screen shows of it, and "RUN SCAN NOW" from start to hand-off.
#include "MainLoop.h"
#include "NoVirusTotalKey.h"
#include "ScreenHarness.h"

#include "engine/RemediationTriggerSystem.h"
#include "engine/ScanEngine.h"
#include "engine/ScheduledScanManager.h"
#include "engine/VirusTotalService.h"
#include "platform/Console.h"
#include "platform/SettingsStore.h"
#include "platform/UserNotifications.h"
#include "screens/model/ScheduledScanConfigViewModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace {

// The identifier under which the manager's reminder is looked up in the notification store.
const QString reminder = QStringLiteral("scheduledScan");
// init() removes exactly these keys. A setting added to the screen belongs here too, or its value
// would leak from one test into the next.
const QStringList settingKeys{"scheduledScanEnabled", "scheduledScanFrequency", "scheduledScanTime",
                              "scheduledScanDay", "lastScheduledScanDate"};

// The screen as the tools menu presents it.
const QByteArray presenter = R"(
    import QtQuick
    import VendrakeTessaly.screens
    import VendrakeTessaly.components
    Item {
        property alias showing: scheduledScanSheet.presented
        Sheet {
            id: scheduledScanSheet
            objectName: "scheduledScanSheet"
            minimumWidth: 650
            minimumHeight: 750
            content: Component { ScheduledScanConfigView {} }
        }
    }
)";

// What the settings file on disk holds, read afresh.
QVariant stored(const QString& key)
{
    // A key that was never written gives an invalid QVariant. Tests that care about "never
    // written" check isValid(), because toBool() is false for a missing key as well as for a
    // stored false.
    return QSettings(SettingsStore::filePath(), QSettings::IniFormat).value(key);
}

// init() deletes this directory with everything in it, so it must be the test environment's own
// home and never a user's.
QString home()
{
    return testEnvironment().home();
}

} // namespace

// Tests put settings and files in place first, then call open(), which makes the manager and the
// screen. Services live in members and not in the tests, so that a scan still running when a test
// returns has something to report to until cleanup() has waited for it.
class TestScheduledScanConfigView : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around every test function and every data row, so each row
    // starts from the same empty state.
    void init();
    void cleanup();

    void switchStoresAtOnceAndShowsTheSettings();
    void dayIsAskedOnlyForWeekly_data();
    void dayIsAskedOnlyForWeekly();
    void previewShowsTheTimeOnATwelveHourClock();
    void timeText_data();
    void timeText();
    void runScanNowReportsAndHandsOver_data();
    void runScanNowReportsAndHandsOver();
    void aScanOutlivingItsScreenStillRecordsAndHandsOver();

private:
    // Opens the screen in its sheet; the manager is made now, from what is stored.
    QQuickItem* open(ScreenHarness& harness);
    ScheduledScanConfigViewModel* model(QQuickItem* screen) const;

    // The services are declared in the order they depend on each other: the key source first, then
    // the service using it, then the engine. Members are destroyed in reverse, so a user goes
    // before what it uses.
    NoVirusTotalKey m_noKey;
    std::unique_ptr<VirusTotalService> m_virusTotal;
    std::unique_ptr<ScanEngine> m_engine;
    std::unique_ptr<UserNotifications> m_notifications;
    // Stays null after init(); open() makes it, so that a test can store settings before they are
    // read.
    std::unique_ptr<ScheduledScanManager> m_manager;
    std::unique_ptr<RemediationTriggerManager> m_remediation;
    // Becomes null by itself when the sheet's window is deleted, which tests use to see that it
    // has closed.
    QPointer<QQuickWindow> m_sheet;
};

// Clears settings, reminders and home folders before making the services, so that none of them
// starts from what the previous test left.
void TestScheduledScanConfigView::init()
{
    for (const QString& key : settingKeys)
        SettingsStore::remove(key);
    // Must come before UserNotifications is made on the same path below, so that its store begins
    // without reminders.
    QFile::remove(UserNotifications::defaultStorePath());
    // Removed whole and made again: files of an earlier row would otherwise be scanned and change
    // the counts expected here.
    QDir(home()).removeRecursively();
    QDir().mkpath(home());
    m_virusTotal = std::make_unique<VirusTotalService>(m_noKey, QUrl(QStringLiteral("https://www.virustotal.com/api/v3")), 3000);
    m_engine = std::make_unique<ScanEngine>(*m_virusTotal);
    m_notifications = std::make_unique<UserNotifications>(UserNotifications::defaultStorePath());
    m_remediation = std::make_unique<RemediationTriggerManager>();
}

// Also runs after a failed test, possibly with a scan still at work, so it may not assume that the
// test came to its end.
void TestScheduledScanConfigView::cleanup()
{
    // Scans of closed screens still hand over to the managers: they end first.
    QThreadPool::globalInstance()->waitForDone();
    // A finished scan leaves its hand-over queued for the main thread. The queue is run here,
    // while the managers it refers to still exist.
    QVERIFY(runQueuedBlocks());
    // Users go before what they use: the manager refers to the notifications and the engine, the
    // engine to the service. In a test that opened no screen the manager is null, and reset() does
    // nothing.
    m_manager.reset();
    m_remediation.reset();
    m_notifications.reset();
    m_engine.reset();
    m_virusTotal.reset();
}

// Settings a test wants the screen to start with must be stored before this call. Returns null
// when the presenter does not load or the sheet does not appear.
QQuickItem* TestScheduledScanConfigView::open(ScreenHarness& harness)
{
    // Made before the presenter is loaded, so the screen finds a manager that already holds the
    // stored settings.
    m_manager = std::make_unique<ScheduledScanManager>(*m_notifications, *m_engine);
    harness.services().provide(*m_manager);
    harness.services().provide(*m_remediation);
    QQuickItem* root = harness.loadInline(presenter);
    if (!root)
        return nullptr;
    root->setProperty("showing", true);
    m_sheet = harness.sheetWindow(QStringLiteral("scheduledScanSheet"));
    if (!m_sheet || !QTest::qWaitForWindowExposed(m_sheet))
        return nullptr;
    return ScreenHarness::itemIn(m_sheet, QStringLiteral("scheduledScanConfigView"));
}

// The screen must not be null. The result is null if its viewModel property holds an object of
// another type.
ScheduledScanConfigViewModel* TestScheduledScanConfigView::model(QQuickItem* screen) const
{
    return qobject_cast<ScheduledScanConfigViewModel*>(screen->property("viewModel").value<QObject*>());
}

void TestScheduledScanConfigView::switchStoresAtOnceAndShowsTheSettings()
{
    ScreenHarness harness;
    QQuickItem* screen = open(harness);
    QVERIFY(screen);
    QCOMPARE(ScreenHarness::sizeOf(m_sheet), QSize(650, 750));
    const char* const whileOn[] = {"settingsPanel", "previewCard", "runScanNowButton", "activeBadge"};
    // Returns the names of the visible items and not a count, so that a failed comparison says
    // which one was wrong. It reads the items anew on each call.
    auto shown = [&] {
        QStringList visible;
        for (const char* name : whileOn)
            if (ScreenHarness::itemIn(m_sheet, QString::fromLatin1(name))->isVisible())
                visible << QString::fromLatin1(name);
        return visible;
    };
    QCOMPARE(harness.text(QStringLiteral("statusLine")), QStringLiteral("Disabled - Turn on to enable"));
    QCOMPARE(shown(), QStringList());
    // Not even false has been written: opening the screen leaves the settings untouched until the
    // user changes something.
    QVERIFY(!stored(QStringLiteral("scheduledScanEnabled")).isValid());

    QVERIFY(harness.click(QStringLiteral("scheduledScanSwitch")));
    QCOMPARE(stored(QStringLiteral("scheduledScanEnabled")).toBool(), true);
    // Compared as a whole list, so the switch must schedule this one reminder and no other.
    QCOMPARE(m_notifications->pendingReminders(), QStringList{reminder});
    QCOMPARE(harness.text(QStringLiteral("statusLine")), QStringLiteral("Enabled - Scans will run automatically"));
    // All four names in whileOn.
    QCOMPARE(shown().size(), 4);
    // The test has set no time, so switching on must itself have stored one. The text is kept to
    // show below that switching off leaves it alone.
    const QString storedTime = stored(QStringLiteral("scheduledScanTime")).toString();
    QVERIFY(!storedTime.isEmpty());

    QVERIFY(harness.click(QStringLiteral("scheduledScanSwitch")));
    QCOMPARE(stored(QStringLiteral("scheduledScanEnabled")).toBool(), false);
    // Switching off must withdraw the reminder too, or it would still fire for a disabled scan.
    QCOMPARE(m_notifications->pendingReminders(), QStringList());
    QCOMPARE(harness.text(QStringLiteral("statusLine")), QStringLiteral("Disabled - Turn on to enable"));
    QCOMPARE(shown(), QStringList());
    // The other settings keep what they had.
    QCOMPARE(stored(QStringLiteral("scheduledScanTime")).toString(), storedTime);
    // No frequency was chosen in this test and init() removed any stored one, so this is the
    // manager's default.
    QCOMPARE(m_manager->scanFrequency(), QStringLiteral("Daily"));

    // Closing keeps everything as it was last changed.
    QVERIFY(harness.click(QStringLiteral("closeButton")));
    QTRY_VERIFY(!m_sheet);
    // The alias follows the sheet back to false, which lets whoever presents it open it again by
    // setting true.
    QCOMPARE(harness.root()->property("showing").toBool(), false);
    QCOMPARE(stored(QStringLiteral("scheduledScanEnabled")).toBool(), false);
}

void TestScheduledScanConfigView::dayIsAskedOnlyForWeekly_data()
{
    // The number that completes the object name of the choice, as in frequencyOption1 for
    // "Weekly".
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<bool>("asksDay");

    QTest::newRow("daily") << 0 << "Daily" << false;
    QTest::newRow("weekly") << 1 << "Weekly" << true;
    QTest::newRow("every 3 days") << 2 << "Every 3 Days" << false;
}

void TestScheduledScanConfigView::dayIsAskedOnlyForWeekly()
{
    QFETCH(int, option);
    QFETCH(QString, frequency);
    QFETCH(bool, asksDay);

    // Stored before open(), since the manager takes its settings when it is made. Thursday is set
    // in every row to show that the other frequencies hide the day without losing it.
    SettingsStore::setValue(QStringLiteral("scheduledScanEnabled"), true);
    SettingsStore::setValue(QStringLiteral("scheduledScanDay"), QStringLiteral("Thursday"));
    ScreenHarness harness;
    QVERIFY(open(harness));
    // Away from the row's choice first, so that choosing it is a change.
    m_manager->setScanFrequency(option == 1 ? QStringLiteral("Daily") : QStringLiteral("Weekly"));
    // A card that has just appeared is laid out with the next frame, as a user would see it.
    m_sheet->grabWindow();
    QVERIFY(harness.click(QStringLiteral("frequencyOption%1").arg(option)));
    QCOMPARE(stored(QStringLiteral("scheduledScanFrequency")).toString(), frequency);
    QCOMPARE(harness.text(QStringLiteral("previewFrequency")), frequency);
    QCOMPARE(harness.item(QStringLiteral("dayCard"))->isVisible(), asksDay);
    QCOMPARE(harness.item(QStringLiteral("previewDayRow"))->isVisible(), asksDay);
    // The day is kept for the next time "Weekly" is chosen, and the reminder follows the choice.
    QCOMPARE(m_manager->selectedDay(), QStringLiteral("Thursday"));
    const std::optional<ReminderTrigger> trigger = m_notifications->reminderTrigger(reminder);
    QVERIFY(trigger);
    // Weekdays count from Sunday as 1, so Thursday is 5, where Qt's own dayOfWeek() would give 4.
    // Zero stands for a trigger tied to no weekday, as for "Daily" and "Every 3 Days".
    QCOMPARE(trigger->weekday, asksDay ? 5 : 0);
    if (asksDay) {
        QCOMPARE(harness.text(QStringLiteral("previewDay")), QStringLiteral("Thursday"));
        QCOMPARE(harness.property(QStringLiteral("dayPicker"), "currentText").toString(), QStringLiteral("Thursday"));
    }
}

void TestScheduledScanConfigView::previewShowsTheTimeOnATwelveHourClock()
{
    SettingsStore::setValue(QStringLiteral("scheduledScanEnabled"), true);
    const QDateTime scanTime(QDate(2026, 3, 2), QTime(14, 5));
    // Written through the manager's own helper, so the value has the form the manager reads back.
    ScheduledScanManager::storeDate(QStringLiteral("scheduledScanTime"), scanTime);
    // The stored text itself is kept, so that even rewriting the same time in another form would
    // show up below.
    const QString storedTime = stored(QStringLiteral("scheduledScanTime")).toString();
    ScreenHarness harness;
    QVERIFY(open(harness));
    // 14:05 is past noon, so the hour shown is 14 - 12 = 2, without a leading zero, while the
    // minute keeps its own.
    QCOMPARE(harness.text(QStringLiteral("previewTime")), QStringLiteral("2:05 PM"));
    // The wheels show the stored hour and minute in their middle, not only hold them.
    const std::pair<const char*, QString> wheels[] = {{"hourWheel", "14"}, {"minuteWheel", "05"}};
    for (const auto& [name, shown] : wheels) {
        QQuickItem* wheel = harness.item(QString::fromLatin1(name));
        QVERIFY(wheel);
        // Null when the wheel has made no item for its current index, so it is checked before use.
        auto* current = wheel->property("currentItem").value<QQuickItem*>();
        QVERIFY(current);
        QCOMPARE(current->property("text").toString(), shown);
        // The centre of the current item, expressed in the wheel's coordinates. It must lie within
        // one unit of half the wheel's height: in a wheel 100 high, between 49 and 51.
        const QPointF middle = current->mapToItem(wheel, QPointF(current->width() / 2, current->height() / 2));
        QVERIFY2(qAbs(middle.y() - wheel->height() / 2) < 1, name);
    }
    // Opening the screen writes nothing and schedules nothing.
    QCOMPARE(stored(QStringLiteral("scheduledScanTime")).toString(), storedTime);
    // The scan is enabled in the settings, yet no reminder exists: a reminder is scheduled by a
    // change, not by opening the screen.
    QCOMPARE(m_notifications->pendingReminders(), QStringList());

    // Turning a wheel stores the time and reschedules the reminder at once.
    harness.find(QStringLiteral("minuteWheel"))->setProperty("currentIndex", 30);
    // Index 30 of the minute wheel is minute 30, and the hour stays at 14.
    QCOMPARE(harness.text(QStringLiteral("previewTime")), QStringLiteral("2:30 PM"));
    QCOMPARE(ScheduledScanManager::readStoredDate(QStringLiteral("scheduledScanTime")).time(), QTime(14, 30));
    const std::optional<ReminderTrigger> trigger = m_notifications->reminderTrigger(reminder);
    QVERIFY(trigger);
    QCOMPARE(trigger->hour, 14);
    QCOMPARE(trigger->minute, 30);
}

// The rows cover the edges of the twelve-hour clock: hour 0 is shown as 12 AM, hour 12 stays 12
// but becomes PM, and a morning hour such as 9 gets no leading zero.
void TestScheduledScanConfigView::timeText_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");

    QTest::newRow("afternoon") << QTime(14, 5) << "2:05 PM";
    QTest::newRow("midnight") << QTime(0, 0) << "12:00 AM";
    QTest::newRow("noon") << QTime(12, 59) << "12:59 PM";
    QTest::newRow("morning") << QTime(9, 30) << "9:30 AM";
}

void TestScheduledScanConfigView::timeText()
{
    QFETCH(QTime, time);
    QFETCH(QString, text);
    // timeText() is static and needs no screen. The date is arbitrary, as only the time of day
    // appears in the text.
    QCOMPARE(ScheduledScanConfigViewModel::timeText(QDateTime(QDate(2026, 1, 5), time)), text);
}

void TestScheduledScanConfigView::runScanNowReportsAndHandsOver_data()
{
    // Paths are relative to the home folder. The findings expected match words in the file names,
    // such as WORM for worm.txt.
    QTest::addColumn<QStringList>("files");
    // FIFOs: files whose content no scan reads.
    QTest::addColumn<QStringList>("fifos");
    QTest::addColumn<QString>("message");
    // Compared as a list, so the order matters as well: with two infected files, the findings of
    // the one in Downloads come before those of the one on the Desktop. An empty list means that
    // no hand-off may happen at all.
    QTest::addColumn<QStringList>("handedOver");
    // Infected files, not findings and not unread files. trojan_malware_virus.txt gives three
    // findings and worm_backdoor.txt two, but the count is 2.
    QTest::addColumn<int>("count");

    QTest::newRow("empty home") << QStringList() << QStringList() << "Scan complete! No threats found. Your system is clean."
                                << QStringList() << 0;
    QTest::newRow("clean files only") << QStringList{"Documents/notes.md", "Desktop/todo.txt"} << QStringList()
                                      << "Scan complete! No threats found. Your system is clean." << QStringList() << 0;
    // Two infected files with five findings between them: the count is of files.
    QTest::newRow("two infected files")
        << QStringList{"Downloads/trojan_malware_virus.txt", "Documents/notes.md", "Desktop/worm_backdoor.txt"}
        << QStringList() << "Scan complete! Found 2 threat(s). Check Remediation Center."
        << QStringList{"MALWARE", "TROJAN", "VIRUS", "WORM", "BACKDOOR"} << 2;
    // What was not read is never called clean, and is counted beside the threats.
    QTest::newRow("clean files and two unread")
        << QStringList{"Documents/notes.md"} << QStringList{"Downloads/pipe", "Desktop/pipe"}
        << "Scan complete! No threats found, but 2 file(s) could not be scanned." << QStringList() << 0;
    // A safe type is no exception.
    QTest::newRow("a FIFO of a safe type")
        << QStringList{"Documents/notes.md"} << QStringList{"Downloads/song.mp3"}
        << "Scan complete! No threats found, but 1 file(s) could not be scanned." << QStringList() << 0;
    // Both facts appear in one message, while the unread file adds nothing to the count or to the
    // hand-off.
    QTest::newRow("an infected file and one unread")
        << QStringList{"Desktop/worm.txt"} << QStringList{"Documents/pipe"}
        << "Scan complete! Found 1 threat(s). Check Remediation Center. 1 file(s) could not be scanned."
        << QStringList{"WORM"} << 1;
}

void TestScheduledScanConfigView::runScanNowReportsAndHandsOver()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, fifos);
    QFETCH(QString, message);
    QFETCH(QStringList, handedOver);
    QFETCH(int, count);

    for (const QString& file : files)
        writeTestFile(home() + QLatin1Char('/') + file);
    for (const QString& fifo : fifos) {
        const QString path = home() + QLatin1Char('/') + fifo;
        // mkfifo() creates no directories, so the parent folder has to exist first.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // Opening a FIFO for reading normally blocks until a writer appears, and none ever does
        // here. A scan that simply opened it would hang and run into the timeout below.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    SettingsStore::setValue(QStringLiteral("scheduledScanEnabled"), true);
    ScreenHarness harness;
    QQuickItem* screen = open(harness);
    QVERIFY(screen);
    ScheduledScanConfigViewModel* viewModel = model(screen);
    QObject* alert = harness.find(QStringLiteral("scanCompleteAlert"));
    QVERIFY(alert);
    // Capturing starts before the run, so that its first line is included.
    ConsoleCapture console;
    // Taken before the run as the lower bound for the recorded scan time.
    const QDateTime start = QDateTime::currentDateTime();

    // Set up before the run starts, as the first change comes during the call itself.
    QSignalSpy scanning(viewModel, &ScheduledScanConfigViewModel::isScanningChanged);
    viewModel->runScanNow();
    // Busy: the button takes no click and a second run starts nothing.
    QVERIFY(viewModel->isScanning());
    QVERIFY(!harness.property(QStringLiteral("runScanNowButton"), "enabled").toBool());
    QVERIFY(harness.item(QStringLiteral("scanBusyIndicator"))->isVisible());
    // If this call did start a scan, there would be a second "Running manual scan..." line and
    // further changes of isScanning; both are ruled out below.
    viewModel->runScanNow();
    QTRY_VERIFY_WITH_TIMEOUT(alert->property("opened").toBool(), 30000);
    QVERIFY(!viewModel->isScanning());
    // One change to busy and one back.
    QCOMPARE(scanning.size(), 2);
    QVERIFY(harness.property(QStringLiteral("runScanNowButton"), "enabled").toBool());
    QCOMPARE(console.lines().filter(QStringLiteral("Running manual scan...")),
             QStringList{"🔍 [ScheduledScan] Running manual scan..."});
    QCOMPARE(alert->property("title").toString(), QStringLiteral("Scan Complete"));
    QCOMPARE(alert->property("message").toString(), message);
    QCOMPARE(console.lines().filter(QStringLiteral("Manual scan complete")),
             QStringList{QStringLiteral("✅ [ScheduledScan] Manual scan complete - Threats: %1").arg(count)});

    // The hand-off is queued to the main thread; it has landed by the time the loop turns.
    QVERIFY(runQueuedBlocks());
    const QList<ThreatNotification> pending = m_remediation->pendingThreats();
    if (handedOver.isEmpty()) {
        QCOMPARE(pending.size(), 0);
    } else {
        // One notification covers the whole scan, however many files were infected.
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending.first().scanType, ScanType::scheduled);
        // The cast gives both sides the same type, which QCOMPARE requires.
        QCOMPARE(pending.first().threatCount, qint64(count));
        QCOMPARE(pending.first().threats, handedOver);
    }

    // The time is recorded either way, and the next daily scan is due a day later.
    const QDateTime last = m_manager->lastScanDate();
    QVERIFY(last >= start);
    // The stored value must read back equal to the one in memory, so saving may not lose any
    // precision.
    QCOMPARE(ScheduledScanManager::readStoredDate(QStringLiteral("lastScheduledScanDate")), last);
    QVERIFY(stored(QStringLiteral("lastScheduledScanDate")).isValid());
    QVERIFY(!m_manager->isScanDue());

    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("alertButton0"))));
    QTRY_VERIFY(!alert->property("visible").toBool());
    // Dismissing the alert must also clear the flag in the view model, so that the two do not
    // disagree.
    QVERIFY(!viewModel->showSuccessAlert());
}

// The scan's result must not depend on the screen that started it: the time is recorded and the
// threat handed over with the sheet already closed.
void TestScheduledScanConfigView::aScanOutlivingItsScreenStillRecordsAndHandsOver()
{
    writeTestFile(home() + QStringLiteral("/Downloads/virus.txt"));
    SettingsStore::setValue(QStringLiteral("scheduledScanEnabled"), true);
    ScreenHarness harness;
    QQuickItem* screen = open(harness);
    QVERIFY(screen);
    ConsoleCapture console;
    // Closed in the same turn of the main loop, before the scan can have finished.
    model(screen)->runScanNow();
    // The method is called by name because it belongs to the QML item; the call returns false if
    // there is no such method.
    QVERIFY(QMetaObject::invokeMethod(screen, "dismiss"));
    // Straight after closing, the window may be deleted already or only hidden; either will do.
    // The null test comes first.
    QVERIFY(!m_sheet || !m_sheet->isVisible());

    // With the screen gone, its alert and view model can't be watched, so the console line tells
    // when the scan has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!console.lines().filter(QStringLiteral("Manual scan complete")).isEmpty(), 30000);
    // The hand-off is queued separately from that line, so the queue has to run before the pending
    // threats are read.
    QVERIFY(runQueuedBlocks());
    QVERIFY(m_manager->lastScanDate().isValid());
    QCOMPARE(ScheduledScanManager::readStoredDate(QStringLiteral("lastScheduledScanDate")), m_manager->lastScanDate());
    QCOMPARE(m_remediation->pendingThreats().size(), 1);
    QCOMPARE(m_remediation->pendingThreats().first().threats, QStringList{"VIRUS"});
}

// As the test class with its Q_OBJECT lives in this source file, the moc output has to be included
// at the end.
VENDRAKE_TEST_MAIN_GUI(TestScheduledScanConfigView)
#include "tst_scheduledscanconfigview.moc"
