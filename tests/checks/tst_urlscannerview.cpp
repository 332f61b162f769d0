/*
 * Drives the address checking sheet as a user would, by typing, pressing Return and clicking, and
 * reads the result back from the visible items and the view model. A test first calls
 * makeClient(), which serves a list and waits for the load to end, then openScreen(), which hands
 * that client and a manual clock to the harness and finds the model. request() merely asks for a
 * check; it runs once the test advances the clock by checkDelayMs. Network loads, by contrast, run
 * in real time and are waited for.
 */
#include "ScreenHarness.h"

#include "LocalHttpServer.h"
#include "MainLoop.h"
#include "ManualTimeSource.h"
#include "checks/model/URLScannerClient.h"
#include "checks/model/URLScannerViewModel.h"
#include "components/AppPalette.h"

#include <QPointer>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

namespace {

// The URL checker as the tools menu presents it.
const QByteArray presenter = R"(
    import QtQuick
    import VendrakeTessaly.checks
    import VendrakeTessaly.components
    Item {
        property alias showing: urlScannerSheet.presented
        Sheet {
            id: urlScannerSheet
            objectName: "urlScannerSheet"
            minimumWidth: 500
            minimumHeight: 700
            content: Component { URLScannerView {} }
        }
    }
)";

// Twelve keywords that one address can hold all of, and one that no test address holds.
QByteArray twelveKeywords()
{
    // Two digits and a closing "x" keep one keyword from being part of another, as "kw1" would be
    // of "kw12", and make text order equal number order. The extra entry keeps the number of
    // matches below the size of the list.
    QByteArray list;
    for (int i = 1; i <= 12; ++i)
        list += QByteArray("kw") + QByteArray::number(i).rightJustified(2, '0') + "x\n";
    return list + "never-matched\n";
}

QString addressWithKeywords(int count)
{
    QStringList parts;
    for (int i = 1; i <= count; ++i)
        parts << QStringLiteral("KW%1X").arg(i, 2, 10, QLatin1Char('0'));
    return QStringLiteral("https://") + parts.join(QLatin1Char('-')) + QStringLiteral(".example/login");
}

// The visible items of that name below the item, in the order they are laid out: rows made by a
// repeater are its parent's children, not the repeater's.
QStringList shownTexts(QQuickItem* scope, const QString& objectName)
{
    // Walks the tree depth first, a parent before its children. A hidden child is skipped with
    // everything below it. The scope itself is not tested for visibility, but it must exist.
    QStringList texts;
    for (QQuickItem* child : scope->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == objectName)
            texts << child->property("text").toString();
        texts << shownTexts(child, objectName);
    }
    return texts;
}

// Besides being compared as text, this tells the status card test whether to expect the green or
// the red verdict.
const QString safeMessage = QStringLiteral("✅ URL appears SAFE, not fount in our Database but still could be malicious");

} // namespace

class TestURLScannerView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listStateOnTheStatusCard_data();
    void listStateOnTheStatusCard();
    void resultCardListsTenThreatsAndCountsTheRest_data();
    void resultCardListsTenThreatsAndCountsTheRest();
    void logKeepsOneBlockPerCheck();
    void checkWaitsHalfASecondForTheAddressItWasAskedFor();
    void emptyFieldChecksNothing();
    void overlongAddressIsNotChecked();
    void refreshShowsItsWorkAndAFailureKeepsTheList();
    void reopeningStartsEmptyButKeepsTheList();
    void timeFormats_data();
    void timeFormats();

private:
    // Serves the list, makes the client and waits for its first load to end.
    bool makeClient(const LocalHttpServer::Response& list);
    // Needs makeClient() first, since it hands out the client. Returns null if the sheet, the
    // screen or its view model cannot be found, and sets m_sheet and m_model for the helpers
    // below.
    QQuickWindow* openScreen(ScreenHarness& harness);
    // Gives "<not shown>" for an item that is missing or hidden, so a test can compare against
    // that instead of checking visibility separately.
    QString textOf(const char* objectName) const;
    bool isShown(const char* objectName) const;
    // Types the address and presses Return in the field.
    bool request(ScreenHarness& harness, const QString& address);

    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<URLScannerClient> m_client;
    std::unique_ptr<ManualTimeSource> m_time;
    // Becomes null by itself when the window is destroyed, which is how the reopening test notices
    // that the sheet has closed.
    QPointer<QQuickWindow> m_sheet;
    // Borrowed from the open screen, not owned, and usable while that screen exists.
    URLScannerViewModel* m_model = nullptr;
};

// QtTest runs this before each test and each data row on the same object, so what the previous one
// left in the members is replaced here.
void TestURLScannerView::init()
{
    m_server = std::make_unique<LocalHttpServer>();
    QVERIFY(m_server->isListening());
    // A fixed moment, moved on solely by the tests, so delays take no real time and log times can
    // be predicted.
    m_time = std::make_unique<ManualTimeSource>(QDateTime(QDate(2026, 3, 14), QTime(15, 4, 5)));
    m_sheet = nullptr;
    m_model = nullptr;
}

void TestURLScannerView::cleanup()
{
    // The client goes before the server, so that a load still running does not see its server
    // vanish. The harness is a local of each test, so the screen using the client is already gone.
    m_client.reset();
    m_server.reset();
}

bool TestURLScannerView::makeClient(const LocalHttpServer::Response& list)
{
    // The route has to be in place before the client exists, because its constructor sends the
    // first request.
    m_server->route("GET", QStringLiteral("/keywords.txt"), list);
    m_client = std::make_unique<URLScannerClient>(m_server->url(QStringLiteral("/keywords.txt")));
    // Attaching the spy after construction misses nothing: the load ends in the event loop, which
    // first runs in wait().
    QSignalSpy ended(m_client.get(), &URLScannerClient::isLoadingChanged);
    // True means the load has ended, not that it succeeded; the failure rows depend on that.
    return m_client->isLoading() && ended.wait(10000) && !m_client->isLoading();
}

QQuickWindow* TestURLScannerView::openScreen(ScreenHarness& harness)
{
    // Services are provided before the sheet is presented, because the screen needs them as it is
    // created. The clock is registered under its interface, TimeSource, and not under its own
    // type.
    harness.services().provide(*m_client);
    harness.services().provide<TimeSource>(*m_time);
    m_sheet = harness.presentSheet(presenter, "showing", QStringLiteral("urlScannerSheet"));
    if (!m_sheet)
        return nullptr;
    QQuickItem* screen = ScreenHarness::itemIn(m_sheet, QStringLiteral("urlScannerView"));
    m_model = screen ? qobject_cast<URLScannerViewModel*>(screen->property("viewModel").value<QObject*>()) : nullptr;
    return m_model ? m_sheet : nullptr;
}

QString TestURLScannerView::textOf(const char* objectName) const
{
    QQuickItem* item = ScreenHarness::itemIn(m_sheet, QString::fromLatin1(objectName));
    return item && item->isVisible() ? item->property("text").toString() : QStringLiteral("<not shown>");
}

bool TestURLScannerView::isShown(const char* objectName) const
{
    QQuickItem* item = ScreenHarness::itemIn(m_sheet, QString::fromLatin1(objectName));
    return item && item->isVisible();
}

bool TestURLScannerView::request(ScreenHarness& harness, const QString& address)
{
    QQuickItem* field = ScreenHarness::itemIn(m_sheet, QStringLiteral("urlField"));
    if (!field)
        return false;
    // Typing adds to what the field holds, so an earlier address would otherwise stay in front of
    // the new one.
    QMetaObject::invokeMethod(field, "clear");
    if (!harness.type(QStringLiteral("urlField"), address))
        return false;
    // The key goes to the window and reaches the field through the focus it has from being typed
    // into.
    QTest::keyClick(m_sheet, Qt::Key_Return);
    return true;
}

void TestURLScannerView::listStateOnTheStatusCard_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("listStatus");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");

    // The blank line does not count and "Malware" is trimmed, which leaves three keywords, of
    // which the address holds one.
    QTest::newRow("loaded") << 200 << QByteArray("phish\n  Malware\t\n\nfree-gift\n") << false
                            << "3 threat keywords loaded" << "http://free-gift.example/"
                            << "⚠️ UNSAFE URL - 1 threat(s) detected" << "";
    // Line by line, without the carriage returns sticking to the keywords.
    QTest::newRow("CRLF line ends") << 200 << QByteArray("phish\r\nfree-gift\r\n") << false
                                    << "2 threat keywords loaded" << "http://phish.example/"
                                    << "⚠️ UNSAFE URL - 1 threat(s) detected" << "";
    QTest::newRow("empty list") << 200 << QByteArray() << false << "0 threat keywords loaded"
                                << "http://phish.example/" << safeMessage << "";
    // Before any list has loaded the address is not called safe, and the card says why.
    QTest::newRow("404") << 404 << QByteArray("phish\n") << false << "Threat list not loaded"
                         << "http://phish.example/" << URLScannerClient::listUnavailableMessage()
                         << "Failed to fetch database: ";
    // With drop set, the status and body of the row are not used: the connection ends without an
    // answer.
    QTest::newRow("unreachable") << 0 << QByteArray() << true << "Threat list not loaded"
                                 << "http://phish.example/" << URLScannerClient::listUnavailableMessage()
                                 << "Failed to fetch database: ";
}

void TestURLScannerView::listStateOnTheStatusCard()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, drop);
    QFETCH(QString, listStatus);
    QFETCH(QString, address);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    QVERIFY(makeClient(drop ? LocalHttpServer::Response::dropped() : LocalHttpServer::Response::text(status, body)));
    ScreenHarness harness;
    QVERIFY(openScreen(harness));

    // An empty reason marks the rows in which a list was loaded; the expected icon, date line and
    // colours follow from it.
    const bool loaded = reason.isEmpty();
    QCOMPARE(textOf("listStatus"), listStatus);
    const QColor iconColour = loaded ? AppPalette::successGreen() : AppPalette::warningAmber();
    // Colours are compared as text with their alpha, so a failure prints readable values and a
    // wrong opacity shows too.
    QCOMPARE(ScreenHarness::itemIn(m_sheet, QStringLiteral("listStatusIcon"))->property("color").value<QColor>().name(QColor::HexArgb),
             iconColour.name(QColor::HexArgb));
    if (loaded)
        QCOMPARE(textOf("lastUpdated"), QStringLiteral("Last updated: ")
                                            + URLScannerViewModel::shortDateTime(m_client->lastUpdated(), QLocale::system()));
    else
        QCOMPARE(textOf("lastUpdated"), QStringLiteral("<not shown>"));

    QVERIFY(request(harness, address));
    m_time->advance(URLScannerViewModel::checkDelayMs);
    QVERIFY(isShown("scanResult"));
    QCOMPARE(textOf("verdictMessage"), message);
    // A hidden reason line reads "<not shown>". For a failed load just the start is compared,
    // since the rest is the network error's own text.
    QVERIFY(textOf("verdictReason").startsWith(loaded ? QStringLiteral("<not shown>") : reason));
    QCOMPARE(m_model->scanResultChecked(), loaded);
    // Amber means no verdict because there is no list, green that nothing was found, red that a
    // keyword matched.
    const QColor verdict = !loaded ? AppPalette::warningAmber()
        : message == safeMessage   ? AppPalette::successGreen()
                                   : AppPalette::dangerRed();
    QCOMPARE(ScreenHarness::itemIn(m_sheet, QStringLiteral("verdictMessage"))->property("color").value<QColor>().name(QColor::HexArgb),
             verdict.name(QColor::HexArgb));
    QVERIFY(m_model->scanLogs().contains(QStringLiteral("Result: ") + message + QLatin1Char('\n')));
}

void TestURLScannerView::resultCardListsTenThreatsAndCountsTheRest_data()
{
    QTest::addColumn<int>("matches");
    QTest::addColumn<QString>("more");
    QTest::addColumn<QString>("logged");
    // Two limits at once: the card shows ten rows and counts the other 12 - 10 = 2, while the log
    // names the first five and stops.
    QTest::newRow("twelve") << 12 << "...and 2 more" << "kw01x, kw02x, kw03x, kw04x, kw05x";
    // At the limit itself all ten fit, so no line for the rest may appear.
    QTest::newRow("exactly ten") << 10 << "<not shown>" << "kw01x, kw02x, kw03x, kw04x, kw05x";
    QTest::newRow("two") << 2 << "<not shown>" << "kw01x, kw02x";
    // Safe: the green row alone, and no "Threats found: " line.
    QTest::newRow("none") << 0 << "<not shown>" << "";
}

void TestURLScannerView::resultCardListsTenThreatsAndCountsTheRest()
{
    QFETCH(int, matches);
    QFETCH(QString, more);
    QFETCH(QString, logged);
    QVERIFY(makeClient(LocalHttpServer::Response::text(200, twelveKeywords())));
    ScreenHarness harness;
    QVERIFY(openScreen(harness));
    QVERIFY(request(harness, addressWithKeywords(matches)));
    m_time->advance(URLScannerViewModel::checkDelayMs);

    QCOMPARE(isShown("threatsCard"), matches > 0);
    QStringList expected;
    for (int i = 1; i <= std::min(matches, 10); ++i)
        expected << QStringLiteral("kw%1x").arg(i, 2, 10, QLatin1Char('0'));
    QStringList rows = shownTexts(ScreenHarness::itemIn(m_sheet, QStringLiteral("threatsCard")), QStringLiteral("threatKeyword"));
    // Sorted by text, which the two digits make the same as keyword order, so the comparison does
    // not depend on the order in which the rows lie in the item tree.
    rows.sort();
    QCOMPARE(rows, expected);
    QCOMPARE(textOf("moreThreats"), more);
    // The line break after the expected names proves that the log stops there: with twelve matches
    // a sixth name would follow "kw05x" and the text would not be found.
    QCOMPARE(m_model->scanLogs().contains(QStringLiteral("Threats found: ") + logged + QLatin1Char('\n')), matches > 0);
    // The check above looks for one exact line. This one also rules out any other "Threats found:
    // " line when nothing matched.
    QCOMPARE(m_model->scanLogs().contains(QStringLiteral("Threats found: ")), matches > 0);
}

void TestURLScannerView::logKeepsOneBlockPerCheck()
{
    QVERIFY(makeClient(LocalHttpServer::Response::text(200, "phish\nlogin\n")));
    ScreenHarness harness;
    QVERIFY(openScreen(harness));
    QCOMPARE(textOf("scanLogs"), QStringLiteral("Scan logs will appear here...\n"));

    QVERIFY(request(harness, QStringLiteral("https://example.org/")));
    m_time->advance(URLScannerViewModel::checkDelayMs);
    // The clock stands still between advances, so this is the very time at which the check wrote
    // its log entry.
    const QString first = URLScannerViewModel::logTime(m_time->now(), QLocale::system());
    // More than a minute, so the two entries carry different times even in a locale that leaves
    // out the seconds.
    m_time->advance(61'000);
    // Outside text is shown as typed, markup and all.
    QVERIFY(request(harness, QStringLiteral("http://<b>PHISH</b>.example/Login")));
    m_time->advance(URLScannerViewModel::checkDelayMs);
    const QString second = URLScannerViewModel::logTime(m_time->now(), QLocale::system());
    QVERIFY(first != second);

    // The second address matches both keywords despite its capitals, and they are logged as the
    // list spells and orders them. The three values are filled in by a single arg() call, so text
    // already inserted is not searched for further placeholders.
    const QString expected = QStringLiteral("Scan logs will appear here...\n"
                                            "[%1] Scanned: https://example.org/\n"
                                            "Result: %3\n"
                                            "---\n"
                                            "[%2] Scanned: http://<b>PHISH</b>.example/Login\n"
                                            "Result: ⚠️ UNSAFE URL - 2 threat(s) detected\n"
                                            "Threats found: phish, login\n"
                                            "---\n")
                                 .arg(first, second, safeMessage);
    QCOMPARE(textOf("scanLogs"), expected);
    QCOMPARE(ScreenHarness::itemIn(m_sheet, QStringLiteral("scanLogs"))->property("textFormat").toInt(), int(Qt::PlainText));
    // The field keeps the address.
    QCOMPARE(ScreenHarness::itemIn(m_sheet, QStringLiteral("urlField"))->property("text").toString(),
             QStringLiteral("http://<b>PHISH</b>.example/Login"));

    // Clearing restores the placeholder exactly; the result card stays.
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("clearLogsButton"))));
    QCOMPARE(textOf("scanLogs"), QStringLiteral("Scan logs will appear here...\n"));
    QVERIFY(isShown("scanResult"));
}

void TestURLScannerView::checkWaitsHalfASecondForTheAddressItWasAskedFor()
{
    QVERIFY(makeClient(LocalHttpServer::Response::text(200, "phish\n")));
    ScreenHarness harness;
    QVERIFY(openScreen(harness));
    QQuickItem* button = ScreenHarness::itemIn(m_sheet, QStringLiteral("scanButton"));
    QVERIFY(request(harness, QStringLiteral("http://phish.example/")));
    QVERIFY(m_model->isScanning());
    // The button is blocked during the wait, but Return in the field is not, and the second
    // request below relies on that.
    QVERIFY(!button->isEnabled());
    QVERIFY(ScreenHarness::itemIn(button, QStringLiteral("scanBusy"))->isVisible());

    // Emptied during the wait: the check is still of the address that was asked for.
    QMetaObject::invokeMethod(ScreenHarness::itemIn(m_sheet, QStringLiteral("urlField")), "clear");
    QCOMPARE(m_model->urlInput(), QString());
    // Return again while one waits: a second check of what the field then holds.
    QVERIFY(harness.type(QStringLiteral("urlField"), QStringLiteral("https://example.org/")));
    // The second check is asked for 200 ms after the first, so it falls due at checkDelayMs + 200.
    m_time->advance(200);
    QTest::keyClick(m_sheet, Qt::Key_Return);

    // 200 + (checkDelayMs - 201) is one millisecond short of the first deadline, so no result may
    // exist yet; the next single millisecond brings it.
    m_time->advance(URLScannerViewModel::checkDelayMs - 201);
    QVERIFY(!m_model->hasScanResult());
    m_time->advance(1);
    QVERIFY(m_model->hasScanResult());
    // A threat is found although the field now holds a harmless address, so the address was taken
    // when the check was requested.
    QCOMPARE(textOf("verdictMessage"), QStringLiteral("⚠️ UNSAFE URL - 1 threat(s) detected"));
    QVERIFY(m_model->scanLogs().contains(QStringLiteral("] Scanned: http://phish.example/\n")));
    // The first check to run ends the busy state.
    QVERIFY(!m_model->isScanning());
    QVERIFY(button->isEnabled());

    // Reaches the second deadline. That check still runs and replaces the result, even though the
    // first one has already ended the busy state.
    m_time->advance(200);
    QCOMPARE(textOf("verdictMessage"), safeMessage);
    QCOMPARE(m_model->scanLogs().count(QStringLiteral("---\n")), 2);
    QVERIFY(m_model->scanLogs().endsWith(QStringLiteral("] Scanned: https://example.org/\nResult: ") + safeMessage
                                         + QStringLiteral("\n---\n")));
}

void TestURLScannerView::emptyFieldChecksNothing()
{
    QVERIFY(makeClient(LocalHttpServer::Response::text(200, "phish\n")));
    ScreenHarness harness;
    QVERIFY(openScreen(harness));
    QQuickItem* button = ScreenHarness::itemIn(m_sheet, QStringLiteral("scanButton"));
    QVERIFY(!button->isEnabled());
    // Without focus the key would not reach the field, and the test would pass without trying
    // anything.
    ScreenHarness::itemIn(m_sheet, QStringLiteral("urlField"))->forceActiveFocus();
    QTest::keyClick(m_sheet, Qt::Key_Return);
    QVERIFY(!m_model->isScanning());
    // No timer means that no check was put off until later either, which isScanning() alone would
    // not show.
    QCOMPARE(m_time->pendingTimers(), 0);

    // A blank is an address like any other.
    QVERIFY(harness.type(QStringLiteral("urlField"), QStringLiteral(" ")));
    QVERIFY(button->isEnabled());
    QVERIFY(ScreenHarness::click(button));
    m_time->advance(URLScannerViewModel::checkDelayMs);
    // Two blanks follow the colon: one belongs to the log format, the other is the address.
    QVERIFY(m_model->scanLogs().contains(QStringLiteral("] Scanned:  \n")));
}

void TestURLScannerView::overlongAddressIsNotChecked()
{
    QVERIFY(makeClient(LocalHttpServer::Response::text(200, "phish\n")));
    ScreenHarness harness;
    QVERIFY(openScreen(harness));
    // The fixed part has 25 characters and the filling 75, so this is the first 100 characters,
    // the part the log shows before the ellipsis.
    const QString start = QStringLiteral("https://phish.example/?q=") + QString(75, QLatin1Char('a'));
    // Filled up to exactly 20000 characters, the number the reason line must quote. It is set on
    // the model directly, which avoids 20000 key presses.
    m_model->setUrlInput(start + QString(20000 - start.size(), QLatin1Char('a')));
    m_model->startScan();
    m_time->advance(URLScannerViewModel::checkDelayMs);

    // The address contains "phish", yet it counts as unchecked: neither a threat nor the safe
    // message may be reported for text that was not searched.
    QVERIFY(!m_model->scanResultChecked());
    QCOMPARE(textOf("verdictMessage"), QStringLiteral("⚠️ Address too long - this address could not be checked"));
    QCOMPARE(textOf("verdictReason"), QStringLiteral("Addresses of up to 8192 characters can be checked; this one has 20000."));
    QVERIFY(!isShown("threatsCard"));
    QVERIFY(m_model->scanLogs().endsWith(QStringLiteral("] Scanned: ") + start + QStringLiteral("…\nResult: ⚠️ Address too long - "
                                                                                            "this address could not be checked\n---\n")));
}

void TestURLScannerView::refreshShowsItsWorkAndAFailureKeepsTheList()
{
    QVERIFY(makeClient(LocalHttpServer::Response::text(200, "phish\nmalware\n")));
    ScreenHarness harness;
    QVERIFY(openScreen(harness));
    const QString updated = textOf("lastUpdated");
    QCOMPARE(textOf("listStatus"), QStringLiteral("2 threat keywords loaded"));

    // Holds the answer back until it is opened. Without it the reload could end before the busy
    // state is looked at.
    auto gate = std::make_shared<LocalHttpServer::Gate>();
    LocalHttpServer::Response failing = LocalHttpServer::Response::text(500, "down");
    failing.gate = gate;
    // Replaces the good answer for the same path before the click, so the refresh is the request
    // that fails.
    m_server->route("GET", QStringLiteral("/keywords.txt"), failing);
    QQuickItem* refresh = ScreenHarness::itemIn(m_sheet, QStringLiteral("refreshButton"));
    QVERIFY(ScreenHarness::click(refresh));
    QVERIFY(m_client->isLoading());
    QVERIFY(!refresh->isEnabled());
    QVERIFY(isShown("refreshBusy"));
    // While it loads, checks use the list there is.
    QCOMPARE(textOf("listStatus"), QStringLiteral("2 threat keywords loaded"));

    gate->open();
    QTRY_VERIFY(!m_client->isLoading());
    QVERIFY(refresh->isEnabled());
    QVERIFY(!isShown("refreshBusy"));
    QCOMPARE(textOf("listStatus"), QStringLiteral("2 threat keywords loaded"));
    // The date shown is still that of the list in use; a failed refresh must not make the list
    // look newer.
    QCOMPARE(textOf("lastUpdated"), updated);
    // One request from the client's construction and one from the click, so the failure was not
    // followed by a retry.
    QCOMPARE(m_server->requests(QStringLiteral("/keywords.txt")).size(), 2);
}

void TestURLScannerView::reopeningStartsEmptyButKeepsTheList()
{
    QVERIFY(makeClient(LocalHttpServer::Response::text(200, "phish\n")));
    ScreenHarness harness;
    QVERIFY(openScreen(harness));
    QVERIFY(request(harness, QStringLiteral("http://phish.example/")));
    m_time->advance(URLScannerViewModel::checkDelayMs);
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("doneButton"))));
    // Closing is not immediate. Waiting until the window is destroyed makes sure that the lookup
    // below finds the new sheet and not the old one.
    QTRY_VERIFY(!m_sheet);

    harness.root()->setProperty("showing", true);
    m_sheet = harness.sheetWindow(QStringLiteral("urlScannerSheet"));
    QVERIFY(m_sheet);
    QTRY_VERIFY(m_sheet->isExposed());
    auto* model = qobject_cast<URLScannerViewModel*>(
        ScreenHarness::itemIn(m_sheet, QStringLiteral("urlScannerView"))->property("viewModel").value<QObject*>());
    QVERIFY(model && model != m_model);
    // Input, result and log belong to the view model and start afresh with it. The keyword list
    // belongs to the client, which outlives the sheet, so its count is still there.
    QCOMPARE(model->urlInput(), QString());
    QVERIFY(!model->hasScanResult());
    QCOMPARE(model->scanLogs(), QStringLiteral("Scan logs will appear here...\n"));
    QCOMPARE(textOf("listStatus"), QStringLiteral("1 threat keywords loaded"));
    // Opening does not download the list again.
    QCOMPARE(m_server->requests(QStringLiteral("/keywords.txt")).size(), 1);
}

void TestURLScannerView::timeFormats_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("logTime");
    QTest::addColumn<QString>("shortDateTime");
    // Covers a 12-hour clock and, in the next row, a 24-hour one with the day before the month.
    // The log time has seconds; the short date and time leaves them out.
    QTest::newRow("en_US") << "en_US" << "3:04:05 PM" << "Mar 14, 2026 3:04 PM";
    QTest::newRow("de_DE") << "de_DE" << "15:04:05" << "14. März 2026 15:04";
}

void TestURLScannerView::timeFormats()
{
    QFETCH(QString, locale);
    QFETCH(QString, logTime);
    QFETCH(QString, shortDateTime);
    const QDateTime when(QDate(2026, 3, 14), QTime(15, 4, 5));
    // Some versions of the locale data put a narrow no-break space (U+202F) before AM or PM and
    // others a plain blank. Replacing it lets one expected text serve for both.
    QCOMPARE(URLScannerViewModel::logTime(when, QLocale(locale)).replace(QChar(0x202F), QLatin1Char(' ')), logTime);
    QCOMPARE(URLScannerViewModel::shortDateTime(when, QLocale(locale)).replace(QChar(0x202F), QLatin1Char(' ')), shortDateTime);
}

// This variant runs the tests with a GUI application, which windows and key events need. The
// include after it brings in the moc output, required because the Q_OBJECT class is defined in a
// source file and not in a header.
VENDRAKE_TEST_MAIN_GUI(TestURLScannerView)
#include "tst_urlscannerview.moc"
