// The Wi-Fi tools' screens offscreen, opened from the hub as the user opens them: the networks
// list, the security score, the router rows and the signal monitor against NetworkManager's
// stand-in on a private system bus, and without NetworkManager. The tables of gauge bars run on
// a radio the test scripts.
#include "ManualTimeSource.h"
#include "NetworkManagerStandIn.h"
#include "ScreenHarness.h"

#include "components/AppPalette.h"
#include "tools/wireless/model/RouterInfoViewModel.h"
#include "tools/wireless/model/SignalStrengthViewModel.h"
#include "tools/wireless/model/WiFiSecurityViewModel.h"

#include <QMutex>
#include <QPointer>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

namespace {

// A radio that finds the networks and reports the link the test gives it.
class ScriptedRadio final : public WifiInterface {
public:
    // The stop token is ignored because the answer is there at once. An empty list is still a
    // finished scan that found nothing, which the screen treats differently from a WifiError.
    std::variant<QList<WifiNetwork>, WifiError> scanForNetworks(std::stop_token) override
    {
        // A reading may come from a thread other than the test's, so the list is copied out under
        // the lock.
        const QMutexLocker lock(&m_mutex);
        return networks;
    }
    std::variant<WifiLink, WifiError> currentLink() override
    {
        const QMutexLocker lock(&m_mutex);
        return link;
    }
    bool vpnActive() override { return false; }
    InterfaceSetup interfaceSetup(const QString&) override { return {}; }

    // Filled before the tool opens, since the lock is private and a test can't hold it around a
    // write. The same goes for the link below.
    QList<WifiNetwork> networks;
    // Holds an error until a test sets a link, so a monitor opened on an untouched radio gets a
    // failed reading.
    std::variant<WifiLink, WifiError> link = WifiError{};

private:
    QMutex m_mutex;
};

const char* const hubPath = "tools/wireless/WirelessScansView.qml";

// The hub with these services, and the tool behind one of its rows opened in its sheet.
class OpenTool {
public:
    // Opens the tool by setting the hub's flag property and then looks for the sheet by name. A
    // constructor can't end the test that calls it, so a failed step just leaves screen null. Each
    // test therefore checks screen before it uses anything else here.
    OpenTool(std::shared_ptr<WifiInterface> radio, const char* flag, const QString& sheetName)
        : m_radio(std::move(radio))
    {
        // The radio and the clock are handed over before the hub is loaded, so the screens that
        // open from it run on them and not on the machine's own.
        m_harness.services().provide(m_radio);
        m_harness.services().provide<TimeSource>(time);
        QQuickItem* hub = m_harness.load(QString::fromLatin1(hubPath), {}, QSize(500, 700));
        if (!hub)
            return;
        hub->setProperty(flag, true);
        sheet = m_harness.sheetWindow(sheetName);
        // The screen is looked up only once the window is exposed. Without that wait, visibility
        // and layout could be read from a sheet that isn't up yet.
        if (sheet && QTest::qWaitForWindowExposed(sheet))
            screen = sheet->property("screenItem").value<QQuickItem*>();
    }

    QQuickItem* item(const QString& name) const { return ScreenHarness::itemIn(sheet, name); }
    // A missing item gives a marker with its name, such as "<missing scoreText>", so a failed
    // comparison says what wasn't found. The marker isn't empty: a check that some text is not
    // empty needs shows() first.
    QString text(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : u"<missing %1>"_qs.arg(name);
    }
    // True only if the item exists and it and its parents are visible. False doesn't tell a hidden
    // item from a missing one, so a misspelt name would pass a negated check.
    bool shows(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    // Reads through screen without a null check, as toolbar() does, so both are for use after the
    // test has verified screen.
    QObject* viewModel() const { return screen->property("viewModel").value<QObject*>(); }
    QQuickItem* toolbar() const { return screen->property("trailingToolbar").value<QQuickItem*>(); }

    // Declared ahead of the harness so that it is destroyed after it: models in the screens may
    // still hold timers on this clock while they are torn down.
    ManualTimeSource time;
    // Becomes null when the window is destroyed, which is how a test sees that the sheet has
    // really gone.
    QPointer<QQuickWindow> sheet;
    // A plain pointer into the sheet, not cleared when the sheet closes, so it must not be used
    // after "Done" has been clicked.
    QQuickItem* screen = nullptr;

private:
    std::shared_ptr<WifiInterface> m_radio;
    ScreenHarness m_harness;
};

// Items of this name below the root, in the order they are laid out.
QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name)
{
    // Walks the tree depth first, adding a match before the matches inside it. The root itself
    // isn't tested.
    QList<QQuickItem*> found;
    const auto children = root->childItems();
    for (QQuickItem* child : children) {
        // Hidden items are left out, so the sizes the tests compare count what the user sees. An
        // item under a hidden parent counts as hidden too.
        if (child->objectName() == name && child->isVisible())
            found.append(child);
        found += itemsNamed(child, name);
    }
    return found;
}

// QML keeps colours in its own form: compare what they show.
bool sameColour(const QVariant& shown, const QColor& expected)
{
    // rgba() brings both sides to eight bits a channel, alpha included, so small differences in
    // how a colour is stored don't matter.
    return shown.value<QColor>().rgba() == expected.rgba();
}

// Counts the items signalBar0 up to bars - 1 below the scope that have exactly the lit colour. A
// bar that doesn't exist counts as unlit, so a result of 0 alone doesn't prove that the gauge is
// there.
int litBars(QQuickItem* scope, int bars, const QColor& lit)
{
    int count = 0;
    for (int i = 0; i < bars; ++i) {
        QQuickItem* bar = ScreenHarness::itemIn(scope, u"signalBar%1"_qs.arg(i));
        if (bar && sameColour(bar->property("color"), lit))
            ++count;
    }
    return count;
}

// Security and channel are fixed because the tables that use this vary the signal level alone.
WifiNetwork network(const QByteArray& ssid, int rssi)
{
    WifiNetwork result;
    result.ssid = ssid;
    result.rssi = rssi;
    result.security = WifiSecurity::wpa2;
    result.channel = WifiChannel{6, WifiBand::ghz2_4};
    return result;
}

// In milliseconds. It is longer than the 8 s a scan gives a radio that is still scanning, so a
// slow scan can end by itself before the test gives up.
constexpr int scanTimeout = 15000;

} // namespace

class TestWifiScreens : public QObject {
    Q_OBJECT

private slots:
    void networksListedStrongestFirstAsPlainText();
    void networksWithoutWifi_data();
    void networksWithoutWifi();
    void emptyScanOffersAnotherScan();
    void leavingTheNetworksEndsTheirScan_data();
    void leavingTheNetworksEndsTheirScan();
    void networkStrengthAndBars_data();
    void networkStrengthAndBars();

    void securityScoreAndChecks();
    void securityWithoutWifi();

    void routerRowsWithDividersAndNote();

    void signalReadingPausesAndResumes();
    void signalErrorBeforeFirstReading();
    void signalErrorAfterReadingsKeepsThem();
    void signalBars_data();
    void signalBars();
    void signalDoneStopsMonitoring();
};

// ---- Wi-Fi networks -------------------------------------------------------------------------

void TestWifiScreens::networksListedStrongestFirstAsPlainText()
{
    NetworkManagerStandIn service({u"wifi"_qs});
    // Checked before the tool opens; otherwise a service that failed to start would look like a
    // machine without NetworkManager.
    QVERIFY(service.isReady());
    StandInKernelTables tables;
    OpenTool tool(tables.wifi(), "showingWiFiNetworks", u"wifiNetworksSheet"_qs);
    QVERIFY(tool.screen);
    // Nothing has been clicked, so this also shows that opening the sheet starts the scan.
    QVERIFY(tool.shows(u"scanProgress"_qs));
    QCOMPARE(tool.text(u"progressLabel"_qs), u"Scanning spectrum..."_qs);

    QTRY_VERIFY_WITH_TIMEOUT(tool.shows(u"networkList"_qs), scanTimeout);
    QVERIFY(!tool.shows(u"scanProgress"_qs));
    QVERIFY(!tool.shows(u"errorText"_qs));
    const QList<QQuickItem*> names = itemsNamed(tool.screen, u"networkName"_qs);
    // Only items that exist are counted, so 14 holds only if the list has created a row for every
    // network, also for those out of view.
    QCOMPARE(names.size(), 14);
    QCOMPARE(names.first()->property("text").toString(), u"LateComer"_qs);

    // A broadcast name is shown as sent, never read as markup.
    QQuickItem* markup = nullptr;
    // Searches by the raw string, tags included, so the row is found only if the model passed the
    // name on unchanged.
    for (QQuickItem* name : names)
        if (name->property("text").toString() == u"<b>Free</b> & <i>Co</i>"_qs)
            markup = name;
    QVERIFY(markup);
    // A Text item left at its default format guesses from the content and would render the tags as
    // bold and italic.
    QCOMPARE(markup->property("textFormat").toInt(), int(Qt::PlainText));

    // The security label is green whatever it says.
    const QList<QQuickItem*> labels = itemsNamed(tool.screen, u"networkSecurity"_qs);
    QStringList seen;
    for (QQuickItem* label : labels) {
        QVERIFY(sameColour(label->property("color"), AppPalette::successGreen()));
        seen << label->property("text").toString();
    }
    // Makes sure the colour check above covered networks with weak or undetermined security, and
    // not just well protected ones.
    QVERIFY(seen.contains(u"Open"_qs) && seen.contains(u"WEP"_qs) && seen.contains(u"Unknown"_qs));
    QVERIFY(itemsNamed(tool.screen, u"networkChannel"_qs).first()->property("text").toString().endsWith(u"GHz)"_qs));
}

void TestWifiScreens::networksWithoutWifi_data()
{
    // An empty list means that no service is started at all, which differs from a service that
    // runs but has no Wi-Fi device. Both have to end in the same message.
    QTest::addColumn<QStringList>("scenes");
    QTest::newRow("no NetworkManager") << QStringList{};
    QTest::newRow("no Wi-Fi device") << QStringList{u"ethernet"_qs};
}

void TestWifiScreens::networksWithoutWifi()
{
    QFETCH(QStringList, scenes);
    // Left null for the row without a service. It stands outside the if so that a service started
    // there lives until the test ends.
    std::unique_ptr<NetworkManagerStandIn> service;
    if (!scenes.isEmpty()) {
        service = std::make_unique<NetworkManagerStandIn>(scenes);
        QVERIFY(service->isReady());
    }
    OpenTool tool(makeNetworkManagerWifi(), "showingWiFiNetworks", u"wifiNetworksSheet"_qs);
    QVERIFY(tool.screen);
    QTRY_VERIFY_WITH_TIMEOUT(tool.shows(u"errorText"_qs), scanTimeout);
    QCOMPARE(tool.text(u"errorText"_qs), u"WiFi Interface not found"_qs);
    // The failed state offers nothing but "Done".
    QVERIFY(!tool.shows(u"noNetworks"_qs));
    QVERIFY(!tool.shows(u"networkList"_qs));
    QVERIFY(!tool.shows(u"scanProgress"_qs));
}

void TestWifiScreens::emptyScanOffersAnotherScan()
{
    // The untouched radio reports an empty list, so the scan succeeds and the screen offers its
    // empty state instead of an error.
    auto radio = std::make_shared<ScriptedRadio>();
    OpenTool tool(radio, "showingWiFiNetworks", u"wifiNetworksSheet"_qs);
    QVERIFY(tool.screen);
    QTRY_VERIFY(tool.shows(u"noNetworks"_qs));
    QCOMPARE(tool.text(u"emptyMessage"_qs), u"No networks found"_qs);
    QCOMPARE(tool.text(u"emptyAction"_qs), u"Start Scan"_qs);

    // The empty state is already showing before the click, so seeing it afterwards would prove
    // nothing. The signal is counted instead: one change when the scan starts and one when it
    // ends. It is named as a string because viewModel() returns a plain QObject.
    QSignalSpy scanning(tool.viewModel(), SIGNAL(isScanningChanged()));
    QVERIFY(ScreenHarness::click(tool.item(u"emptyAction"_qs)));
    QTRY_COMPARE(scanning.size(), 2);
    QVERIFY(tool.shows(u"noNetworks"_qs));
}

void TestWifiScreens::leavingTheNetworksEndsTheirScan_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("Done") << false;
    // The screens' engine goes, as when the app quits.
    QTest::newRow("quit") << true;
}

void TestWifiScreens::leavingTheNetworksEndsTheirScan()
{
    QFETCH(bool, quit);
    // A radio that takes the request and never reports a finished scan.
    NetworkManagerStandIn service({u"silentscan"_qs});
    QVERIFY(service.isReady());
    // On the heap so that the quit row can destroy the hub, its engine and the sheet in the middle
    // of the test.
    auto tool = std::make_unique<OpenTool>(makeNetworkManagerWifi(), "showingWiFiNetworks", u"wifiNetworksSheet"_qs);
    QVERIFY(tool->screen);
    // Leaving before the request has reached the radio would test a scan that hasn't begun, so the
    // test waits for the call first.
    QTRY_COMPARE(service.wifiDeviceCalls(u"RequestScan"_qs), 1);
    // Clears itself when the model is destroyed, so it can still be asked after the tool has gone.
    const QPointer<QObject> model = tool->viewModel();
    if (quit)
        tool.reset();
    else
        QVERIFY(ScreenHarness::click(tool->item(u"doneButton"_qs)));
    QTRY_VERIFY(!model);
    // The app's exit waits for the pool's threads: the scan has let its thread go well before the
    // 8 s it gives a radio that is still scanning.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(3000));
    // The scan stops where it is and doesn't go on to read a list that nobody is waiting for.
    QCOMPARE(service.wifiDeviceCalls(u"GetAllAccessPoints"_qs), 0);
}

// Strength is 2 * (rssi + 100), held between 0 and 100: -65 gives 70, and -40 gives 120, cut to
// 100. The rows stand on both sides of each step: 34 lights no bar, 36 one, 68 still one and 70
// two. Full strength also lights two.
void TestWifiScreens::networkStrengthAndBars_data()
{
    QTest::addColumn<int>("rssi");
    QTest::addColumn<int>("strength");
    QTest::addColumn<int>("bars");

    QTest::newRow("-40") << -40 << 100 << 2;
    QTest::newRow("-50") << -50 << 100 << 2;
    QTest::newRow("-65") << -65 << 70 << 2;
    QTest::newRow("-66") << -66 << 68 << 1;
    QTest::newRow("-82") << -82 << 36 << 1;
    QTest::newRow("-83") << -83 << 34 << 0;
    QTest::newRow("-100") << -100 << 0 << 0;
}

void TestWifiScreens::networkStrengthAndBars()
{
    QFETCH(int, rssi);
    QFETCH(int, strength);
    QFETCH(int, bars);

    auto radio = std::make_shared<ScriptedRadio>();
    radio->networks = {network("Tested", rssi)};
    OpenTool tool(radio, "showingWiFiNetworks", u"wifiNetworksSheet"_qs);
    QVERIFY(tool.screen);
    QTRY_VERIFY(tool.shows(u"networkList"_qs));
    QQuickItem* name = tool.item(u"networkName"_qs);
    QVERIFY(name);
    // The strength property sits on the card, three parents above the name. Changing the nesting
    // of the card in QML means changing this climb.
    QQuickItem* card = name->parentItem()->parentItem()->parentItem();
    QCOMPARE(card->property("strength").toInt(), strength);
    QCOMPARE(litBars(card, 3, AppPalette::accentBlue()), bars);
}

// ---- Wi-Fi security -------------------------------------------------------------------------

void TestWifiScreens::securityScoreAndChecks()
{
    NetworkManagerStandIn service({u"wifi"_qs});
    QVERIFY(service.isReady());
    StandInKernelTables tables;
    OpenTool tool(tables.wifi(), "showingWiFiSecurity", u"wifiSecuritySheet"_qs);
    QVERIFY(tool.screen);
    // The analysis starts with the sheet, and the score stays hidden until there is one to show.
    QVERIFY(tool.shows(u"analysisProgress"_qs));
    QVERIFY(!tool.shows(u"scoreSection"_qs));

    QTRY_VERIFY_WITH_TIMEOUT(tool.shows(u"scoreSection"_qs), scanTimeout);
    auto* model = qobject_cast<WiFiSecurityViewModel*>(tool.viewModel());
    QVERIFY(model);
    // The screen is compared with whatever score its model holds, so a change in the rating rules
    // doesn't break this test. Above zero, the ring and text checks below can't pass on an empty
    // result.
    const int score = model->overallSecurityScore();
    QVERIFY(score > 0);
    QCOMPARE(tool.text(u"scoreText"_qs), QString::number(score));
    QCOMPARE(tool.text(u"securityLevelText"_qs), WiFiSecurityViewModel::securityLevelFor(score));
    QQuickItem* ring = tool.item(u"scoreRing"_qs);
    // The ring is drawn as a fraction of a full turn, so a score of 70 gives 0.7.
    QCOMPARE(ring->property("trim").toDouble(), score / 100.0);
    // The bounds belong to the better colour: 70 is green, 69 and 50 are amber, 49 is red.
    const QColor expected = score >= 70 ? AppPalette::successGreen() : score >= 50 ? AppPalette::warningAmber() : AppPalette::dangerRed();
    QVERIFY(sameColour(ring->property("color"), expected));

    // One row per check, in the model's order, each status in the check's own colour.
    const QList<QQuickItem*> names = itemsNamed(tool.screen, u"checkName"_qs);
    const QList<QQuickItem*> statuses = itemsNamed(tool.screen, u"checkStatus"_qs);
    // The sizes are compared before the loop, which uses one index for the names, the statuses and
    // the model's checks.
    QCOMPARE(names.size(), model->securityChecks().size());
    QCOMPARE(statuses.size(), names.size());
    // A ToolColour that isn't listed here would be looked up as a default QColor, so a new one
    // used by a check needs an entry.
    const QHash<ToolColour, QColor> palette{{ToolColour::successGreen, AppPalette::successGreen()},
                                            {ToolColour::warningAmber, AppPalette::warningAmber()},
                                            {ToolColour::dangerRed, AppPalette::dangerRed()},
                                            {ToolColour::accentBlue, AppPalette::accentBlue()},
                                            {ToolColour::gray, QColor(u"gray"_qs)}};
    for (qsizetype i = 0; i < names.size(); ++i) {
        const SecurityCheck& check = model->securityChecks().at(i);
        QCOMPARE(names[i]->property("text").toString(), check.name);
        QCOMPARE(statuses[i]->property("text").toString(), check.status);
        QVERIFY2(sameColour(statuses[i]->property("color"), palette.value(check.color)), qPrintable(check.name));
    }

    // A second analysis hides the ring while it runs.
    QMetaObject::invokeMethod(tool.toolbar(), "iconClicked");
    QVERIFY(!tool.shows(u"scoreSection"_qs));
    QVERIFY(tool.shows(u"analysisProgress"_qs));
    QTRY_VERIFY_WITH_TIMEOUT(tool.shows(u"scoreSection"_qs), scanTimeout);
}

void TestWifiScreens::securityWithoutWifi()
{
    OpenTool tool(makeNetworkManagerWifi(), "showingWiFiSecurity", u"wifiSecuritySheet"_qs);
    QVERIFY(tool.screen);
    QTRY_VERIFY_WITH_TIMEOUT(tool.shows(u"errorText"_qs), scanTimeout);
    // Means something only after the wait above has shown that the item exists, since text() never
    // returns an empty string for a missing one.
    QVERIFY(!tool.text(u"errorText"_qs).isEmpty());
    QVERIFY(!tool.shows(u"scoreSection"_qs));
    QVERIFY(!tool.shows(u"noAnalysis"_qs));
    QVERIFY(itemsNamed(tool.screen, u"checkName"_qs).isEmpty());
}

// ---- Router information ---------------------------------------------------------------------

void TestWifiScreens::routerRowsWithDividersAndNote()
{
    NetworkManagerStandIn service({u"wifi"_qs});
    QVERIFY(service.isReady());
    StandInKernelTables tables;
    OpenTool tool(tables.wifi(), "showingRouterInfo", u"routerInfoSheet"_qs);
    QVERIFY(tool.screen);
    QTRY_VERIFY_WITH_TIMEOUT(tool.shows(u"networkDetails"_qs), scanTimeout);
    QVERIFY(!tool.shows(u"readingProgress"_qs));
    QVERIFY(!tool.shows(u"noNetworkInfo"_qs));

    // Whatever this machine's interfaces are, three to five rows with a divider between each two.
    const QList<QQuickItem*> labels = itemsNamed(tool.screen, u"routerLabel"_qs);
    // Without an address there are three rows: status, interface and assignment. With one,
    // address, mask and gateway take the place of the status, which makes five.
    QVERIFY2(labels.size() >= 3 && labels.size() <= 5, qPrintable(QString::number(labels.size())));
    QCOMPARE(itemsNamed(tool.screen, u"routerDivider"_qs).size(), labels.size() - 1);
    QCOMPARE(labels.last()->property("text").toString(), u"Assignment"_qs);
    // The values depend on the machine, so the screen is compared with its model row by row and
    // not with fixed text.
    const QList<RouterInfoItem>& rows = qobject_cast<RouterInfoViewModel*>(tool.viewModel())->routerInfo();
    const QList<QQuickItem*> values = itemsNamed(tool.screen, u"routerValue"_qs);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        QCOMPARE(labels[i]->property("text").toString(), rows[i].label);
        QCOMPARE(values[i]->property("text").toString(), rows[i].value);
    }
}

// ---- Signal strength ------------------------------------------------------------------------

void TestWifiScreens::signalReadingPausesAndResumes()
{
    NetworkManagerStandIn service({u"wifi"_qs});
    QVERIFY(service.isReady());
    StandInKernelTables tables;
    OpenTool tool(tables.wifi(), "showingSignalStrength", u"signalStrengthSheet"_qs);
    QVERIFY(tool.screen);
    QVERIFY(tool.shows(u"readingForm"_qs));
    QVERIFY(tool.shows(u"liveMonitoringIndicator"_qs));
    // The icon shows what a click would do: pause while monitoring runs, play while it is stopped.
    QCOMPARE(tool.toolbar()->property("iconName").toString(), u"pause.circle"_qs);

    QTRY_COMPARE_WITH_TIMEOUT(tool.text(u"signalPercentageText"_qs), u"100%"_qs, scanTimeout);
    QCOMPARE(tool.text(u"signalQualityText"_qs), u"Excellent"_qs);
    QTRY_COMPARE(litBars(tool.screen, 5, AppPalette::successGreen()), 5);
    const QList<QQuickItem*> labels = itemsNamed(tool.screen, u"metricLabel"_qs);
    QStringList shown;
    for (QQuickItem* label : labels)
        shown << label->property("text").toString();
    QCOMPARE(shown, (QStringList{u"RSSI"_qs, u"Signal"_qs, u"Noise"_qs, u"SNR"_qs, u"Tx Rate"_qs, u"Channel"_qs}));
    // Every status is green, whatever its rating.
    for (QQuickItem* status : itemsNamed(tool.screen, u"metricStatus"_qs))
        QVERIFY(sameColour(status->property("color"), AppPalette::successGreen()));

    QMetaObject::invokeMethod(tool.toolbar(), "iconClicked");
    QVERIFY(!tool.viewModel()->property("isMonitoring").toBool());
    QCOMPARE(tool.toolbar()->property("iconName").toString(), u"play.circle"_qs);
    QVERIFY(!tool.shows(u"liveMonitoringIndicator"_qs));
    QVERIFY(tool.shows(u"metricList"_qs));
    QQuickItem* ring = tool.item(u"pulseRing"_qs);
    // The ring has to come back to its normal size and opacity, and not stop halfway through a
    // pulse. That may take a moment, so both are waited for.
    QTRY_COMPARE(ring->scale(), 1.0);
    QTRY_COMPARE(ring->opacity(), 1.0);
    // Ten seconds cover five reading intervals, so a timer that survived the pause would have had
    // its turn.
    tool.time.advance(10000);
    QCOMPARE(tool.time.pendingTimers(), 0);

    QMetaObject::invokeMethod(tool.toolbar(), "iconClicked");
    QVERIFY(tool.viewModel()->property("isMonitoring").toBool());
    QVERIFY(tool.shows(u"liveMonitoringIndicator"_qs));
    // Exactly one timer: resuming must not leave a second one beside it, which would double the
    // readings.
    QCOMPARE(tool.time.pendingTimers(), 1);
}

void TestWifiScreens::signalErrorBeforeFirstReading()
{
    OpenTool tool(makeNetworkManagerWifi(), "showingSignalStrength", u"signalStrengthSheet"_qs);
    QVERIFY(tool.screen);
    // With no reading to keep, a failure leads to the empty state. The model has its error
    // message, but the screen doesn't show it, as the checks below confirm.
    QTRY_VERIFY_WITH_TIMEOUT(tool.shows(u"notMonitoring"_qs), scanTimeout);
    QCOMPARE(tool.text(u"emptyMessage"_qs), u"Not monitoring"_qs);
    QCOMPARE(tool.text(u"emptyAction"_qs), u"Start Monitoring"_qs);
    QVERIFY(!tool.viewModel()->property("errorMessage").toString().isEmpty());
    QVERIFY(!tool.shows(u"errorText"_qs));
    QVERIFY(!tool.shows(u"readingForm"_qs));
    QCOMPARE(tool.toolbar()->property("iconName").toString(), u"play.circle"_qs);
    // A failed reading ends the monitoring and isn't tried again until the user starts it.
    QCOMPARE(tool.time.pendingTimers(), 0);
}

void TestWifiScreens::signalErrorAfterReadingsKeepsThem()
{
    // Held by pointer so that the service can be taken away while the sheet is open.
    auto service = std::make_unique<NetworkManagerStandIn>(QStringList{u"wifi"_qs});
    QVERIFY(service->isReady());
    StandInKernelTables tables;
    OpenTool tool(tables.wifi(), "showingSignalStrength", u"signalStrengthSheet"_qs);
    QVERIFY(tool.screen);
    // One good reading must have arrived before the service goes, or this would be the case
    // without readings.
    QTRY_COMPARE_WITH_TIMEOUT(tool.text(u"signalPercentageText"_qs), u"100%"_qs, scanTimeout);

    service.reset();
    // Moves the clock by exactly one interval, which sets off the reading that now fails.
    tool.time.advance(SignalStrengthViewModel::intervalMs);
    QTRY_VERIFY_WITH_TIMEOUT(tool.shows(u"errorText"_qs), scanTimeout);
    QVERIFY(tool.shows(u"readingForm"_qs));
    QVERIFY(tool.shows(u"metricList"_qs));
    QCOMPARE(tool.text(u"signalPercentageText"_qs), u"100%"_qs);
    QVERIFY(!tool.shows(u"liveMonitoringIndicator"_qs));
    QVERIFY(ScreenHarness::laidOut(tool.item(u"errorText"_qs)));
    // Both origins are mapped to the window, where a smaller y is higher up: the error stands
    // above the rows it leaves in place.
    QVERIFY(tool.item(u"errorText"_qs)->mapToScene({}).y() < tool.item(u"metricList"_qs)->mapToScene({}).y());
    QCOMPARE(tool.toolbar()->property("iconName").toString(), u"play.circle"_qs);
}

// One bar for each full 20 percent: 38% lights one, 98% four, and only 100% all five. The row
// names are the percentages, so -81 dBm is 2 * 19 = 38.
void TestWifiScreens::signalBars_data()
{
    QTest::addColumn<int>("rssi");
    QTest::addColumn<int>("bars");

    QTest::newRow("10%") << -95 << 0;
    QTest::newRow("20%") << -90 << 1;
    QTest::newRow("38%") << -81 << 1;
    QTest::newRow("80%") << -60 << 4;
    QTest::newRow("98%") << -51 << 4;
    QTest::newRow("100%") << -50 << 5;
}

void TestWifiScreens::signalBars()
{
    QFETCH(int, rssi);
    QFETCH(int, bars);

    auto radio = std::make_shared<ScriptedRadio>();
    WifiLink link;
    link.network = network("Tested", rssi);
    link.interfaceName = u"wlan0"_qs;
    radio->link = link;
    OpenTool tool(radio, "showingSignalStrength", u"signalStrengthSheet"_qs);
    QVERIFY(tool.screen);
    const int percentage = SignalStrengthViewModel::percentageFor(rssi);
    QTRY_COMPARE(tool.text(u"signalPercentageText"_qs), u"%1%"_qs.arg(percentage));
    // The lit colour changes with the signal, so it is taken from the screen, and only after the
    // percentage has arrived: before a reading the colour is a neutral one.
    const QColor lit = tool.screen->property("signalColour").value<QColor>();
    QTRY_COMPARE(litBars(tool.screen, 5, lit), bars);
}

void TestWifiScreens::signalDoneStopsMonitoring()
{
    auto radio = std::make_shared<ScriptedRadio>();
    WifiLink link;
    link.network = network("Tested", -60);
    radio->link = link;
    OpenTool tool(radio, "showingSignalStrength", u"signalStrengthSheet"_qs);
    QVERIFY(tool.screen);
    // The timer is already set when the sheet has opened, so there is something for "Done" to
    // stop.
    QCOMPARE(tool.time.pendingTimers(), 1);
    QVERIFY(ScreenHarness::click(tool.item(u"doneButton"_qs)));
    QTRY_VERIFY(!tool.sheet);
    // The clock belongs to the tool and not to the sheet, so it can still be asked after the sheet
    // has been destroyed.
    QCOMPARE(tool.time.pendingTimers(), 0);
}

// Supplies the main function. The moc output is included after it because a Q_OBJECT class
// declared in a .cpp file needs its generated code in the same file.
VENDRAKE_TEST_MAIN_GUI(TestWifiScreens)
#include "tst_wifiscreens.moc"
