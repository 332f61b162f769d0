// The system tools hub and its tool screens offscreen: each row opens its own tool in a sheet
// and gets it back closed; the battery checker and the RAM monitor show their models' figures
// and stop their timers whichever way their sheet closes; the privacy rows are enabled by their
// action; device information lists its rows a turn after the screen. The machine is fixture
// trees read by the Linux layers, the clock one the test moves.
#include "FixtureTree.h"
#include "ManualTimeSource.h"
#include "ScreenHarness.h"

#include "components/AppPalette.h"
#include "tools/system/screens/SystemToolsQmlTypes.h"

#include <QDir>
#include <QStandardPaths>
#include <QPointer>
#include <QQuickWindow>
#include <QtTest>

namespace {

// The hub as the tools menu presents it.
const QByteArray presenter = R"(
    import QtQuick
    import VendrakeTessaly.components
    import VendrakeTessaly.tools.system
    Item {
        property alias showingSystemTools: hubSheet.presented
        Sheet {
            id: hubSheet
            objectName: "hubSheet"
            minimumWidth: 500
            minimumHeight: 700
            content: Component { SystemToolsView {} }
        }
    }
)";

// Each name is a property of the hub, and with "Row" added the object name of the row that raises
// it. Comparing the raised ones against a single flag also shows that no other tool opened.
const char* const hubFlags[] = {
    "showingPrivacyChecker", "showingDeviceInfo", "showingRAMMonitor", "showingJunkCleaner",
    "showingBatteryChecker", "showingAppScanner", "showingStorageAnalyzer",
};

// The machine the screens read: a sysfs power_supply tree, a proc folder, a root for device
// facts, a /dev and a Pictures folder.
class FixtureMachine : public FixtureTree {
public:
    // The base class has set up the folder by now, and the files are written before the readers
    // over them are created.
    FixtureMachine()
    {
        chargeOnMains();
        // 16 GB in total with 4 GB available, so 12 GB or 75 % in use: the figures the RAM screen
        // is checked against.
        write(QStringLiteral("proc/meminfo"), "MemTotal: 16777216 kB\nMemAvailable: 4194304 kB\n");
        write(QStringLiteral("root/proc/sys/kernel/hostname"), "studio-7");
        // The folder exists but is empty, which gives a machine without a camera until a test adds
        // dev/video0.
        QDir().mkpath(path(QStringLiteral("dev")));
        power = PowerSources::createSystem(path(QStringLiteral("power")));
        host = HostStatistics::createSystem(path(QStringLiteral("proc")));
        device = DeviceInfo::createSystem(path(QStringLiteral("root")));
        permissions = Permissions::createSystem(path(QStringLiteral("dev")), path(QStringLiteral("Pictures")));
    }


    // A laptop battery at 49 % on mains; each test that changes it puts it back.
    void chargeOnMains() const
    {
        write(QStringLiteral("power/AC/type"), "Mains");
        write(QStringLiteral("power/AC/online"), "1");
        write(QStringLiteral("power/BAT0/type"), "Battery");
        write(QStringLiteral("power/BAT0/status"), "Charging");
        // 4,999,000 of 10,000,000 is 49.99 %, which the screen must show as 49 % and not round to
        // 50 %.
        write(QStringLiteral("power/BAT0/energy_now"), "4999000");
        write(QStringLiteral("power/BAT0/energy_full"), "10000000");
        write(QStringLiteral("power/BAT0/cycle_count"), "812");
    }

    // Hands over references and keeps ownership, so the machine and the clock have to outlive the
    // harness. They are members of the test class and each harness is local to one test.
    void provideTo(QmlServices& services, TimeSource& time)
    {
        services.provide<PowerSources>(*power);
        services.provide<HostStatistics>(*host);
        services.provide<DeviceInfo>(*device);
        services.provide<Permissions>(*permissions);
        services.provide<TimeSource>(time);
    }

    // The readers are members of the derived class, so they are destroyed before the base class
    // and its folder.
    std::unique_ptr<PowerSources> power;
    std::unique_ptr<HostStatistics> host;
    std::unique_ptr<DeviceInfo> device;
    std::unique_ptr<Permissions> permissions;
};

// A missing item yields a text that names it, so a failed comparison says which one was not found.
// The scope matters where several rows hold items of the same name.
QString textIn(QObject* scope, const QString& name)
{
    QQuickItem* item = ScreenHarness::itemIn(scope, name);
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
}

} // namespace

class TestSystemToolsViews : public QObject {
    Q_OBJECT

private slots:
    void eachRowOpensItsToolInItsOwnSheet_data();
    void eachRowOpensItsToolInItsOwnSheet();
    void batteryScreenShowsTheReadingAndDoneStopsTheTimer();
    void batteryScreenWithoutBatteryOrWithoutInformation();
    void closingTheBatterySheetAnyWayStopsTheTimer();
    void ramScreenShowsFiguresAndDoneStopsTheTimer();
    void privacyRowsAreEnabledByTheirAction();
    void deviceInfoListsItsRowsWithTheScreen();
    void junkCleanerAsksBeforeCleaning();
    void junkCleanerShowsWhyARowIsRefused();
    void storageScreenShowsRowsThenTotals();
    void appScannerListsEntriesWithTheirCount();

private:
    // Opens the hub in its sheet and a tool from its row; the tool's sheet window.
    QQuickWindow* openTool(ScreenHarness& harness, const QString& flag, const QString& sheet);

    // One machine and one clock serve all the tests, in the order of the slots. A test that
    // changes the machine restores it, and a timer left on the clock would show in a later test's
    // count.
    FixtureMachine m_machine;
    ManualTimeSource m_time;
    // Set by openTool and owned by the scene of that test's harness, so it is good only within the
    // test that called openTool.
    QObject* m_hub = nullptr;
};

// Each step that fails returns null, because QVERIFY cannot be used in a function that returns a
// value; the callers check the result instead.
QQuickWindow* TestSystemToolsViews::openTool(ScreenHarness& harness, const QString& flag, const QString& sheet)
{
    // The services go in before the scene is loaded, so they are there when the screens are
    // created.
    m_machine.provideTo(harness.services(), m_time);
    QQuickItem* root = harness.loadInline(presenter);
    if (!root)
        return nullptr;
    root->setProperty("showingSystemTools", true);
    QQuickWindow* hubSheet = harness.sheetWindow(QStringLiteral("hubSheet"));
    // A click needs a window that is on screen, so both the hub's sheet and the tool's are waited
    // for until exposed.
    if (!hubSheet || !QTest::qWaitForWindowExposed(hubSheet))
        return nullptr;
    m_hub = ScreenHarness::itemIn(hubSheet, QStringLiteral("systemToolsView"));
    // The row is found by the flag's name plus "Row", and clicking it, rather than setting the
    // flag, tests the way a user opens the tool.
    if (!ScreenHarness::click(ScreenHarness::itemIn(hubSheet, flag + QStringLiteral("Row"))))
        return nullptr;
    QQuickWindow* window = harness.sheetWindow(sheet);
    if (!window || !QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

void TestSystemToolsViews::eachRowOpensItsToolInItsOwnSheet_data()
{
    // The text columns are filled from plain literals, which QtTest stores as QString, the type
    // declared here.
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("screen");

    QTest::newRow("privacy") << "showingPrivacyChecker" << "Privacy Checker" << AppPalette::successGreen() << "privacyCheckerSheet" << "privacyCheckerView";
    QTest::newRow("device") << "showingDeviceInfo" << "Device Info" << AppPalette::accentBlue() << "deviceInfoSheet" << "deviceInfoView";
    QTest::newRow("ram") << "showingRAMMonitor" << "RAM Monitor" << AppPalette::accentCyan() << "ramMonitorSheet" << "ramMonitorView";
    QTest::newRow("junk") << "showingJunkCleaner" << "Junk File Cleaner" << AppPalette::warningAmber() << "junkCleanerSheet" << "junkCleanerView";
    QTest::newRow("battery") << "showingBatteryChecker" << "Battery Checker" << AppPalette::dangerRed() << "batteryCheckerSheet" << "batteryCheckerView";
    QTest::newRow("apps") << "showingAppScanner" << "App Scanner" << AppPalette::accentPurple() << "appScannerSheet" << "appScannerView";
    QTest::newRow("storage") << "showingStorageAnalyzer" << "Storage Analyzer" << AppPalette::successGreen() << "storageAnalyzerSheet" << "storageAnalyzerView";
}

void TestSystemToolsViews::eachRowOpensItsToolInItsOwnSheet()
{
    QFETCH(QString, flag);
    QFETCH(QString, title);
    QFETCH(QColor, colour);
    QFETCH(QString, sheet);
    QFETCH(QString, screen);

    ScreenHarness harness;
    // The pointer clears itself when the window is destroyed. That is what the later waits for an
    // empty pointer test: the sheet has to go away, not just hide.
    QPointer<QQuickWindow> window = openTool(harness, flag, sheet);
    QVERIFY(window);
    QCOMPARE(raisedFlags(m_hub, hubFlags), QStringList{flag});
    QCOMPARE(window->minimumSize(), QSize(500, 600));
    QQuickItem* row = ScreenHarness::itemIn(m_hub, flag + QStringLiteral("Row"));
    QCOMPARE(textIn(row, QStringLiteral("rowTitle")), title);
    QCOMPARE(row->property("titleColor").value<QColor>().rgba(), QColor(Qt::white).rgba());
    QCOMPARE(row->property("iconColor").value<QColor>().rgba(), colour.rgba());
    QQuickItem* opened = ScreenHarness::itemIn(window, screen);
    QVERIFY(opened);
    QCOMPARE(textIn(window, QStringLiteral("sheetTitle")), title);

    // Its own "Done" closes its own sheet; the hub stays, and the row opens it again.
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(window, QStringLiteral("doneButton"))));
    QTRY_VERIFY(!window);
    // Closing from inside the sheet must also lower the hub's flag; if it stayed raised, the next
    // click on the row would change nothing.
    QCOMPARE(raisedFlags(m_hub, hubFlags), QStringList());
    QVERIFY(ScreenHarness::click(row));
    // The first window no longer exists, so the sheet's new one has to be looked up.
    window = harness.sheetWindow(sheet);
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    QVERIFY(ScreenHarness::itemIn(window, screen) != opened);
}

void TestSystemToolsViews::batteryScreenShowsTheReadingAndDoneStopsTheTimer()
{
    ScreenHarness harness;
    QPointer<QQuickWindow> window = openTool(harness, QStringLiteral("showingBatteryChecker"), QStringLiteral("batteryCheckerSheet"));
    QVERIFY(window);
    QQuickItem* screen = ScreenHarness::itemIn(window, QStringLiteral("batteryCheckerView"));
    // QML hands the view model over as a plain QObject; the cast gives null if the screen holds
    // another type.
    auto* model = qobject_cast<BatteryCheckerQml*>(screen->property("viewModel").value<QObject*>());
    QVERIFY(model);
    QVERIFY(model->isMonitoring());
    // No waiting is needed here: the screen takes its battery reading before it is exposed, unlike
    // the RAM monitor, whose figures come a turn later.
    QCOMPARE(textIn(window, QStringLiteral("batteryLevelText")), QStringLiteral("49%"));
    QCOMPARE(ScreenHarness::itemIn(window, QStringLiteral("batteryLevelText"))->property("color").value<QColor>().rgba(),
             AppPalette::warningAmber().rgba());
    QCOMPARE(textIn(window, QStringLiteral("batteryStateText")), QStringLiteral("Charging"));
    // The bolt stands for charging and the 100 is part of the symbol's name, not the level; at 15
    // % without mains the name is still battery.100.
    QCOMPARE(ScreenHarness::itemIn(window, QStringLiteral("batterySymbol"))->property("name").toString(),
             QStringLiteral("battery.100.bolt"));
    QVERIFY(ScreenHarness::itemIn(window, QStringLiteral("liveMonitoringIndicator"))->isVisible());
    QVERIFY(!ScreenHarness::itemIn(window, QStringLiteral("batteryErrorCard"))->isVisible());
    // The cycle count's status is drawn in white whatever its tone.
    QQuickItem* status = ScreenHarness::itemIn(window, QStringLiteral("batteryInfoStatus"));
    QVERIFY(status);
    QCOMPARE(status->property("color").value<QColor>().rgba(), QColor(Qt::white).rgba());

    // Five seconds later the screen shows the new reading; the refresh button reads at once.
    m_machine.write(QStringLiteral("power/AC/online"), "0");
    m_machine.write(QStringLiteral("power/BAT0/status"), "Discharging");
    m_machine.write(QStringLiteral("power/BAT0/energy_now"), "1500000");
    // Moving the clock runs the due timer within the call, so the new text can be compared
    // straight away.
    m_time.advance(5000);
    QCOMPARE(textIn(window, QStringLiteral("batteryLevelText")), QStringLiteral("15%"));
    QCOMPARE(ScreenHarness::itemIn(window, QStringLiteral("batterySymbol"))->property("name").toString(),
             QStringLiteral("battery.100"));
    // 8,000,000 of 10,000,000 is 80 %. The clock stands still from here to the comparison, so the
    // new figure can come only from the button.
    m_machine.write(QStringLiteral("power/BAT0/energy_now"), "8000000");
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(window, QStringLiteral("toolbarIconButton"))));
    QCOMPARE(textIn(window, QStringLiteral("batteryLevelText")), QStringLiteral("80%"));

    // Watches the model itself: the timer must be gone with the window, while the model's deletion
    // may take another turn and is waited for.
    QPointer<BatteryCheckerQml> watched(model);
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(window, QStringLiteral("doneButton"))));
    QTRY_VERIFY(!window);
    QCOMPARE(m_time.pendingTimers(), 0);
    QTRY_VERIFY(!watched);
    m_machine.chargeOnMains();
}

void TestSystemToolsViews::batteryScreenWithoutBatteryOrWithoutInformation()
{
    // Only the battery goes and the mains entry stays. That is a successful reading of a machine
    // without a battery, so it shows 0 % and "Unknown" but no error.
    m_machine.remove(QStringLiteral("power/BAT0"));
    ScreenHarness harness;
    QPointer<QQuickWindow> window = openTool(harness, QStringLiteral("showingBatteryChecker"), QStringLiteral("batteryCheckerSheet"));
    QVERIFY(window);
    QCOMPARE(textIn(window, QStringLiteral("batteryLevelText")), QStringLiteral("0%"));
    QCOMPARE(textIn(window, QStringLiteral("batteryStateText")), QStringLiteral("Unknown"));
    QCOMPARE(ScreenHarness::itemIn(window, QStringLiteral("batterySymbol"))->property("name").toString(),
             QStringLiteral("battery.100"));
    // The level text is green although it says 0 %, since the 0 stands for no battery and not for
    // an empty one.
    QCOMPARE(ScreenHarness::itemIn(window, QStringLiteral("batteryLevelText"))->property("color").value<QColor>().rgba(),
             AppPalette::successGreen().rgba());
    QVERIFY(!ScreenHarness::itemIn(window, QStringLiteral("batteryInfoList"))->isVisible());
    QVERIFY(!ScreenHarness::itemIn(window, QStringLiteral("batteryErrorCard"))->isVisible());

    // No power-supply information at all: the amber message, until a reading succeeds.
    m_machine.remove(QStringLiteral("power"));
    m_time.advance(5000);
    QVERIFY(ScreenHarness::itemIn(window, QStringLiteral("batteryErrorCard"))->isVisible());
    QCOMPARE(textIn(window, QStringLiteral("batteryErrorText")), QStringLiteral("No battery found (Desktop Mac or external power)"));
    // A mains entry alone, without any battery, is enough for the next reading to succeed and take
    // the card away. It also shows that the timer kept running through the failure.
    m_machine.write(QStringLiteral("power/AC/type"), "Mains");
    m_time.advance(5000);
    QVERIFY(!ScreenHarness::itemIn(window, QStringLiteral("batteryErrorCard"))->isVisible());

    m_machine.chargeOnMains();
}

void TestSystemToolsViews::closingTheBatterySheetAnyWayStopsTheTimer()
{
    ScreenHarness harness;
    QPointer<QQuickWindow> window = openTool(harness, QStringLiteral("showingBatteryChecker"), QStringLiteral("batteryCheckerSheet"));
    QVERIFY(window);
    // One timer in all, the battery screen's own; the hub runs none.
    QCOMPARE(m_time.pendingTimers(), 1);
    // Closes the window directly, without the "Done" button, so the timer's end must not depend on
    // that button's handler.
    window->close();
    QTRY_VERIFY(!window);
    QCOMPARE(m_time.pendingTimers(), 0);
    // Reopening starts a fresh model with a timer of its own.
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_hub, QStringLiteral("showingBatteryCheckerRow"))));
    window = harness.sheetWindow(QStringLiteral("batteryCheckerSheet"));
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    // One and not two: the first model's timer did not survive. This sheet is still open when the
    // test ends, so tearing down the harness must release the timer, or the RAM test that follows
    // could not count 0 on the same clock.
    QCOMPARE(m_time.pendingTimers(), 1);
}

void TestSystemToolsViews::ramScreenShowsFiguresAndDoneStopsTheTimer()
{
    ScreenHarness harness;
    QPointer<QQuickWindow> window = openTool(harness, QStringLiteral("showingRAMMonitor"), QStringLiteral("ramMonitorSheet"));
    QVERIFY(window);
    // The first frame shows zeros, so the percentage is polled for; the other figures come from
    // the same reading and are compared without waiting.
    QTRY_COMPARE(textIn(window, QStringLiteral("usagePercentageText")), QStringLiteral("75%"));
    QCOMPARE(textIn(window, QStringLiteral("memoryPressureText")), QStringLiteral("High"));
    QCOMPARE(ScreenHarness::itemIn(window, QStringLiteral("usagePercentageText"))->property("color").value<QColor>().rgba(),
             AppPalette::warningAmber().rgba());
    // Each of the three rows has its own figureValue, so the search starts from the row and not
    // from the window.
    QCOMPARE(textIn(ScreenHarness::itemIn(window, QStringLiteral("totalRAMRow")), QStringLiteral("figureValue")),
             QStringLiteral("16.00 GB"));
    QCOMPARE(textIn(ScreenHarness::itemIn(window, QStringLiteral("usedRAMRow")), QStringLiteral("figureValue")),
             QStringLiteral("12.00 GB"));
    QCOMPARE(textIn(ScreenHarness::itemIn(window, QStringLiteral("availableRAMRow")), QStringLiteral("figureValue")),
             QStringLiteral("4.00 GB"));
    QVERIFY(ScreenHarness::itemIn(window, QStringLiteral("liveMonitoringIndicator"))->isVisible());

    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(window, QStringLiteral("doneButton"))));
    QTRY_VERIFY(!window);
    QCOMPARE(m_time.pendingTimers(), 0);
}

void TestSystemToolsViews::privacyRowsAreEnabledByTheirAction()
{
    ScreenHarness harness;
    QPointer<QQuickWindow> window = openTool(harness, QStringLiteral("showingPrivacyChecker"), QStringLiteral("privacyCheckerSheet"));
    QVERIFY(window);
    // Not requested (camera) and denied (location, no GeoClue here) are clickable.
    QStringList statuses;
    QList<bool> enabled;
    for (int i = 0; i < 6; ++i) {
        QQuickItem* row = ScreenHarness::itemIn(window, QStringLiteral("privacyRow%1").arg(i));
        // Checked on every pass, because the row is dereferenced just below.
        QVERIFY(row);
        statuses << textIn(row, QStringLiteral("privacyItemStatus"));
        enabled << row->isEnabled();
    }
    // Row 0 is the camera; the empty dev folder makes it "Not Requested".
    QCOMPARE(statuses.value(0), QStringLiteral("⚠️ Not Requested"));
    QCOMPARE(enabled.value(0), true);
    // States the rule and not each status, as the other rows depend on the machine running the
    // test: a row that is already allowed is disabled, and any other can be clicked.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(enabled.value(i), !statuses.value(i).startsWith(QStringLiteral("✅")));

    // Refresh reads the machine again: a camera has appeared.
    m_machine.write(QStringLiteral("dev/video0"), "");
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(window, QStringLiteral("refreshPermissionsButton"))));
    // The row is looked up again after the refresh, so the check holds even if the list was
    // rebuilt.
    QQuickItem* camera = ScreenHarness::itemIn(window, QStringLiteral("privacyRow0"));
    QCOMPARE(textIn(camera, QStringLiteral("privacyItemStatus")), QStringLiteral("✅ Allowed"));
    QVERIFY(!camera->isEnabled());
    // Takes the camera away again, as later tests share this machine.
    QFile::remove(m_machine.path(QStringLiteral("dev/video0")));
}

void TestSystemToolsViews::deviceInfoListsItsRowsWithTheScreen()
{
    ScreenHarness harness;
    QPointer<QQuickWindow> window = openTool(harness, QStringLiteral("showingDeviceInfo"), QStringLiteral("deviceInfoSheet"));
    QVERIFY(window);
    QQuickItem* list = ScreenHarness::itemIn(window, QStringLiteral("deviceDetailsList"));
    QVERIFY(list);
    // This GUI test has an (offscreen) screen: seven rows, the last its resolution.
    QTRY_COMPARE(list->childItems().size(), 8); // seven rows and their repeater
    // Several rows have an item of this name and the search gives the first, so this also fixes
    // the host name as the top row. The value comes from the fixture's root and not from the real
    // machine.
    QCOMPARE(textIn(list, QStringLiteral("deviceInfoItemValue")), QStringLiteral("studio-7"));
}

void TestSystemToolsViews::junkCleanerAsksBeforeCleaning()
{
    QTemporaryDir runtime;
    // The XDG rules ask for a runtime folder that its owner alone can access, so the permissions
    // are set before the variable names it.
    QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString cached = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/junk/page.bin");
    QDir().mkpath(QFileInfo(cached).path());
    QFile file(cached);
    // 500 bytes of junk, closed before the view loads and scans the folder.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(500));
    file.close();

    ScreenHarness harness;
    // Loads the view by itself, without the hub, so this test needs neither the fixture machine
    // nor the clock.
    QVERIFY(harness.load(QStringLiteral("tools/system/JunkCleanerView.qml")));
    QTRY_VERIFY(harness.item(QStringLiteral("junkRow0")));
    // The engine's compiled QML lives in the same cache folder, so the total is ours and more.
    QVERIFY(!harness.text(QStringLiteral("totalJunkSize")).isEmpty());
    // The button is enabled before any row was clicked, so a found category starts out selected.
    QVERIFY(harness.item(QStringLiteral("cleanSelectedButton"))->isEnabled());

    QObject* alert = harness.find(QStringLiteral("cleanConfirmation"));
    QVERIFY(harness.click(QStringLiteral("cleanSelectedButton")));
    QTRY_VERIFY(alert->property("visible").toBool());
    QCOMPARE(alert->property("title").toString(), QStringLiteral("Clean Junk Files?"));
    QCOMPARE(alert->property("message").toString(),
             QStringLiteral("This will permanently delete the selected junk files. This action cannot be undone."));
    QCOMPARE(harness.text(QStringLiteral("alertButton0")), QStringLiteral("Cancel"));
    QCOMPARE(harness.text(QStringLiteral("alertButton1")), QStringLiteral("Clean"));
    // Cancelling comes first, while there is still a file to lose: it must leave the cache as it
    // was.
    QVERIFY(harness.click(QStringLiteral("alertButton0")));
    QTRY_VERIFY(!alert->property("visible").toBool());
    QVERIFY(QFileInfo::exists(cached));

    // Asks a second time, which shows that cancelling did not end the dialog's use or clear the
    // selection.
    QVERIFY(harness.click(QStringLiteral("cleanSelectedButton")));
    QTRY_VERIFY(alert->property("visible").toBool());
    QVERIFY(harness.click(QStringLiteral("alertButton1")));
    // The count is of cleaned rows and not of files. The freed size is left out of the comparison
    // because the engine's own cache files add to it.
    QTRY_VERIFY(harness.text(QStringLiteral("successMessage")).startsWith(QStringLiteral("✅ Cleaned 1 item(s), freed ")));
    QTRY_VERIFY(!harness.item(QStringLiteral("cleaningIndicator"))->isVisible());
    // Cleaning is followed by a new scan. Both indicators have to be gone before the message is
    // checked, as it must still stand after that scan.
    QTRY_VERIFY(!harness.item(QStringLiteral("scanningIndicator"))->isVisible());
    QVERIFY(harness.item(QStringLiteral("successMessage"))->isVisible());
    QVERIFY(!QFileInfo::exists(cached));
    // The contents are deleted but the cache folder itself stays.
    QVERIFY(QFileInfo(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).isDir());
    qunsetenv("XDG_RUNTIME_DIR");
}

// Caches that are the Documents folder: the row says so in place of a size and cannot be picked.
void TestSystemToolsViews::junkCleanerShowsWhyARowIsRefused()
{
    QTemporaryDir runtime;
    QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString documents = testEnvironment().home() + QStringLiteral("/Documents");
    writeTestFile(documents + QStringLiteral("/letter.txt"));
    // Set before the view is loaded, so its scan finds the cache location pointing at Documents.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(documents));
    // Puts the variables back on every way out, including a check that fails and returns early.
    // The guard needs its name: an unnamed one would run at the end of this statement.
    const auto restore = qScopeGuard([] {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(testEnvironment().cacheHome()));
        qunsetenv("XDG_RUNTIME_DIR");
    });

    ScreenHarness harness;
    QVERIFY(harness.load(QStringLiteral("tools/system/JunkCleanerView.qml")));
    QTRY_VERIFY(harness.item(QStringLiteral("junkRow0")));
    QQuickItem* row = harness.item(QStringLiteral("junkRow0"));
    // The detail names the folder and the reason in place of a size, and the mark beside it
    // becomes a warning instead of a selection.
    QCOMPARE(ScreenHarness::itemIn(row, QStringLiteral("junkRowDetail"))->property("text").toString(),
             QStringLiteral("Refused: ") + documents + QStringLiteral(" is your Documents folder"));
    QCOMPARE(ScreenHarness::itemIn(row, QStringLiteral("selectionMark"))->property("name").toString(),
             QStringLiteral("exclamationmark.triangle.fill"));
    QVERIFY(!row->isEnabled());
    // The refused row is not selected, which leaves the button nothing to clean.
    QVERIFY(!harness.item(QStringLiteral("cleanSelectedButton"))->isEnabled());
    QVERIFY(QFileInfo::exists(documents + QStringLiteral("/letter.txt")));
}

void TestSystemToolsViews::storageScreenShowsRowsThenTotals()
{
    ScreenHarness harness;
    QVERIFY(harness.load(QStringLiteral("tools/system/StorageAnalyzerView.qml")));
    // This measures the real home and volume, which can take longer than QtTest's usual five
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(harness.item(QStringLiteral("storageRow0")), 20000);
    // The rows' container and the totals card may have different parents, so their heights are
    // compared in scene coordinates below.
    QQuickItem* rows = harness.item(QStringLiteral("storageRow0"))->parentItem();
    QQuickItem* totals = harness.item(QStringLiteral("totalsCard"));
    QVERIFY(totals->isVisible());
    // Laid out at the next polish, not when the rows appear.
    QTRY_VERIFY(rows->mapToScene({0, 0}).y() < totals->mapToScene({0, 0}).y());
    QVERIFY(!harness.item(QStringLiteral("emptyState"))->isVisible());
    QVERIFY(harness.text(QStringLiteral("usageText")).endsWith(u'%'));
    // The row's tone, read from its role, colours its figure.
    const auto* model = qobject_cast<StorageAnalyzerViewModel*>(harness.root()->property("viewModel").value<QObject*>());
    QVERIFY(model);
    // The first usageText found belongs to the top row, so its colour is compared with the tone of
    // the first category, the largest.
    QCOMPARE(harness.item(QStringLiteral("usageText"))->property("color").value<QColor>().rgba(),
             toneColor(model->storageCategories().first().tone).rgba());
}

void TestSystemToolsViews::appScannerListsEntriesWithTheirCount()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    QDir().mkpath(folder);
    QFile entry(folder + QStringLiteral("/org.example.Notes.desktop"));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    // The entry has no version and no package owns it, which is what produces "Unknown" in its
    // details line.
    entry.write("[Desktop Entry]\nType=Application\nName=Field Notes\nExec=true\n");
    entry.close();

    ScreenHarness harness;
    QVERIFY(harness.load(QStringLiteral("tools/system/AppScannerView.qml")));
    // The card turns visible once the scan is over. The wait is long because the scan also takes
    // in the applications installed on the machine.
    QTRY_VERIFY_WITH_TIMEOUT(harness.item(QStringLiteral("countCard"))->isVisible(), 20000);
    // A lower bound, as the machine may have applications of its own besides this entry.
    QVERIFY(harness.text(QStringLiteral("totalApps")).toInt() >= 1);
    QVERIFY(!harness.item(QStringLiteral("emptyState"))->isVisible());
    QStringList details;
    // Rows are numbered from 0 without gaps, so the first number without an item ends the loop.
    for (int i = 0; QQuickItem* row = harness.item(QStringLiteral("appRow%1").arg(i)); ++i)
        details << textIn(row, QStringLiteral("appDetails"));
    // Searched for anywhere in the list, because the entry's place depends on what else is
    // installed.
    QVERIFY(details.contains(QStringLiteral("vUnknown \u2022 Unknown")));
    QFile::remove(entry.fileName());
}

VENDRAKE_TEST_MAIN_GUI(TestSystemToolsViews)
#include "tst_systemtoolsviews.moc"
