#include "TestMain.h"

#include "LocalHttpServer.h"
#include "checks/URLScannerClient.h"
#include "platform/Console.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

class TestURLScannerClient : public QObject {
    Q_OBJECT

private slots:
    void scanURL_data();
    void scanURL();
    void parseKeywords_data();
    void parseKeywords();
    void loadsTheListAndReportsIt();
    void failedLoadsKeepThePreviousList_data();
    void failedLoadsKeepThePreviousList();
    void unreachableServerIsReported();
    void invalidAddressIsReported();
};

void TestURLScannerClient::scanURL_data()
{
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("found");

    const QStringList list{QStringLiteral("phish"), QStringLiteral("free gift"), QStringLiteral("exe"),
                           QStringLiteral("phish"), QStringLiteral("café")};
    QTest::newRow("inside a longer word") << list << "https://phishing-site.com" << QStringList{"phish", "phish"};
    QTest::newRow("in the query") << QStringList{"login"} << "https://example.com/?next=login" << QStringList{"login"};
    QTest::newRow("capitals in the address") << QStringList{"paypal"} << "HTTPS://PAYPAL-SECURE.NET" << QStringList{"paypal"};
    QTest::newRow("three letters anywhere") << list << "https://news.executive.org" << QStringList{"exe"};
    QTest::newRow("blank inside a keyword") << list << "https://x.com/free gift" << QStringList{"free gift"};
    QTest::newRow("blank missing") << list << "https://x.com/freegift" << QStringList{};
    QTest::newRow("canonically equivalent") << list << QStringLiteral("https://cafe\u0301.fr") << QStringList{QStringLiteral("café")};
    QTest::newRow("empty address") << list << "" << QStringList{};
    QTest::newRow("no list") << QStringList{} << "https://phish.com" << QStringList{};
}

void TestURLScannerClient::scanURL()
{
    QFETCH(QStringList, keywords);
    QFETCH(QString, address);
    QFETCH(QStringList, found);
    const URLScanResult result = URLScannerClient::scanURL(address, keywords);
    QCOMPARE(result.foundThreats, found);
    QCOMPARE(result.isValid, found.isEmpty());
    QCOMPARE(result.message, found.isEmpty()
                 ? QStringLiteral("✅ URL appears SAFE, not fount in our Database but still could be malicious")
                 : QStringLiteral("⚠️ UNSAFE URL - %1 threat(s) detected").arg(found.size()));
}

void TestURLScannerClient::parseKeywords_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("keywords");
    QTest::newRow("plain lines") << QByteArray("phish\nmalware\n") << true << QStringList{"phish", "malware"};
    QTest::newRow("trimmed, folded, empty lines skipped")
        << QByteArray(" \tFree Gift \t\n\n   \n\xC2\xA0Login\xC2\xA0\n") << true << QStringList{"free gift", "login"};
    QTest::newRow("CR LF line ends") << QByteArray("phish\r\nmalware\r\n") << true << QStringList{"phish", "malware"};
    QTest::newRow("duplicates kept") << QByteArray("a\nA\n") << true << QStringList{"a", "a"};
    QTest::newRow("empty file") << QByteArray() << true << QStringList{};
    QTest::newRow("not UTF-8") << QByteArray("phish\n\xFF\xFE\n") << false << QStringList{};
}

void TestURLScannerClient::parseKeywords()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, valid);
    QFETCH(QStringList, keywords);
    const std::optional<QStringList> parsed = URLScannerClient::parseKeywords(data);
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, keywords);
}

void TestURLScannerClient::loadsTheListAndReportsIt()
{
    LocalHttpServer server;
    server.route("GET", QStringLiteral("/list.txt"), LocalHttpServer::Response::text(200, "Phish\nmalware\n"));
    ConsoleCapture capture;
    URLScannerClient client(server.url(QStringLiteral("/list.txt")));
    QVERIFY(client.isLoading());
    QVERIFY(!client.hasLoadedList());
    QCOMPARE(client.scanURL(QStringLiteral("https://phish.com")).isValid, true); // no list yet: nothing found

    QTRY_VERIFY(!client.isLoading());
    QCOMPARE(client.threatKeywords(), (QStringList{"phish", "malware"}));
    QVERIFY(client.lastUpdated().isValid());
    QCOMPARE(client.errorMessage(), QString());
    QCOMPARE(capture.lines(), QStringList{QStringLiteral("✅ Threat database loaded: 2 keywords")});
    QCOMPARE(client.scanURL(QStringLiteral("https://PHISH.com")).foundThreats, QStringList{"phish"});

    // An empty list loads too.
    server.route("GET", QStringLiteral("/list.txt"), LocalHttpServer::Response::text(200, QByteArray()));
    client.loadThreatDatabase();
    QTRY_VERIFY(!client.isLoading());
    QVERIFY(client.threatKeywords().isEmpty());
    QVERIFY(capture.contains(QStringLiteral("✅ Threat database loaded: 0 keywords")));
}

void TestURLScannerClient::failedLoadsKeepThePreviousList_data()
{
    QTest::addColumn<LocalHttpServer::Response>("failure");
    QTest::addColumn<QString>("messageStart");
    QTest::newRow("not found page") << LocalHttpServer::Response::text(404, "<html>Not Found</html>\n")
                                    << QStringLiteral("Failed to fetch database: ");
    QTest::newRow("server error") << LocalHttpServer::Response::text(500, "oops") << QStringLiteral("Failed to fetch database: ");
    QTest::newRow("dropped") << LocalHttpServer::Response::dropped() << QStringLiteral("Failed to fetch database: ");
    QTest::newRow("not UTF-8") << LocalHttpServer::Response::text(200, "\xFF\xFE") << QStringLiteral("Failed to parse database");
}

void TestURLScannerClient::failedLoadsKeepThePreviousList()
{
    QFETCH(LocalHttpServer::Response, failure);
    QFETCH(QString, messageStart);
    LocalHttpServer server;
    server.route("GET", QStringLiteral("/list.txt"), LocalHttpServer::Response::text(200, "phish\n"));
    URLScannerClient client(server.url(QStringLiteral("/list.txt")));
    QTRY_VERIFY(client.hasLoadedList() && !client.isLoading());
    const QDateTime loadedAt = client.lastUpdated();

    server.route("GET", QStringLiteral("/list.txt"), failure);
    client.loadThreatDatabase();
    QTRY_VERIFY(!client.isLoading());
    QVERIFY2(client.errorMessage().startsWith(messageStart), qPrintable(client.errorMessage()));
    QCOMPARE(client.threatKeywords(), QStringList{"phish"});
    QCOMPARE(client.lastUpdated(), loadedAt);

    // The next load clears the failure as it starts and replaces the list when it succeeds.
    server.route("GET", QStringLiteral("/list.txt"), LocalHttpServer::Response::text(200, "scam\n"));
    client.loadThreatDatabase();
    QCOMPARE(client.errorMessage(), QString());
    QTRY_VERIFY(!client.isLoading());
    QCOMPARE(client.threatKeywords(), QStringList{"scam"});
}

void TestURLScannerClient::unreachableServerIsReported()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    ConsoleCapture capture;
    URLScannerClient client(QUrl(QStringLiteral("http://127.0.0.1:%1/list.txt").arg(port)));
    QTRY_VERIFY(!client.isLoading());
    QVERIFY(client.errorMessage().startsWith(QStringLiteral("Failed to fetch database: ")));
    QVERIFY(!client.hasLoadedList());
    QCOMPARE(capture.lines().size(), 1);
    QVERIFY(capture.lines().first().startsWith(QStringLiteral("URLScanner Error: ")));
}

void TestURLScannerClient::invalidAddressIsReported()
{
    URLScannerClient client{QUrl()};
    QVERIFY(client.isLoading());
    QTRY_VERIFY(!client.isLoading());
    QCOMPARE(client.errorMessage(), QStringLiteral("Invalid Gist URL"));
}

VENDRAKE_TEST_MAIN_CORE(TestURLScannerClient)
#include "tst_urlscannerclient.moc"
