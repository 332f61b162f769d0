
/*
 * Opens the tools menu in a sheet and drives its rows with mouse events, checking which screen
 * each one raises and when a row looks pressed. The services that the menu and its screens read
 * are members of the test class, and openMenu hands them to a fresh ScreenHarness before the QML
 * is loaded. Each row is tied to a boolean property of the menu: a click raises it, a sheet opens
 * over the menu's window, and closing that sheet lowers it again. The tests therefore compare the
 * whole list of raised flags, which also shows a flag that should have stayed down.
 */
#include "MainLoop.h"
#include "ScreenHarness.h"

#include "NoVirusTotalKey.h"

#include "checks/model/URLScannerClient.h"
#include "engine/LogManager.h"
#include "engine/RemediationTriggerSystem.h"
#include "engine/ScanEngine.h"
#include "engine/Scanresultsdatabase.h"
#include "engine/ScheduledScanManager.h"
#include "engine/VirusTotalService.h"
#include "platform/AppConfig.h"
#include "platform/TimeSource.h"
#include "platform/UserNotifications.h"
#include "protection/model/DownloadMonitorViewModel.h"
#include "protection/model/NetworkMonitor.h"
#include "protection/model/RansomwareShield.h"

#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The menu as the dashboard presents it.
const QByteArray presenter = R"(
    import QtQuick
    import VendrakeTessaly.screens
    import VendrakeTessaly.components
    Item {
        property alias showingToolsSheet: toolsSheet.presented
        Sheet {
            id: toolsSheet
            objectName: "toolsSheet"
            minimumWidth: 500
            minimumHeight: 700
            content: Component { ToolsView {} }
        }
    }
)";

// These names serve twice: as properties of the menu and, with "Row" added, as the objectName of
// the row that raises them, so showingHelpSheet belongs to showingHelpSheetRow. A new entry in the
// menu needs its flag here, or the checks that nothing else is raised will not see it.
const char* const menuFlags[] = {
    "showingHelpSheet", "showingURLScannerSheet", "showingSystemTools",
    "showingWirelessScans", "showingThirdPartyScanners", "showingRemediationCenter",
    "showingAdvancedRealtimeShields", "showingScheduledScan", "showingDownloadsMonitor",
};


// Gives the point in scene coordinates, which are those of the window and so what the mouse events
// need. A row of 400 by 60 has its local centre at (200, 30), which is then mapped.
QPoint centreOf(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Stamps each screen a test has seen: a screen shown again carries the stamp, while a new one
// cannot, even where it took over the memory of one that is gone.
const char* const seenStamp = "seenByTest";

// The row's hold timer: while it is stopped, nothing can make the row look pressed.
QObject* holdTimerOf(QQuickItem* row)
{
    // The search goes through all descendants and takes the first timer. The timer's class is
    // private to Qt, so it is recognised by its class name instead of by a cast.
    const auto children = row->findChildren<QObject*>();
    for (QObject* child : children)
        if (child->inherits("QQmlTimer"))
            return child;
    return nullptr;
}

// Delivers a mouse event at once, without a turn of the event loop after it, so that no timer
// can fire between two of them.
void sendMouse(QQuickWindow* window, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    // No button causes a move, so it is given none here, and a button held meanwhile is passed in
    // buttons. For a release it is the other way round: the left button is the cause and none
    // remains held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, window->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QGuiApplication::sendEvent(window, &event);
}

} // namespace

// Members are constructed in the order they are declared, and several are passed to the ones below
// them, so the order must be kept: m_engine, for instance, needs m_virusTotal to exist. They are
// shared by all the tests, while the harness and the menu are new in each.
class TestToolsView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void eachRowOpensItsScreenInASheet_data();
    void eachRowOpensItsScreenInASheet();
    void doneClosesTheMenuAndTheNextOpeningStartsAfresh();
    void holdingARowShowsItPressedUntilRelease();
    void aShortClickOrAStrayedHoldNeverLooksPressed();

private:
    QObject* openMenu(ScreenHarness& harness);
    // Set by openMenu and null again once that window is destroyed, which is how a test sees that
    // the menu has closed.
    QPointer<QQuickWindow> m_toolsSheet;
    // Stands before the services because m_virusTotal takes its base address from it during
    // construction.
    const AppConfig m_config = AppConfig::fromEnvironment();
    // What the remediation centre and the scheduled-scan settings read.
    NoVirusTotalKey m_noKey;
    VirusTotalService m_virusTotal{m_noKey, m_config.virusTotalAPIBase, 3000};
    ScanEngine m_engine{m_virusTotal};
    UserNotifications m_notifications{UserNotifications::defaultStorePath()};
    ScheduledScanManager m_scheduledScans{m_notifications, m_engine};
    RemediationTriggerManager m_remediation;
    // The URL checker's list: the menu only opens the checker, so no list need be fetched.
    URLScannerClient m_urlScanner{QUrl()};
    // What the shields' overview and the downloads monitor read; their settings are off here, so
    // none of them starts.
    ScanResultsDatabase m_results;
    LogManager m_log;
    // A temporary folder holds the paths given to the shield and the downloads monitor, so neither
    // is pointed at the user's own folders. It must be declared before both, since they take their
    // paths from it.
    QTemporaryDir m_home;
    NetworkMonitor m_networkMonitor{m_notifications};
    RansomwareShield m_ransomwareShield{m_notifications, TimeSource::system(), {m_home.filePath(QStringLiteral("Documents"))}};
    DownloadMonitorViewModel m_downloadMonitor{{m_engine, m_virusTotal, m_results, m_log, m_remediation},
                                               TimeSource::system(), m_home.filePath(QStringLiteral("Downloads"))};
};

// Qt Test calls this before each test and each data row, so no test starts with the menu window of
// the one before.
void TestToolsView::init()
{
    m_toolsSheet = nullptr;
}

// Returns the menu item, or null if the presenter doesn't load or its window isn't shown. The
// window itself is left in m_toolsSheet for the caller.
QObject* TestToolsView::openMenu(ScreenHarness& harness)
{
    // The help screen behind one of the rows reads the configuration.
    harness.services().provide<const AppConfig>(m_config);
    harness.services().provide(m_scheduledScans);
    harness.services().provide(m_remediation);
    harness.services().provide(m_urlScanner);
    harness.services().provide(TimeSource::system());
    harness.services().provide(m_networkMonitor);
    harness.services().provide(m_ransomwareShield);
    harness.services().provide(m_downloadMonitor);
    QQuickItem* root = harness.loadInline(presenter);
    if (!root)
        return nullptr;
    // The flag is raised only after the services are in place, because this is what builds the
    // menu.
    root->setProperty("showingToolsSheet", true);
    m_toolsSheet = harness.sheetWindow(QStringLiteral("toolsSheet"));
    // The tests go on to click in this window, so it has to be on screen first.
    if (!m_toolsSheet || !QTest::qWaitForWindowExposed(m_toolsSheet))
        return nullptr;
    return ScreenHarness::itemIn(m_toolsSheet, QStringLiteral("toolsView"));
}

// Each row must give its values in the order of the columns above it. The last one names the
// button that closes the screen, which is closeButton on some screens and doneButton on others.
void TestToolsView::eachRowOpensItsScreenInASheet_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QSize>("minimumSize");
    QTest::addColumn<QString>("closeButton");

    QTest::newRow("scheduled scans") << "showingScheduledScan" << "Scheduled Scanning" << "scheduledScanSheet"
                                     << "scheduledScanConfigView" << QSize(650, 750) << "closeButton";
    QTest::newRow("downloads monitor") << "showingDownloadsMonitor" << "Download File Scanning" << "downloadsMonitorSheet"
                                       << "downloadsMonitorView" << QSize(650, 700) << "closeButton";
    QTest::newRow("URL checker") << "showingURLScannerSheet" << "Website URL Checker" << "urlScannerSheet"
                                 << "urlScannerView" << QSize(500, 700) << "doneButton";
    QTest::newRow("wireless scans") << "showingWirelessScans" << "Wireless Scans" << "wirelessScansSheet"
                                    << "wirelessScansView" << QSize(500, 700) << "doneButton";
    QTest::newRow("system tools") << "showingSystemTools" << "System Tools" << "systemToolsSheet"
                                  << "systemToolsView" << QSize(500, 700) << "doneButton";
    QTest::newRow("real-time shields") << "showingAdvancedRealtimeShields" << "Advanced Real Time Shields"
                                       << "advancedRealtimeShieldsSheet" << "advancedRealtimeShieldsView" << QSize(600, 750) << "closeButton";
    QTest::newRow("outside scanners") << "showingThirdPartyScanners" << "Third-Party Scanners" << "thirdPartyScannersSheet"
                                      << "thirdPartyScannerView" << QSize(500, 700) << "doneButton";
    QTest::newRow("remediation centre") << "showingRemediationCenter" << "Remediation Center" << "remediationCenterSheet"
                                        << "remediationCenterView" << QSize(700, 800) << "doneButton";
    QTest::newRow("help") << "showingHelpSheet" << "Help and Support" << "helpSheet" << "helpView" << QSize(500, 700) << "doneButton";
}

void TestToolsView::eachRowOpensItsScreenInASheet()
{
    QFETCH(QString, flag);
    QFETCH(QString, title);
    QFETCH(QString, sheet);
    QFETCH(QString, screen);
    QFETCH(QSize, minimumSize);
    QFETCH(QString, closeButton);

    ScreenHarness harness;
    QObject* menu = openMenu(harness);
    QVERIFY(menu);
    // Confirms that no flag is raised at the start, so the one seen after the click comes from the
    // click.
    QCOMPARE(raisedFlags(menu, menuFlags), QStringList());

    QQuickItem* row = ScreenHarness::itemIn(m_toolsSheet, flag + QStringLiteral("Row"));
    QVERIFY(row);
    QCOMPARE(ScreenHarness::itemIn(row, QStringLiteral("rowTitle"))->property("text").toString(), title);

    // The second pass shows that closing left the row able to open its sheet again, and that it
    // gets a new screen.
    for (int opening = 0; opening < 2; ++opening) {
        QVERIFY(ScreenHarness::click(row));
        QPointer<QQuickWindow> sheetWindow = harness.sheetWindow(sheet);
        QVERIFY(sheetWindow);
        QTRY_VERIFY(sheetWindow->isExposed());
        QCOMPARE(raisedFlags(menu, menuFlags), QStringList{flag});
        QCOMPARE(sheetWindow->minimumSize(), minimumSize);
        QCOMPARE(ScreenHarness::sizeOf(sheetWindow), minimumSize);
        QCOMPARE(sheetWindow->transientParent(), m_toolsSheet);

        QQuickItem* opened = ScreenHarness::itemIn(sheetWindow, screen);
        QVERIFY(opened);
        QVERIFY2(!opened->property(seenStamp).isValid(), "each opening builds a new screen");
        // The screen declares no such property, so Qt adds it to this one object. A screen built
        // later lacks it and reads back an invalid value.
        opened->setProperty(seenStamp, opening);

        // The screen's own "Done" (or "Close") closes its sheet, not the menu's.
        QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(sheetWindow, closeButton)));
        // Waiting for the window to go keeps the next pass from finding the old one by the same
        // name.
        QTRY_VERIFY(!sheetWindow);
        QCOMPARE(raisedFlags(menu, menuFlags), QStringList());
        QVERIFY(m_toolsSheet->isVisible());
    }
}

// Leaves traces in the menu before closing it, then checks that the reopened menu shows none of
// them.
void TestToolsView::doneClosesTheMenuAndTheNextOpeningStartsAfresh()
{
    ScreenHarness harness;
    QObject* menu = openMenu(harness);
    QVERIFY(menu);
    menu->setProperty(seenStamp, true);
    QCOMPARE(m_toolsSheet->title(), QStringLiteral("Tools & Features — VendrakeTessaly"));

    // Leave the menu with an entry opened and closed again and a row held down.
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_toolsSheet, QStringLiteral("showingSystemToolsRow"))));
    QPointer<QQuickWindow> systemTools = harness.sheetWindow(QStringLiteral("systemToolsSheet"));
    // The pointer is tested inside the awaited condition, so a window that is missing fails the
    // test instead of crashing it.
    QTRY_VERIFY(systemTools && systemTools->isExposed());
    systemTools->close();
    QTRY_VERIFY(!menu->property("showingSystemTools").toBool());
    QQuickItem* held = ScreenHarness::itemIn(m_toolsSheet, QStringLiteral("showingHelpSheetRow"));
    // Set directly, without a mouse event, so nothing will release the row. A menu that was kept
    // alive would still show it pressed at the next opening.
    held->setProperty("isPressed", true);

    QQuickItem* done = ScreenHarness::itemIn(m_toolsSheet, QStringLiteral("doneButton"));
    QVERIFY(done);
    QCOMPARE(done->property("text").toString(), QStringLiteral("Done"));
    QVERIFY(ScreenHarness::click(done));
    // From here on, the menu and the row held above are gone with their window, and their raw
    // pointers must not be used.
    QTRY_VERIFY(!m_toolsSheet);
    QCOMPARE(harness.root()->property("showingToolsSheet").toBool(), false);

    harness.root()->setProperty("showingToolsSheet", true);
    m_toolsSheet = harness.sheetWindow(QStringLiteral("toolsSheet"));
    QVERIFY(m_toolsSheet);
    QTRY_VERIFY(m_toolsSheet->isExposed());
    QObject* reopened = ScreenHarness::itemIn(m_toolsSheet, QStringLiteral("toolsView"));
    QVERIFY(reopened);
    QVERIFY2(!reopened->property(seenStamp).isValid(), "the next opening builds a new menu");
    QCOMPARE(raisedFlags(reopened, menuFlags), QStringList());
    for (const char* flag : menuFlags) {
        QQuickItem* row = ScreenHarness::itemIn(m_toolsSheet, QString::fromLatin1(flag) + QStringLiteral("Row"));
        QVERIFY(row);
        QCOMPARE(row->property("isPressed").toBool(), false);
        // A pressed row is drawn at 0.98, so a scale of exactly 1.0 shows that no part of the
        // pressed look is left.
        QCOMPARE(row->scale(), 1.0);
    }
}

void TestToolsView::holdingARowShowsItPressedUntilRelease()
{
    ScreenHarness harness;
    QObject* menu = openMenu(harness);
    QVERIFY(menu);
    QQuickItem* row = ScreenHarness::itemIn(m_toolsSheet, QStringLiteral("showingDownloadsMonitorRow"));
    QVERIFY(row);
    const QPoint centre = centreOf(row);

    QTest::mousePress(m_toolsSheet, Qt::LeftButton, Qt::NoModifier, centre);
    // The row looks pressed only after its hold timer has run out, so the change is awaited.
    QTRY_COMPARE(row->property("isPressed").toBool(), true);
    QTRY_COMPARE(row->scale(), 0.98);
    // Nothing marks "still held" but time passing: a short wait stands for the user keeping
    // the button down.
    QTest::qWait(150);
    QCOMPARE(row->property("isPressed").toBool(), true);
    QCOMPARE(raisedFlags(menu, menuFlags), QStringList()); // holding runs nothing

    QTest::mouseRelease(m_toolsSheet, Qt::LeftButton, Qt::NoModifier, centre);
    // The flag must drop during the release itself and is checked at once, while the scale may
    // take time to return to 1.0 and is awaited.
    QCOMPARE(row->property("isPressed").toBool(), false);
    QTRY_COMPARE(row->scale(), 1.0);
    // Letting go over the row activates it like any click.
    QCOMPARE(raisedFlags(menu, menuFlags), QStringList{QStringLiteral("showingDownloadsMonitor")});
}

void TestToolsView::aShortClickOrAStrayedHoldNeverLooksPressed()
{
    ScreenHarness harness;
    QObject* menu = openMenu(harness);
    QVERIFY(menu);
    QQuickItem* row = ScreenHarness::itemIn(m_toolsSheet, QStringLiteral("showingScheduledScanRow"));
    QVERIFY(row);
    // The signal belongs to a property declared in QML and has no C++ member to point to, so it is
    // named as text.
    QSignalSpy pressedChanges(row, SIGNAL(isPressedChanged()));
    const QPoint centre = centreOf(row);

    QObject* holdTimer = holdTimerOf(row);
    QVERIFY(holdTimer);
    QTest::mouseClick(m_toolsSheet, Qt::LeftButton, Qt::NoModifier, centre);
    QVERIFY(!holdTimer->property("running").toBool());
    // Counting changes also catches a brief flicker, which reading isPressed after the click would
    // miss.
    QCOMPARE(pressedChanges.count(), 0);
    QCOMPARE(raisedFlags(menu, menuFlags), QStringList{QStringLiteral("showingScheduledScan")});
    // Closes the sheet that the click opened, which would otherwise stay over the menu during the
    // next press.
    menu->setProperty("showingScheduledScan", false);

    // Moving more than 10 points away ends the pressed look, even while still held down.
    QTest::mousePress(m_toolsSheet, Qt::LeftButton, Qt::NoModifier, centre);
    QTRY_COMPARE(row->property("isPressed").toBool(), true);
    // 12 points to the side is just past the limit of 10, and the button is still down.
    QTest::mouseMove(m_toolsSheet, centre + QPoint(12, 0));
    QCOMPARE(row->property("isPressed").toBool(), false);
    QTRY_COMPARE(row->scale(), 1.0);
    QVERIFY(!holdTimer->property("running").toBool());
    QCOMPARE(row->property("isPressed").toBool(), false);
    QTest::mouseRelease(m_toolsSheet, Qt::LeftButton, Qt::NoModifier, centre + QPoint(12, 0));
    // Lowered whether or not the release raised it, so the last part starts with the sheet closed.
    menu->setProperty("showingScheduledScan", false);

    // Straying before the hold is long enough never shows it at all.
    pressedChanges.clear();
    // The hold before this changed isPressed twice, on and off, so the count had to be cleared
    // first. Press and move are sent back to back, which leaves the timer no chance to fire before
    // the pointer is 11 points away.
    sendMouse(m_toolsSheet, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    sendMouse(m_toolsSheet, QEvent::MouseMove, centre + QPoint(0, 11), Qt::LeftButton);
    QVERIFY(!holdTimer->property("running").toBool());
    QVERIFY(runQueuedBlocks());
    sendMouse(m_toolsSheet, QEvent::MouseButtonRelease, centre + QPoint(0, 11), Qt::NoButton);
    QCOMPARE(pressedChanges.count(), 0);
}

VENDRAKE_TEST_MAIN_GUI(TestToolsView)
#include "tst_toolsview.moc"
