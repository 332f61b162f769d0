// The VPN screen offscreen, its manager on a clock the test moves and its consent in the real
// settings file: what each connection state shows, the consent alert's Accept and Decline, the
// server rows and the switches that drive nothing.
#include "ManualTimeSource.h"
#include "ScreenHarness.h"

#include "platform/Console.h"
#include "platform/SettingsStore.h"
#include "components/AppPalette.h"
#include "vpn/model/VPNViewModel.h"

#include <QFile>
#include <QSettings>
#include <QtTest>

namespace {

// The keys come from the view model's own constants, so the tests follow it if a key is renamed.
// The two console lines below are compared whole, so any change of wording or emoji in the output
// breaks them.
const QString consentGiven = QString::fromLatin1(VPNViewModel::consentGivenKey);
const QString consentDate = QString::fromLatin1(VPNViewModel::consentDateKey);
const QString askingLine = QStringLiteral("🔔 Showing consent dialog - no consent given yet");
const QString alreadyGivenLine = QStringLiteral("✅ Consent already given, connecting...");

// What the settings file holds, read afresh from the disk.
QVariant storedValue(const QString& key)
{
    // A missing key gives an invalid QVariant, which converts to false or an empty string, so a
    // check on a value that was not stored fails in an ordinary way.
    return QSettings(SettingsStore::filePath(), QSettings::IniFormat).value(key);
}

// The width of a rectangle's outline.
double outlineWidth(const ScreenHarness& harness, const QString& name)
{
    // The outline is a grouped property, itself an object with a width. Without one the result is
    // -1, which cannot be mistaken for the width 0.0 expected of an unselected server row.
    const QObject* border = harness.property(name, "border").value<QObject*>();
    return border ? border->property("width").toDouble() : -1;
}

// The whole file as bytes, for comparison before and after a test. A file that cannot be opened
// counts as empty, so one that is absent both times compares equal.
QByteArray settingsFile()
{
    QFile file(SettingsStore::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestVPNView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void eachStateShowsItsTextColourAndControls_data();
    void eachStateShowsItsTextColourAndControls();
    void firstPressAsksAndDeclineStoresNothing();
    void acceptStoresTheConsentAndConnects();
    void consentGivenEarlierConnectsAtOnce();
    void pickingAServerWhileConnectedMovesTheBadge();
    void switchesChangeOnlyThemselves();
    void closingTheSheetEndsTheConnection();

private:
    // Loads a new VPN screen on the test's clock; its root.
    QQuickItem* open(ScreenHarness& harness);
    VPNViewModel* viewModel(ScreenHarness& harness) const;
    QObject* consentAlert(ScreenHarness& harness) const;
    static bool clickAlertButton(QObject* alert, int index);

    // One clock serves all tests and data rows and is not set back between them, so times are
    // compared with now() or as differences. As a member it outlives the harness that each test
    // creates locally.
    ManualTimeSource m_time;
};

// Runs before each test and each data row, because several tests leave a consent in the settings
// file. A test that needs one has to store it itself.
void TestVPNView::init()
{
    SettingsStore::remove(consentGiven);
    SettingsStore::remove(consentDate);
}

QQuickItem* TestVPNView::open(ScreenHarness& harness)
{
    // The clock is handed over before loading, so that whatever the screen builds while it loads
    // already finds it.
    harness.services().provide<TimeSource>(m_time);
    return harness.load(QStringLiteral("vpn/VPNView.qml"), {}, QSize(500, 1500));
}

VPNViewModel* TestVPNView::viewModel(ScreenHarness& harness) const
{
    return qobject_cast<VPNViewModel*>(harness.root()->property("viewModel").value<QObject*>());
}

QObject* TestVPNView::consentAlert(ScreenHarness& harness) const
{
    // The search follows object ownership and not the visual tree, so the alert is found even when
    // it has never been shown. That lets tests ask for its visibility without opening it first.
    return harness.root()->findChild<QObject*>(QStringLiteral("consentAlert"));
}

// The buttons are looked up below the alert's own content item. Index 0 is Accept and 1 is
// Decline; the result is false if there is no content or the click fails.
bool TestVPNView::clickAlertButton(QObject* alert, int index)
{
    auto* content = alert->property("contentItem").value<QQuickItem*>();
    return content && ScreenHarness::click(ScreenHarness::itemIn(content, QStringLiteral("alertButton%1").arg(index)));
}

void TestVPNView::eachStateShowsItsTextColourAndControls_data()
{
    // Steps add up: 0 only opens the screen, 1 presses the button, 2 also waits until connected, 3
    // also presses again. A row for a later state therefore passes through the earlier ones.
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("ringImage");
    QTest::addColumn<double>("outlineOpacity");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("buttonEnabled");
    QTest::addColumn<QString>("progress"); // empty: hidden
    QTest::addColumn<bool>("connectedParts"); // "Connected to", address, statistics, badge
    QTest::addColumn<QString>("rowMark");

    QTest::newRow("disconnected") << 0 << "Disconnected" << AppPalette::dangerRed() << "xmark.circle.fill" << 0.5
                                  << "Connect VPN" << true << "" << false << "circle";
    // The two passing states keep the ring image, outline opacity, button text and row mark of the
    // state they leave. Only the status, its colour, the progress row and the disabled button set
    // them apart.
    QTest::newRow("connecting") << 1 << "Connecting..." << AppPalette::warningAmber() << "xmark.circle.fill" << 0.5
                                << "Connect VPN" << false << "Connecting..." << false << "circle";
    QTest::newRow("connected") << 2 << "Connected" << AppPalette::successGreen() << "checkmark.circle.fill" << 1.0
                               << "Disconnect VPN" << true << "" << true << "checkmark.circle.fill";
    QTest::newRow("disconnecting") << 3 << "Disconnecting..." << QColor(Qt::gray) << "checkmark.circle.fill" << 1.0
                                   << "Disconnect VPN" << false << "Disconnecting..." << true << "checkmark.circle.fill";
}

void TestVPNView::eachStateShowsItsTextColourAndControls()
{
    QFETCH(int, steps);
    QFETCH(QString, status);
    QFETCH(QColor, colour);
    QFETCH(QString, ringImage);
    QFETCH(double, outlineOpacity);
    QFETCH(QString, button);
    QFETCH(bool, buttonEnabled);
    QFETCH(QString, progress);
    QFETCH(bool, connectedParts);
    QFETCH(QString, rowMark);

    // With the consent already stored, the press below connects without an alert in the way.
    SettingsStore::setValue(consentGiven, true);
    ScreenHarness harness;
    QVERIFY(open(harness));
    if (steps >= 1) {
        QVERIFY(harness.click(QStringLiteral("connectButton")));
        // Advancing by zero brings the screen to Connecting and holds it there, since the
        // connection needs 2000 ms more. The disconnecting step below uses the same means to stop
        // halfway.
        m_time.advance(0);
    }
    if (steps >= 2) {
        m_time.advance(3000); // connected, with a second of figures
    }
    if (steps >= 3) {
        // Pressed while connected: disconnects, whatever the consent says now.
        SettingsStore::remove(consentGiven);
        QVERIFY(harness.click(QStringLiteral("connectButton")));
        m_time.advance(0);
        QVERIFY(!consentAlert(harness)->property("visible").toBool());
    }

    QCOMPARE(harness.text(QStringLiteral("statusText")), status);
    // As drawn: 8 bits a channel.
    QCOMPARE(harness.property(QStringLiteral("statusText"), "color").value<QColor>().rgba(), colour.rgba());
    QCOMPARE(harness.property(QStringLiteral("statusRingImage"), "name").toString(), ringImage);
    QCOMPARE(harness.property(QStringLiteral("statusRingOutline"), "statusOpacity").toDouble(), outlineOpacity);
    QCOMPARE(harness.text(QStringLiteral("connectButtonText")), button);
    QCOMPARE(harness.property(QStringLiteral("connectButton"), "enabled").toBool(), buttonEnabled);
    QCOMPARE(harness.property(QStringLiteral("progressRow"), "visible").toBool(), !progress.isEmpty());
    if (!progress.isEmpty())
        QCOMPARE(harness.text(QStringLiteral("progressText")), progress);

    QCOMPARE(harness.property(QStringLiteral("connectedToText"), "visible").toBool(), connectedParts);
    QCOMPARE(harness.property(QStringLiteral("ipAddressRow"), "visible").toBool(), connectedParts);
    QCOMPARE(harness.property(QStringLiteral("statsView"), "visible").toBool(), connectedParts);
    // Badge and ping take turns in the connected server's row: one is visible exactly when the
    // other is not. Row 1 is checked as a contrast and keeps its plain mark and its ping in every
    // state.
    QCOMPARE(harness.property(QStringLiteral("serverRow0ActiveBadge"), "visible").toBool(), connectedParts);
    QCOMPARE(harness.property(QStringLiteral("serverRow0Ping"), "visible").toBool(), !connectedParts);
    QCOMPARE(harness.property(QStringLiteral("serverRow0Mark"), "name").toString(), rowMark);
    QCOMPARE(harness.property(QStringLiteral("serverRow1Mark"), "name").toString(), QStringLiteral("circle"));
    QCOMPARE(harness.text(QStringLiteral("serverRow1Ping")), QStringLiteral("52 ms"));
    if (connectedParts) {
        QCOMPARE(harness.text(QStringLiteral("connectedToText")), QStringLiteral("Connected to GCP - WireGuard Tunnel (New York)"));
        QCOMPARE(harness.text(QStringLiteral("ipAddressText")), QStringLiteral("10.0.1.42"));
        // The duration covers the whole 3000 ms since the press, time spent connecting included.
        // The disconnecting row expects the same figure because its second press adds no time.
        QCOMPARE(harness.text(QStringLiteral("durationBoxValue")), QStringLiteral("00:00:03"));
        // Only the units of these two figures are checked; their numbers are left open.
        QVERIFY(harness.text(QStringLiteral("downloadedBoxValue")).endsWith(QLatin1String(" MB")));
        QVERIFY(harness.text(QStringLiteral("pingBoxValue")).endsWith(QLatin1String(" ms")));
    }
}

void TestVPNView::firstPressAsksAndDeclineStoresNothing()
{
    ScreenHarness harness;
    QVERIFY(open(harness));
    ConsoleCapture console;
    const QByteArray settingsBefore = settingsFile();

    // The second round shows that declining is not remembered: the next press asks again.
    for (int press = 0; press < 2; ++press) {
        QVERIFY(harness.click(QStringLiteral("connectButton")));
        QObject* alert = consentAlert(harness);
        // The alert opens while the test's clock stands still, so this waits on the real event
        // loop instead.
        QTRY_VERIFY(alert->property("opened").toBool());
        QCOMPARE(alert->property("title").toString(), QStringLiteral("VPN Data Collection"));
        const QStringList message = alert->property("message").toString().split(QLatin1Char('\n'));
        // Splitting keeps empty parts, so blank lines count towards the 23.
        QCOMPARE(message.size(), 23);
        QCOMPARE(message.constFirst(), QStringLiteral("To provide VPN services, Vendrake collects:"));
        QCOMPARE(message.at(2), QStringLiteral("• Connection timestamps (when you connect/disconnect)"));
        QCOMPARE(message.constLast(), QStringLiteral("Do you consent to this data collection?"));

        QVERIFY(clickAlertButton(alert, 1)); // Decline
        QTRY_VERIFY(!alert->property("visible").toBool());
        // Longer than the 2000 ms a connection takes, so one started despite the refusal would
        // show as Connected here.
        m_time.advance(5000);
        QCOMPARE(harness.text(QStringLiteral("statusText")), QStringLiteral("Disconnected"));
        // A hidden alert does not prove that the view model has dropped its request, so its flag
        // is read separately.
        QVERIFY(!viewModel(harness)->showConsentAlert());
    }
    QCOMPARE(int(console.lines().count(askingLine)), 2);
    QVERIFY(!SettingsStore::contains(consentGiven));
    QVERIFY(!SettingsStore::contains(consentDate));
    // Comparing the bytes also catches a write under some other key, which the two checks above
    // would miss.
    QCOMPARE(settingsFile(), settingsBefore);
}

void TestVPNView::acceptStoresTheConsentAndConnects()
{
    ScreenHarness harness;
    QVERIFY(open(harness));
    QVERIFY(harness.click(QStringLiteral("connectButton")));
    QObject* alert = consentAlert(harness);
    QTRY_VERIFY(alert->property("opened").toBool());

    // The clock moves only when the test advances it, so the stored date can be expected to equal
    // this moment exactly. The ISO format with milliseconds loses nothing of it on the way through
    // the file.
    const QDateTime accepted = m_time.now();
    QVERIFY(clickAlertButton(alert, 0)); // Accept
    QTRY_VERIFY(!alert->property("visible").toBool());
    QCOMPARE(storedValue(consentGiven).toBool(), true);
    QCOMPARE(QDateTime::fromString(storedValue(consentDate).toString(), Qt::ISODateWithMs), accepted);

    m_time.advance(0);
    QCOMPARE(harness.text(QStringLiteral("statusText")), QStringLiteral("Connecting..."));
    m_time.advance(2000);
    QCOMPARE(harness.text(QStringLiteral("statusText")), QStringLiteral("Connected"));
}

void TestVPNView::consentGivenEarlierConnectsAtOnce()
{
    SettingsStore::setValue(consentGiven, true);
    // The harness is destroyed at the end of each round, so the second opening would reveal a
    // connection that outlived its screen.
    for (int opening = 0; opening < 2; ++opening) {
        ScreenHarness harness;
        QVERIFY(open(harness));
        // Every opening starts from a new manager, disconnected on the first server.
        QCOMPARE(harness.text(QStringLiteral("statusText")), QStringLiteral("Disconnected"));
        QCOMPARE(outlineWidth(harness, QStringLiteral("serverRow0Background")), 1.5);
        ConsoleCapture console;

        QVERIFY(harness.click(QStringLiteral("connectButton")));
        // The capture begins after loading, so the first line belongs to the press. With no
        // output, value(0) gives an empty string and the comparison fails.
        QCOMPARE(console.lines().value(0), alreadyGivenLine);
        // A single advance runs through Connecting to Connected; other tests advance by zero first
        // only to look at the state in between.
        m_time.advance(2000);
        QCOMPARE(harness.text(QStringLiteral("statusText")), QStringLiteral("Connected"));
        QVERIFY(!consentAlert(harness)->property("visible").toBool());
    }
}

void TestVPNView::pickingAServerWhileConnectedMovesTheBadge()
{
    SettingsStore::setValue(consentGiven, true);
    ScreenHarness harness;
    QVERIFY(open(harness));
    QVERIFY(harness.click(QStringLiteral("connectButton")));
    m_time.advance(2000);
    // Started only once connected, so the lines printed while connecting do not count against the
    // emptiness check at the end.
    ConsoleCapture console;

    QVERIFY(harness.click(QStringLiteral("serverRow1")));
    m_time.advance(0);
    QCOMPARE(harness.text(QStringLiteral("statusText")), QStringLiteral("Connected"));
    QCOMPARE(harness.text(QStringLiteral("connectedToText")), QStringLiteral("Connected to EU - London (WireGuard)"));
    QVERIFY(harness.property(QStringLiteral("serverRow1ActiveBadge"), "visible").toBool());
    QVERIFY(!harness.property(QStringLiteral("serverRow0ActiveBadge"), "visible").toBool());
    QCOMPARE(harness.text(QStringLiteral("serverRow0Ping")), QStringLiteral("12 ms"));
    QCOMPARE(harness.property(QStringLiteral("serverRow0Mark"), "name").toString(), QStringLiteral("circle"));
    QCOMPARE(outlineWidth(harness, QStringLiteral("serverRow0Background")), 0.0);
    // No reconnection: not a line of the manager's.
    QVERIFY(console.lines().isEmpty());
}

void TestVPNView::switchesChangeOnlyThemselves()
{
    const char* const switches[] = {"killSwitchToggleSwitch", "autoConnectToggleSwitch", "adBlockingToggleSwitch"};
    const QByteArray settingsBefore = settingsFile();
    {
        ScreenHarness harness;
        QVERIFY(open(harness));
        QVERIFY(harness.click(QStringLiteral("autoConnectToggleSwitch")));
        QCOMPARE(harness.property(QStringLiteral("autoConnectToggleSwitch"), "checked").toBool(), true);
        QCOMPARE(harness.property(QStringLiteral("killSwitchToggleSwitch"), "checked").toBool(), false);
        QCOMPARE(harness.property(QStringLiteral("adBlockingToggleSwitch"), "checked").toBool(), false);
        // Time enough for a connection, had the auto-connect switch started one.
        m_time.advance(5000);
        QCOMPARE(harness.text(QStringLiteral("statusText")), QStringLiteral("Disconnected"));
    }
    QCOMPARE(settingsFile(), settingsBefore);

    ScreenHarness harness;
    QVERIFY(open(harness));
    for (const char* name : switches)
        QCOMPARE(harness.property(QString::fromLatin1(name), "checked").toBool(), false);
}

void TestVPNView::closingTheSheetEndsTheConnection()
{
    SettingsStore::setValue(consentGiven, true);
    ScreenHarness harness;
    harness.services().provide<TimeSource>(m_time);
    // A small presenter stands around the screen because the test needs a sheet it can open and
    // close. The alias lets it set the sheet's presented property from C++.
    QQuickItem* presenter = harness.loadInline(R"(
        import QtQuick
        import VendrakeTessaly.components
        import VendrakeTessaly.vpn
        Item {
            property alias showingVPNSheet: vpnSheet.presented
            Sheet {
                id: vpnSheet
                objectName: "vpnSheet"
                minimumWidth: 500
                minimumHeight: 700
                content: Component { VPNView {} }
            }
        }
    )");
    QVERIFY(presenter);
    presenter->setProperty("showingVPNSheet", true);
    QPointer<QQuickWindow> sheet = harness.sheetWindow(QStringLiteral("vpnSheet"));
    QVERIFY(sheet);
    QTRY_VERIFY(sheet->isExposed());
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(sheet, QStringLiteral("connectButton"))));
    m_time.advance(3000);
    QObject* screen = sheet->property("screenItem").value<QObject*>();
    // A QPointer turns null when its object is deleted, which is how the wait below sees the
    // manager's end.
    QPointer<QObject> manager = screen->property("viewModel").value<QObject*>()->property("manager").value<QObject*>();
    QVERIFY(manager);
    // Two timers are running while connected, so the count of zero after closing means that they
    // were really stopped.
    QCOMPARE(m_time.pendingTimers(), 2);

    ConsoleCapture console;
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(sheet, QStringLiteral("doneButton"))));
    QTRY_VERIFY(!manager);
    QCOMPARE(m_time.pendingTimers(), 0);
    // A further minute gives any leftover work the chance to run and print before the console is
    // checked.
    m_time.advance(60000);
    // Silently: no disconnection steps.
    QVERIFY(console.lines().isEmpty());
}

VENDRAKE_TEST_MAIN_GUI(TestVPNView)
#include "tst_vpnview.moc"
