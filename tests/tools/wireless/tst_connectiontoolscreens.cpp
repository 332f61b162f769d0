// The speed test, connection quality, DNS checker and Bluetooth scanner screens offscreen: each
// makes its own model from the engine's configuration and wireless sources, against a local
// HTTP server, a scripted resolver and a scripted radio (the machine's own where it shows what
// this machine has: the resolver for "localhost", no Bluetooth adapter).
#include "LocalHttpServer.h"
#include "ScreenHarness.h"
#include "WirelessFixtures.h"

#include "platform/AppConfig.h"
#include "components/AppPalette.h"
#include "tools/wireless/model/ConnectionQualityViewModel.h"
#include "tools/wireless/model/DNSCheckerViewModel.h"
#include "tools/wireless/model/WirelessSources.h"

#include <QtTest>

namespace {

using Response = LocalHttpServer::Response;

// The configuration and sources one screen reaches, kept alive for the length of a test.
struct Wireless {
    // The order of the constructor's steps is free, but provide() hands out config and sources for
    // later reading: the localhost test changes both after construction and still sees its changes
    // take effect. Any such change has to come before openTool(), because the screen builds its
    // model while it opens.
    explicit Wireless(ScreenHarness& harness)
    {
        config.speedTestLatencyURL = server.url(QStringLiteral("/"));
        config.speedTestFileURLs = {server.url(QStringLiteral("/file1")), server.url(QStringLiteral("/file2"))};
        config.speedTestUploadURL = server.url(QStringLiteral("/post"));
        config.connectionQualityTargets = {server.url(QStringLiteral("/a")), server.url(QStringLiteral("/b"))};
        config.dnsTestNames = {QStringLiteral("fast.test"), QStringLiteral("slow.test"), QStringLiteral("gone.test")};
        server.route("GET", QStringLiteral("/"), Response::text(200, "ok"));
        // One pattern answers both download addresses with 200000 bytes each, enough for a speed
        // to be worked out without a long transfer.
        server.route("GET", QStringLiteral("/file[12]"), Response::typed(200, "application/octet-stream", QByteArray(200000, 'x')));
        server.route("POST", QStringLiteral("/post"), Response::text(200, "{}"));
        server.route("HEAD", QStringLiteral("/[ab]"), Response::text(200, ""));
        // The caller takes ownership of the fixture, and central keeps only a plain pointer to it
        // so that a test can drive the radio. The lambda captures this, so the struct must stay
        // where it was built.
        sources.makeCentral = [this] {
            auto made = std::make_unique<FixtureCentral>();
            central = made.get();
            return made;
        };
        // The delay is read when the factory runs, so a test that changes resolverDelayMs must do
        // so before opening the screen. There is no entry for "gone.test", and that absence is
        // what makes its lookup fail.
        sources.makeResolver = [this] {
            return std::make_unique<ScriptedResolver>(QHash<QString, ScriptedResolver::Answer>{
                {QStringLiteral("fast.test"), {QStringLiteral("192.0.2.1"), 0}},
                {QStringLiteral("slow.test"), {QStringLiteral("2001:db8::1"), resolverDelayMs}},
            });
        };
        harness.services().provide<const AppConfig>(config);
        harness.services().provide<const WirelessSources>(sources);
    }

    // The download files are answered only when the test opens the gate (the route replaces
    // the constructor's: the server takes the first route that matches).
    std::shared_ptr<LocalHttpServer::Gate> holdFiles()
    {
        auto gate = std::make_shared<LocalHttpServer::Gate>();
        Response held = Response::typed(200, "application/octet-stream", QByteArray(200000, 'x'));
        // The held response and the caller share one gate, so a single open() lets go of both
        // /file1 and /file2.
        held.gate = gate;
        server.route("GET", QStringLiteral("/file[12]"), held);
        return gate;
    }

    LocalHttpServer server;
    AppConfig config;
    WirelessSources sources;
    // Null until a screen has asked for its central, and only usable while the owner of that
    // central is alive.
    FixtureCentral* central = nullptr;
    // Lies above the 50 ms from which a result no longer counts as fast, so "slow.test" is graded
    // slow even on a quick machine.
    int resolverDelayMs = 80;
};

// A missing item yields a text that names it, so a failed comparison says which object was not
// found instead of showing an empty string.
QString textIn(QObject* scope, const QString& objectName)
{
    QQuickItem* item = ScreenHarness::itemIn(scope, objectName);
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(objectName);
}

// An item that is not found counts as not shown, the same as one that exists but is invisible.
bool shown(QObject* scope, const QString& objectName)
{
    QQuickItem* item = ScreenHarness::itemIn(scope, objectName);
    return item && item->isVisible();
}

// The tool's screen as the hub opens it, in a sheet of its own with its toolbar.
struct OpenedTool {
    // Turns null when the window is destroyed, which is how the tests notice that Done has really
    // closed the sheet.
    QPointer<QQuickWindow> sheet;
    // Stays null when any step of opening failed, so each test verifies it before going on. It is
    // a plain pointer and must not be used once the sheet has closed.
    QQuickItem* screen = nullptr;

    // Searches from the sheet rather than from the screen item, so that buttons placed outside the
    // screen, in the sheet's own toolbar, can be found too.
    QQuickItem* item(const QString& objectName) const { return ScreenHarness::itemIn(sheet, objectName); }
    QString text(const QString& objectName) const { return textIn(sheet, objectName); }
    bool click(const QString& objectName) const { return ScreenHarness::click(item(objectName)); }
    // Reads through screen without a check, so call it only after screen has been verified.
    QObject* viewModel() const { return screen->property("viewModel").value<QObject*>(); }
};

// Goes the way a user does: loads the hub, clicks the tool's row and waits for the sheet. The
// row's object name is the flag with "Row" added, so "showingSpeedTest" clicks
// "showingSpeedTestRow". A failure on the way gives back a tool whose screen is null.
OpenedTool openTool(ScreenHarness& harness, const char* flag, const QString& sheetName)
{
    OpenedTool tool;
    QQuickItem* hub = harness.load(QStringLiteral("tools/wireless/WirelessScansView.qml"), {}, QSize(500, 700));
    if (!hub || !harness.click(QString::fromLatin1(flag) + u"Row"_qs))
        return tool;
    tool.sheet = harness.sheetWindow(sheetName);
    // Visibility is checked right after opening, so the window has to be exposed first. Returning
    // an empty value also drops a sheet that never appeared.
    if (!tool.sheet || !QTest::qWaitForWindowExposed(tool.sheet))
        return {};
    tool.sheet->resize(500, 1000);
    tool.screen = tool.sheet->property("screenItem").value<QQuickItem*>();
    return tool;
}

// Keeps the order of the rows, so comparing the result with a list checks the number, the order
// and the texts of the rows at once.
QStringList textsOf(const QList<QQuickItem*>& rows, const QString& objectName)
{
    QStringList texts;
    for (QQuickItem* row : rows)
        texts.append(textIn(row, objectName));
    return texts;
}

} // namespace

// Each test builds a ScreenHarness, then a Wireless on it, then replaces routes or factories where
// it needs to, and only then opens the tool. Nothing is carried from one test to the next except
// m_steps and m_model, which serve the one test that follows the model's steps.
class TestConnectionToolScreens : public QObject {
    Q_OBJECT

private slots:
    void speedTestIdleWorkingAndResults();
    void speedTestDoneStopsTheTest();
    void speedTestFailedUploadSaysWhy();
    void connectionQualityRunsWhenShown_data();
    void connectionQualityRunsWhenShown();
    void dnsCheckerListsTimedResults();
    void dnsCheckerResolvesLocalhost();
    void bluetoothListsDevicesAndPauses();
    void bluetoothNamesArePlainText();
    void bluetoothWithoutAnAdapter();

    // Records the model's current step each time the signal arrives. As a private slot without
    // arguments it is also run by Qt Test as a test function of its own; the two null checks make
    // that run do nothing and pass.
    void noteStep()
    {
        if (m_steps && m_model)
            m_steps->append(m_model->property("currentTest").toString());
    }

private:
    // Points at a list local to the running test, which therefore sets it back to null before it
    // returns.
    QStringList* m_steps = nullptr;
    // Clears itself when the model is destroyed along with the sheet, so noteStep() never reads
    // from a dead model.
    QPointer<QObject> m_model;
};

void TestConnectionToolScreens::speedTestIdleWorkingAndResults()
{
    ScreenHarness harness;
    Wireless wireless(harness);
    // With the files held back the test stays in its download step, which gives the checks below a
    // steady working state to look at.
    const auto gate = wireless.holdFiles();
    const OpenedTool tool = openTool(harness, "showingSpeedTest", u"speedTestSheet"_qs);
    QQuickItem* screen = tool.screen;
    QVERIFY(screen);
    QObject* model = tool.viewModel();

    QCOMPARE(textIn(tool.item(u"downloadCard"_qs), u"speedFigure"_qs), u"0.00"_qs);
    QCOMPARE(textIn(tool.item(u"uploadCard"_qs), u"speedFigure"_qs), u"0.00"_qs);
    QCOMPARE(textIn(tool.item(u"pingCard"_qs), u"figureValue"_qs), u"0"_qs);
    QCOMPARE(textIn(tool.item(u"jitterCard"_qs), u"figureValue"_qs), u"0"_qs);
    QVERIFY(!shown(screen, u"progressSection"_qs));
    QVERIFY(!shown(screen, u"errorRow"_qs));
    QCOMPARE(tool.text(u"startButtonText"_qs), u"Start Test"_qs);
    QVERIFY2(wireless.server.requests().isEmpty(), "nothing starts before the button");

    // From here on the model works through its steps in the event loop, so the next state is
    // waited for rather than read at once.
    QVERIFY(tool.click(u"startButton"_qs));
    QTRY_COMPARE(model->property("currentTest").toString(), u"Testing download..."_qs);
    QVERIFY(shown(screen, u"progressSection"_qs));
    QCOMPARE(tool.text(u"currentTestText"_qs), u"Testing download..."_qs);
    // The bar is compared with the model's own progress, since the exact value at this moment is
    // not fixed.
    QCOMPARE(tool.item(u"progressBar"_qs)->property("value").toDouble(), model->property("testProgress").toDouble());
    QCOMPARE(tool.text(u"startButtonText"_qs), u"Stop Test"_qs);
    QVERIFY2(!tool.click(u"startButton"_qs), "the button does not react while a test runs");

    gate->open();
    // Once the gate is open the download and then the upload have to finish, hence a limit of 20
    // seconds instead of the default one.
    QTRY_COMPARE_WITH_TIMEOUT(model->property("currentTest").toString(), u"Complete"_qs, 20000);
    QVERIFY(!shown(screen, u"progressSection"_qs));
    QCOMPARE(tool.text(u"startButtonText"_qs), u"Start Test"_qs);
    QVERIFY(!shown(screen, u"errorRow"_qs));
    for (const char* card : {"downloadCard", "uploadCard"}) {
        QQuickItem* item = tool.item(QString::fromLatin1(card));
        const char* figure = qstrcmp(card, "downloadCard") == 0 ? "downloadSpeed" : "uploadSpeed";
        // Speeds on loopback differ from run to run, so the card is held against the model, and
        // the next check makes sure that something was measured at all.
        QCOMPARE(textIn(item, u"speedFigure"_qs), model->property(figure).toString());
        QVERIFY2(textIn(item, u"speedFigure"_qs) != u"0.00"_qs, card);
        const double mbps = model->property(qstrcmp(card, "downloadCard") == 0 ? "downloadSpeedMbps" : "uploadSpeedMbps").toDouble();
        // The arc is full at 100 Mbps: 25 Mbps would give 0.25, while 250 Mbps is capped at 1. The
        // check is repeated for a while because the arc may reach its value later than the figure
        // does.
        QTRY_COMPARE(ScreenHarness::itemIn(item, u"speedArc"_qs)->property("trim").toDouble(), std::min(1.0, mbps / 100));
    }
    QCOMPARE(textIn(tool.item(u"pingCard"_qs), u"figureValue"_qs), model->property("ping").toString());
}

void TestConnectionToolScreens::speedTestDoneStopsTheTest()
{
    ScreenHarness harness;
    Wireless wireless(harness);
    const auto gate = wireless.holdFiles();
    const OpenedTool tool = openTool(harness, "showingSpeedTest", u"speedTestSheet"_qs);
    QVERIFY(tool.screen);
    // Held weakly, as the model goes away when the sheet closes in the middle of this test.
    QPointer<QObject> model = tool.viewModel();
    // The sheet takes its model with it: what it last said is kept here.
    QStringList steps;
    // The model is known here only as a QObject, so signal and slot are connected by name. This
    // comes before the start button is clicked, so that no step of the run is missed.
    connect(model, SIGNAL(currentTestChanged()), this, SLOT(noteStep()));
    m_steps = &steps;
    m_model = model;

    QVERIFY(tool.click(u"startButton"_qs));
    // A request for the first file proves that the download is under way, and the closed gate
    // keeps it unfinished when Done is clicked.
    QTRY_COMPARE(wireless.server.requests(u"/file1"_qs).size(), 1);
    QVERIFY(tool.click(u"doneButton"_qs));
    QTRY_VERIFY(!tool.sheet);
    // The last step can still be read although the model is gone, because noteStep() copied it
    // into the list.
    QCOMPARE(steps.last(), u"Stopped"_qs);

    // Counts the requests before the gate opens. A test that was still running would go on to ask
    // for /file2 or /post once its first answer came, so the number must be the same after the
    // wait.
    const qsizetype asked = wireless.server.requests().size();
    gate->open();
    QTest::qWait(300);
    // Gathered only for the failure message, to show which requests were made.
    QStringList paths;
    for (const auto& request : wireless.server.requests())
        paths << QString::fromLatin1(request.method) + u' ' + request.path;
    QVERIFY2(wireless.server.requests().size() == asked, qPrintable(paths.join(u", ")));
    QCOMPARE(steps.last(), u"Stopped"_qs);
    // The list is about to go out of scope, and noteStep() is still to be run on its own by Qt
    // Test.
    m_steps = nullptr;
}

void TestConnectionToolScreens::speedTestFailedUploadSaysWhy()
{
    ScreenHarness harness;
    Wireless wireless(harness);
    // Replaces the route that answers uploads with success, and has to be in place before the test
    // starts.
    wireless.server.route("POST", QStringLiteral("/post"), Response::text(500, "<b>broken</b>"));
    const OpenedTool tool = openTool(harness, "showingSpeedTest", u"speedTestSheet"_qs);
    QQuickItem* screen = tool.screen;
    QVERIFY(screen);
    QObject* model = tool.viewModel();

    QVERIFY(tool.click(u"startButton"_qs));
    // A failed upload does not break off the run: it still ends as complete, keeps the download
    // figure and leaves the upload at zero.
    QTRY_COMPARE_WITH_TIMEOUT(model->property("currentTest").toString(), u"Complete"_qs, 20000);
    QCOMPARE(textIn(tool.item(u"uploadCard"_qs), u"speedFigure"_qs), u"0.00"_qs);
    QVERIFY(textIn(tool.item(u"downloadCard"_qs), u"speedFigure"_qs) != u"0.00"_qs);
    QVERIFY(shown(screen, u"errorRow"_qs));
    QCOMPARE(tool.text(u"errorText"_qs), model->property("errorMessage").toString());
    // The comparison above would also hold for two empty texts, so the message is checked to be
    // there at all.
    QVERIFY(!tool.text(u"errorText"_qs).isEmpty());
}

// A litStars of -1 means that the number is taken from the model, and an empty latency means that
// its text is not compared, because real times on loopback cannot be foretold.
void TestConnectionToolScreens::connectionQualityRunsWhenShown_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("litStars");
    QTest::addColumn<QString>("latency");

    // Every probe answered on loopback: as many stars as the model's score gives (-1).
    QTest::newRow("answered") << 200 << -1 << QString();
    // A server error counts as no answer, so there is no latency to show and no star is lit.
    QTest::newRow("no answer") << 500 << 0 << QStringLiteral("N/A");
}

void TestConnectionToolScreens::connectionQualityRunsWhenShown()
{
    QFETCH(int, status);
    QFETCH(int, litStars);
    QFETCH(QString, latency);
    ScreenHarness harness;
    Wireless wireless(harness);
    // Holds back the probes' answers. Without it loopback could be quick enough to show the
    // results before the testing state had been looked at.
    auto gate = std::make_shared<LocalHttpServer::Gate>();
    Response answer = Response::text(status, "");
    answer.gate = gate;
    // The probes are sent as soon as the screen is shown, so this route must be set before
    // openTool().
    wireless.server.route("HEAD", QStringLiteral("/[ab]"), answer);
    const OpenedTool tool = openTool(harness, "showingConnectionQuality", u"connectionQualitySheet"_qs);
    QQuickItem* screen = tool.screen;
    QVERIFY(screen);
    QObject* model = tool.viewModel();

    QVERIFY2(shown(screen, u"testingState"_qs), "the test starts as the screen is shown");
    QVERIFY(!shown(screen, u"idleState"_qs));
    QVERIFY(!shown(screen, u"resultsState"_qs));

    gate->open();
    QTRY_VERIFY_WITH_TIMEOUT(shown(screen, u"resultsState"_qs), 15000);
    QVERIFY(!shown(screen, u"testingState"_qs));
    const QList<QQuickItem*> rows = ScreenHarness::shownItemsIn(screen, u"metricRow"_qs);
    QCOMPARE(textsOf(rows, u"metricName"_qs), (QStringList{u"Latency"_qs, u"Jitter"_qs, u"Packet Loss"_qs, u"Stability"_qs}));
    if (!latency.isEmpty())
        QCOMPARE(textIn(rows.at(0), u"metricValue"_qs), latency);
    const QList<QualityMetric> metrics = qobject_cast<ConnectionQualityViewModel*>(model)->metrics();
    // A metric carries the name of its colour rather than the colour, so the names are mapped to
    // the palette entries the screen is expected to draw with.
    const QHash<QString, QColor> palette{{u"successGreen"_qs, AppPalette::successGreen()},
                                         {u"warningAmber"_qs, AppPalette::warningAmber()},
                                         {u"dangerRed"_qs, AppPalette::dangerRed()}};
    // Row and metric are matched by index; the comparison of names above has already made sure
    // that there are exactly four rows.
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(textIn(rows.at(i), u"metricStatus"_qs), metrics.at(i).status);
        // Compared as rgba() values, because equality of QColor also depends on how the colour is
        // specified.
        QCOMPARE(ScreenHarness::itemIn(rows.at(i), u"metricStatus"_qs)->property("color").value<QColor>().rgba(),
                 palette.value(metrics.at(i).color).rgba());
    }

    int lit = 0;
    for (QQuickItem* star : ScreenHarness::shownItemsIn(screen, u"star"_qs))
        lit += star->property("lit").toBool();
    QCOMPARE(lit, litStars < 0 ? tool.viewModel()->property("litStars").toInt() : litStars);
    // Keeps the first data row from passing with no star lit in both the screen and the model.
    QVERIFY(lit > 0 || litStars == 0);
    QCOMPARE(tool.text(u"scoreLine"_qs), model->property("scoreLine").toString());
    if (litStars == 0)
        QCOMPARE(tool.text(u"scoreLine"_qs), u"0.0 - Poor Connection"_qs);
}

void TestConnectionToolScreens::dnsCheckerListsTimedResults()
{
    ScreenHarness harness;
    Wireless wireless(harness);
    const OpenedTool tool = openTool(harness, "showingDNSChecker", u"dnsCheckerSheet"_qs);
    QQuickItem* screen = tool.screen;
    QVERIFY(screen);
    QVERIFY2(shown(screen, u"scanningState"_qs), "a check starts as the screen is shown");
    QVERIFY(!shown(screen, u"emptyState"_qs));

    QTRY_VERIFY(shown(screen, u"resultsState"_qs));
    const QList<QQuickItem*> servers = ScreenHarness::shownItemsIn(screen, u"serverRow"_qs);
    // The tested names all go through the system's resolver, so one server is listed however many
    // names there are.
    QCOMPARE(servers.size(), 1);
    QCOMPARE(textIn(servers.at(0), u"serverAddress"_qs), u"System Default"_qs);
    QCOMPARE(textIn(servers.at(0), u"serverProvider"_qs), u"ISP / Auto-Configured"_qs);
    // The model's status is plain "Active"; the check mark is put in front by the screen.
    QCOMPARE(textIn(servers.at(0), u"serverStatus"_qs), u"\u2705 Active"_qs);

    const QList<QQuickItem*> rows = ScreenHarness::shownItemsIn(screen, u"resultRow"_qs);
    // Results stand in the order of the configured names, not in the order of their times.
    QCOMPARE(textsOf(rows, u"resultDomain"_qs), wireless.config.dnsTestNames);
    QCOMPARE(textsOf(rows, u"resultAddress"_qs), (QStringList{u"192.0.2.1"_qs, u"2001:db8::1"_qs, u"Failed"_qs}));
    // Fast in green, slow in amber (the answer held back 80 ms), a failure as a warning without
    // a time. The quick answer is timed on a loaded machine too, so its colour follows its time.
    const QList<DNSResolutionResult> results = qobject_cast<DNSCheckerViewModel*>(tool.viewModel())->resolutionResults();
    // The answer is held back 80 ms and the limit is 50 ms, so this grade is certain, unlike that
    // of the first row.
    QVERIFY(!results.at(1).isFast());
    for (int i = 0; i < 2; ++i) {
        QVERIFY(shown(rows.at(i), u"resultDuration"_qs));
        QVERIFY(!shown(rows.at(i), u"resultFailed"_qs));
        QVERIFY(!shown(rows.at(i), u"resultReason"_qs));
        QCOMPARE(textIn(rows.at(i), u"resultDuration"_qs), results.at(i).durationText());
        const QColor colour = results.at(i).isFast() ? AppPalette::successGreen() : AppPalette::warningAmber();
        QCOMPARE(ScreenHarness::itemIn(rows.at(i), u"resultDuration"_qs)->property("color").value<QColor>().rgba(), colour.rgba());
    }
    QVERIFY(!shown(rows.at(2), u"resultDuration"_qs));
    QVERIFY(shown(rows.at(2), u"resultFailed"_qs));
    QVERIFY(shown(rows.at(2), u"resultReason"_qs));
    QCOMPARE(textIn(rows.at(2), u"resultReason"_qs), u"Name or service not known"_qs);
    // Three rows have two dividers between them.
    QCOMPARE(ScreenHarness::shownItemsIn(screen, u"resultDivider"_qs).size(), 2);
    QVERIFY2(!shown(rows.at(2), u"resultDivider"_qs), "no divider below the last row");
}

void TestConnectionToolScreens::dnsCheckerResolvesLocalhost()
{
    ScreenHarness harness;
    Wireless wireless(harness);
    // Changes the configuration already provided, which works because the screen has not been
    // opened yet.
    wireless.config.dnsTestNames = {QStringLiteral("localhost")};
    wireless.sources.makeResolver = &HostResolver::createSystem;
    const OpenedTool tool = openTool(harness, "showingDNSChecker", u"dnsCheckerSheet"_qs);
    QQuickItem* screen = tool.screen;
    QVERIFY(screen);

    QTRY_VERIFY_WITH_TIMEOUT(shown(screen, u"resultsState"_qs), 10000);
    const QList<QQuickItem*> rows = ScreenHarness::shownItemsIn(screen, u"resultRow"_qs);
    QCOMPARE(rows.size(), 1);
    const QString address = textIn(rows.at(0), u"resultAddress"_qs);
    // Which loopback address comes back depends on how the machine is set up, so both families are
    // accepted.
    QVERIFY2(address == u"127.0.0.1"_qs || address == u"::1"_qs, qPrintable(address));
    QVERIFY(shown(rows.at(0), u"resultDuration"_qs));
    QVERIFY(textIn(rows.at(0), u"resultDuration"_qs).endsWith(u" ms"_qs));
    // A single row is also the last one, so it has no divider.
    QCOMPARE(ScreenHarness::shownItemsIn(screen, u"resultDivider"_qs).size(), 0);
}

void TestConnectionToolScreens::bluetoothListsDevicesAndPauses()
{
    using State = BluetoothCentral::State;
    ScreenHarness harness;
    Wireless wireless(harness);
    const OpenedTool tool = openTool(harness, "showingBluetoothDevices", u"bluetoothDevicesSheet"_qs);
    QQuickItem* screen = tool.screen;
    QVERIFY(screen);
    // Set by the fixture's factory, so this shows that the screen took its central from the
    // provided sources.
    QVERIFY(wireless.central);
    QCOMPARE(tool.text(u"statusText"_qs), u"Bluetooth is not powered on."_qs);
    QCOMPARE(tool.text(u"foundText"_qs), u"0 Found"_qs);

    // The new state reaches the screen within this call, so the checks below need no waiting.
    wireless.central->report(State::poweredOn);
    QCOMPARE(tool.text(u"statusText"_qs), u"Scanning spectrum..."_qs);
    QCOMPARE(tool.item(u"statusDot"_qs)->property("color").value<QColor>(), AppPalette::successGreen());
    QVERIFY(shown(screen, u"listeningState"_qs));
    QCOMPARE(tool.item(u"toolbarIconButton"_qs)->property("iconName").toString(), u"pause.circle"_qs);

    wireless.central->advertise(u"AA"_qs, -85, u"Tag"_qs);
    // The first name is left out and the second one given, and the row must fall back to the
    // second. The next device has neither and is listed as unknown.
    wireless.central->advertise(u"BB"_qs, -40, std::nullopt, u"Watch"_qs);
    wireless.central->advertise(u"CC"_qs, -59);
    // Unlike a state change, advertisements may show up in the list with a delay, so the count is
    // waited for.
    QTRY_COMPARE(tool.text(u"foundText"_qs), u"3 Found"_qs);
    QVERIFY(!shown(screen, u"listeningState"_qs));
    const QList<QQuickItem*> rows = ScreenHarness::shownItemsIn(screen, u"deviceRow"_qs);
    // Sorted by signal, strongest first, although the devices arrived in the order AA, BB, CC.
    QCOMPARE(textsOf(rows, u"deviceName"_qs), (QStringList{u"Watch"_qs, u"Unknown Device"_qs, u"Tag"_qs}));
    // The distances fit 10^((-59 - dBm) / 20) metres: -59 gives 1, -40 gives about 0.11, shown as
    // 0.1, and -85 gives about 19.95, shown as 20.
    QCOMPARE(textsOf(rows, u"deviceSignal"_qs),
             (QStringList{u"-40 dBm \u2022 0.1 m"_qs, u"-59 dBm \u2022 1 m"_qs, u"-85 dBm \u2022 20 m"_qs}));

    QVERIFY(tool.click(u"toolbarIconButton"_qs));
    QCOMPARE(tool.text(u"statusText"_qs), u"Scan paused"_qs);
    QCOMPARE(tool.item(u"statusDot"_qs)->property("color").value<QColor>(), AppPalette::dangerRed());
    QCOMPARE(tool.item(u"toolbarIconButton"_qs)->property("iconName").toString(), u"play.circle"_qs);
    // Pausing stops the scan but keeps the devices found so far.
    QCOMPARE(ScreenHarness::shownItemsIn(screen, u"deviceRow"_qs).size(), 3);

    QVERIFY(tool.click(u"toolbarIconButton"_qs));
    QCOMPARE(tool.text(u"statusText"_qs), u"Scanning spectrum..."_qs);
    // Closes the sheet while the scan is running again, so the model is also torn down in its
    // active state.
    QVERIFY(tool.click(u"doneButton"_qs));
    QTRY_VERIFY(!tool.sheet);
}

void TestConnectionToolScreens::bluetoothNamesArePlainText()
{
    ScreenHarness harness;
    Wireless wireless(harness);
    const OpenedTool tool = openTool(harness, "showingBluetoothDevices", u"bluetoothDevicesSheet"_qs);
    QQuickItem* screen = tool.screen;
    QVERIFY(screen);
    wireless.central->report(BluetoothCentral::State::poweredOn);
    // Marked up, the second name would draw just as wide as the first.
    wireless.central->advertise(u"AA"_qs, -40, u"Watch"_qs);
    // The weaker signal puts this device second, which is why it is rows.at(1) below.
    wireless.central->advertise(u"BB"_qs, -50, u"<i></i>Watch"_qs);
    QTRY_COMPARE(ScreenHarness::shownItemsIn(screen, u"deviceRow"_qs).size(), 2);
    const QList<QQuickItem*> rows = ScreenHarness::shownItemsIn(screen, u"deviceRow"_qs);
    QCOMPARE(textIn(rows.at(1), u"deviceName"_qs), u"<i></i>Watch"_qs);
    // The text property holds the same characters however they are drawn, so only the width tells
    // whether the tags are shown as text.
    QVERIFY(ScreenHarness::itemIn(rows.at(1), u"deviceName"_qs)->implicitWidth()
            > ScreenHarness::itemIn(rows.at(0), u"deviceName"_qs)->implicitWidth());
}

void TestConnectionToolScreens::bluetoothWithoutAnAdapter()
{
    ScreenHarness harness;
    Wireless wireless(harness);
    // Replaces the fixture's factory, so wireless.central stays null in this test and must not be
    // used.
    wireless.sources.makeCentral = &BluetoothCentral::createSystem;
    const OpenedTool tool = openTool(harness, "showingBluetoothDevices", u"bluetoothDevicesSheet"_qs);
    QQuickItem* screen = tool.screen;
    QVERIFY(screen);
    // The system's answer may arrive after the screen has opened, so the status is waited for.
    QTRY_COMPARE(tool.text(u"statusText"_qs), u"Bluetooth Unsupported"_qs);
    QCOMPARE(tool.text(u"foundText"_qs), u"0 Found"_qs);
    QVERIFY(!shown(screen, u"listeningState"_qs));
    QCOMPARE(tool.item(u"statusDot"_qs)->property("color").value<QColor>(), AppPalette::dangerRed());
}

// The GUI form of the test main, since these tests open windows.
VENDRAKE_TEST_MAIN_GUI(TestConnectionToolScreens)
#include "tst_connectiontoolscreens.moc"
