// The wireless tools hub offscreen: its eight rows in order, each opening its tool in a sheet of
// its own (at least 500 x 600, a new screen at every opening), the tool header's alignment, and
// the pulsing ring that exists only while it is active.
#include "ManualTimeSource.h"
#include "ScreenHarness.h"
#include "WirelessFixtures.h"

#include "platform/AppConfig.h"
#include "tools/wireless/model/WirelessSources.h"

#include "platform/WifiInterface.h"
#include "components/AppPalette.h"

#include <QPointer>
#include <QQuickWindow>
#include <QtTest>

namespace {

// The order matters: rowsInOrder pairs entry i with the i-th expected row. Each entry is the hub's
// property name, and with "Row" added it is the row's object name, so "showingDNSChecker" leads to
// "showingDNSCheckerRow".
const char* const hubFlags[] = {
    "showingWiFiNetworks", "showingWiFiSecurity", "showingSignalStrength", "showingSpeedTest",
    "showingBluetoothDevices", "showingDNSChecker", "showingRouterInfo", "showingConnectionQuality",
};

// Name of a dynamic property that the test puts on a tool's screen, so that a screen kept from an
// earlier opening can be told from a new one.
const char* const seenStamp = "seenByTest";

// What the Wi-Fi tools behind the rows ask for. They find no Wi-Fi: nobody runs NetworkManager
// on the test's own system bus. Made before the harness, so that it outlives the screens.
struct NoWifi {
    // Called before load(), so that the services are in place while the screens are being built.
    void provideTo(ScreenHarness& harness)
    {
        harness.services().provide(radio);
        harness.services().provide<TimeSource>(time);
    }
    std::shared_ptr<WifiInterface> radio = makeNetworkManagerWifi();
    // No test here advances this clock, so it stands still for the tools that are given it.
    ManualTimeSource time;
};

// Reads an item's text by object name. An item without a text property gives an empty string.
QString textIn(QObject* scope, const QString& objectName)
{
    QQuickItem* item = ScreenHarness::itemIn(scope, objectName);
    // A missing item turns into "<missing rowTitle>", so the comparison fails with the name in its
    // message instead of dereferencing null.
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(objectName);
}

} // namespace

class TestWirelessScansView : public QObject {
    Q_OBJECT

private slots:
    // This test opens no tool, so it loads the hub without providing any services.
    void rowsInOrder();
    void eachRowOpensItsToolInASheet_data();
    void eachRowOpensItsToolInASheet();
    void hubHeaderCentresAndToolHeaderLeads();
    void pulseRingOnlyWhileActive();
};

void TestWirelessScansView::rowsInOrder()
{
    ScreenHarness harness;
    QQuickItem* hub = harness.load(QStringLiteral("tools/wireless/WirelessScansView.qml"), {}, QSize(500, 700));
    QVERIFY(hub);
    QCOMPARE(hub->property("navigationTitle").toString(), u"Wireless Scans"_qs);
    // No flag is up after loading, so no sheet opens by itself.
    QCOMPARE(raisedFlags(hub, hubFlags), QStringList());

    // Title, description, icon and colour, in the order of hubFlags. The loop below runs to the
    // size of this list and indexes hubFlags with the same i, so a row added here needs its flag
    // there too.
    const QList<std::tuple<QString, QString, QString, QColor>> rows{
        {u"WiFi Networks"_qs, u"Scan available networks"_qs, u"wifi"_qs, AppPalette::accentBlue()},
        {u"WiFi Security"_qs, u"Analyze WiFi security"_qs, u"lock.shield.fill"_qs, AppPalette::successGreen()},
        {u"Signal Strength"_qs, u"Monitor signal level"_qs, u"wifi"_qs, AppPalette::accentCyan()},
        {u"Speed Test"_qs, u"Test connection speed"_qs, u"gauge.with.dots.needle.bottom.50percent"_qs, AppPalette::warningAmber()},
        {u"Bluetooth Devices"_qs, u"Nearby BLE devices"_qs, u"dot.radiowaves.left.and.right"_qs, AppPalette::accentPurple()},
        {u"DNS Checker"_qs, u"Check DNS servers"_qs, u"externaldrive.connected.to.line.below"_qs, AppPalette::successGreen()},
        {u"Router Info"_qs, u"Gateway information"_qs, u"wifi.router.fill"_qs, AppPalette::dangerRed()},
        {u"Connection Quality"_qs, u"Network quality analysis"_qs, u"chart.line.uptrend.xyaxis"_qs, AppPalette::accentBlue()},
    };
    QVERIFY(ScreenHarness::laidOut(hub));
    // Below zero, so that a first row at the very top of the scene still passes the strict
    // comparison.
    qreal lastY = -1;
    for (int i = 0; i < rows.size(); ++i) {
        const auto& [title, description, icon, colour] = rows[i];
        QQuickItem* row = harness.item(QString::fromLatin1(hubFlags[i]) + u"Row"_qs);
        QVERIFY2(row, hubFlags[i]);
        QCOMPARE(textIn(row, u"rowTitle"_qs), title);
        QCOMPARE(textIn(row, u"rowDescription"_qs), description);
        QCOMPARE(row->property("iconName").toString(), icon);
        QCOMPARE(row->property("iconColor").value<QColor>(), colour);
        // Scene coordinates make rows comparable whatever their parents are. Each row must lie
        // strictly below the one before, which checks the order on screen and not just the order
        // of creation.
        const qreal y = row->mapToScene(QPointF()).y();
        QVERIFY(y > lastY);
        lastY = y;
    }
}

// The subtitle is the tool header's own text and may differ from the row's description: the
// networks row says "Scan available networks", its tool "Available networks".
void TestWirelessScansView::eachRowOpensItsToolInASheet_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");

    QTest::newRow("networks") << "showingWiFiNetworks" << "wifiNetworksSheet" << "WiFi Networks" << "Available networks";
    QTest::newRow("security") << "showingWiFiSecurity" << "wifiSecuritySheet" << "WiFi Security" << "Analyze security";
    QTest::newRow("signal") << "showingSignalStrength" << "signalStrengthSheet" << "Signal Strength" << "Monitor signal level";
    QTest::newRow("speed") << "showingSpeedTest" << "speedTestSheet" << "Speed Test" << "Test connection speed";
    QTest::newRow("bluetooth") << "showingBluetoothDevices" << "bluetoothDevicesSheet" << "Bluetooth Devices" << "Nearby BLE devices";
    QTest::newRow("DNS") << "showingDNSChecker" << "dnsCheckerSheet" << "DNS Checker" << "Analyze DNS Configuration";
    QTest::newRow("router") << "showingRouterInfo" << "routerInfoSheet" << "Router Info" << "Gateway Configuration";
    QTest::newRow("quality") << "showingConnectionQuality" << "connectionQualitySheet" << "Connection Quality"
                             << "Network Stability Analysis";
}

void TestWirelessScansView::eachRowOpensItsToolInASheet()
{
    QFETCH(QString, flag);
    QFETCH(QString, sheet);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    NoWifi wifi;
    ScreenHarness harness;
    wifi.provideTo(harness);
    // The tools measure as they open: against nothing that answers, with a radio and a
    // resolver of the test's own.
    AppConfig config;
    // A loopback address, so these requests stay on the machine.
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:9/"));
    config.speedTestLatencyURL = config.speedTestUploadURL = nowhere;
    config.connectionQualityTargets = {nowhere};
    config.dnsTestNames = {QStringLiteral("nowhere.test")};
    WirelessSources sources;
    // Factories rather than instances: each call makes a new object and hands its ownership to the
    // caller.
    sources.makeCentral = [] { return std::make_unique<FixtureCentral>(); };
    // The table of answers is empty, so no name has a scripted reply.
    sources.makeResolver = [] { return std::make_unique<ScriptedResolver>(QHash<QString, ScriptedResolver::Answer>()); };
    harness.services().provide<const AppConfig>(config);
    harness.services().provide<const WirelessSources>(sources);
    QQuickItem* hub = harness.load(QStringLiteral("tools/wireless/WirelessScansView.qml"), {}, QSize(500, 700));
    QVERIFY(hub);

    // Two passes, because the first can only leave the stamp; it takes a second opening to show
    // that the screen is new.
    for (int opening = 0; opening < 2; ++opening) {
        QVERIFY(harness.click(flag + u"Row"_qs));
        // QPointer becomes null when the window is destroyed, which is how the closing is detected
        // below.
        QPointer<QQuickWindow> window = harness.sheetWindow(sheet);
        QVERIFY(window);
        // Exposure comes through the event loop, so it is waited for rather than checked at once.
        QTRY_VERIFY(window->isExposed());
        // Exactly the clicked row's flag is up, so one click can't open two tools.
        QCOMPARE(raisedFlags(hub, hubFlags), QStringList{flag});
        QCOMPARE(window->minimumSize(), QSize(500, 600));

        QQuickItem* screen = window->property("screenItem").value<QQuickItem*>();
        QVERIFY(screen);
        QCOMPARE(screen->property("navigationTitle").toString(), title);
        QCOMPARE(textIn(screen, u"headerTitle"_qs), title);
        QCOMPARE(textIn(screen, u"headerSubtitle"_qs), subtitle);
        // The check is for presence, not for value: the first pass stores 0, and a reused screen
        // would still fail here because a stored 0 is a valid property.
        QVERIFY2(!screen->property(seenStamp).isValid(), "each opening builds a new screen");
        screen->setProperty(seenStamp, opening);

        QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(window, u"doneButton"_qs)));
        // Closing has to destroy the window, not merely hide it. The deletion may need a turn of
        // the event loop, hence the polling.
        QTRY_VERIFY(!window);
        // Closing the sheet lowers the flag again, so the second pass starts from the same state
        // as the first.
        QCOMPARE(raisedFlags(hub, hubFlags), QStringList());
    }
}

void TestWirelessScansView::hubHeaderCentresAndToolHeaderLeads()
{
    NoWifi wifi;
    ScreenHarness harness;
    wifi.provideTo(harness);
    QQuickItem* hub = harness.load(QStringLiteral("tools/wireless/WirelessScansView.qml"), {}, QSize(500, 700));
    QVERIFY(hub);
    QQuickItem* hubHeader = harness.item(u"hubHeader"_qs);
    // The property is read as an int because QML's text alignments share their values with
    // Qt::Alignment.
    QCOMPARE(ScreenHarness::itemIn(hubHeader, u"headerSubtitle"_qs)->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
    QCOMPARE(textIn(hubHeader, u"headerSubtitle"_qs), u"Network analysis and monitoring"_qs);

    // Setting the property opens the sheet without a click, so the flag alone is enough to show a
    // tool.
    hub->setProperty("showingRouterInfo", true);
    QPointer<QQuickWindow> window = harness.sheetWindow(u"routerInfoSheet"_qs);
    // The null check comes first, so that a missing window ends in a failed wait and not in a
    // crash.
    QTRY_VERIFY(window && window->isExposed());
    QQuickItem* toolHeader = ScreenHarness::itemIn(window, u"toolHeader"_qs);
    QVERIFY(toolHeader);
    // The hub's header and the tool's use the same object names, so the search is limited to the
    // tool's header.
    QCOMPARE(ScreenHarness::itemIn(toolHeader, u"headerSubtitle"_qs)->property("horizontalAlignment").toInt(), int(Qt::AlignLeft));
    QCOMPARE(ScreenHarness::itemIn(toolHeader, u"headerTitle"_qs)->property("color").value<QColor>(), QColor(Qt::white));
}

void TestWirelessScansView::pulseRingOnlyWhileActive()
{
    ScreenHarness harness;
    // The alias puts the effect's isActive on the root object, where the test can set it from C++.
    // The 8 x 8 dot gives the ring its expected size.
    QQuickItem* root = harness.loadInline(R"(
        import QtQuick
        import VendrakeTessaly.tools.wireless
        Item {
            property alias active: pulse.isActive
            Rectangle {
                x: 100; y: 100; width: 8; height: 8; radius: 4; color: "green"
                PulseEffect { id: pulse }
            }
        }
    )");
    QVERIFY(root);
    QQuickItem* ring = harness.item(u"pulseRing"_qs);
    QVERIFY(ring);
    QVERIFY(!ring->isVisible());

    root->setProperty("active", true);
    QVERIFY(ring->isVisible());
    // The ring keeps the dot's width of 8; its growth shows in the scale, not in the width.
    QCOMPARE(ring->width(), 8.0);
    // The animation runs in real time, so the test polls until the ring has clearly grown.
    QTRY_VERIFY(ring->scale() > 1.2);
    QVERIFY(ring->opacity() < 1.0);
    // It starts over: a smaller ring again within the next pulse.
    const qreal grown = ring->scale();
    // Comparing with the scale already reached avoids any assumption about the pulse's peak.
    QTRY_VERIFY_WITH_TIMEOUT(ring->scale() < grown, 3000);

    root->setProperty("active", false);
    // Checked without waiting: switching off hides the ring at once and puts its scale back to 1.
    QVERIFY(!ring->isVisible());
    QCOMPARE(ring->scale(), 1.0);
}

VENDRAKE_TEST_MAIN_GUI(TestWirelessScansView)
#include "tst_wirelessscansview.moc"
