/*
 * Exercises the keyword client end to end: how list bytes become keywords, how an address is
 * searched for them, and how a download over loopback HTTP starts, ends, fails or is cut off.
 * Constructing a client starts its first load, which finishes in the event loop, so the loading
 * tests wait with QTRY_VERIFY before they look at the outcome. Those that need a second load
 * change what the server answers first and then call loadThreatDatabase(). The last test stands
 * apart and holds the keyword matcher to the results of a plain substring search.
 */
#include "TestMain.h"

#include "LocalHttpServer.h"
#include "OtherUser.h"
#include "checks/model/KeywordMatcher.h"
#include "checks/model/URLScannerClient.h"
#include "platform/Console.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Answers its first request with a one-keyword list, and every later one with a list that goes
// on until the client hangs up (or 128 MiB), its length announced or not; counts what it sent.
class EndlessListServer : public QObject {
public:
    // No port is given to listen(), so the system picks a free one and url() reads it back.
    // Signals are connected to lambdas, and the class needs no Q_OBJECT because it declares none
    // of its own.
    explicit EndlessListServer(bool announceLength)
        : m_announceLength(announceLength)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection may stand for several waiting sockets, hence the loop. The
            // single-shot connection answers a socket once, at its first bytes; a request arriving
            // in two pieces would otherwise be counted and answered twice.
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); }, Qt::SingleShotConnection);
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/list.txt").arg(m_server.serverPort())); }
    qint64 sent() const { return m_sent; }

private:
    // A whole number of chunks: 8 bytes repeated 8192 times make 64 KiB, and 2048 of those make
    // 128 MiB. The stream can therefore stop exactly at the length it announced.
    static constexpr qint64 limit = 128 * 1024 * 1024;

    // Replies without reading the request, so the path asked for plays no part; the order of
    // requests decides which list is served.
    void answer(QTcpSocket* socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (m_requests++ == 0) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nphish\n");
            socket->disconnectFromHost();
            return;
        }
        // Without a Content-Length, the end of the connection marks the end of the body, so the
        // client cannot know the size beforehand and has to count what arrives.
        socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n"
                      + (m_announceLength ? "Content-Length: " + QByteArray::number(limit) + "\r\n" : QByteArray()) + "\r\n");
        const QByteArray chunk = QByteArray("keyword\n").repeated(8192);
        // Runs again after each write has gone out, so it captures by value and outlives this
        // call. Waiting for an empty buffer keeps one chunk queued at a time; otherwise the whole
        // stream could pile up in memory and m_sent would say nothing about how long the client
        // kept reading.
        const auto more = [this, socket, chunk] {
            if (socket->bytesToWrite() > 0 || socket->state() != QAbstractSocket::ConnectedState)
                return;
            if (m_sent >= limit) {
                socket->disconnectFromHost();
                return;
            }
            m_sent += socket->write(chunk);
        };
        connect(socket, &QTcpSocket::bytesWritten, this, more);
        // If the header is still buffered this call returns at once, and the header's own
        // bytesWritten signal starts the stream.
        more();
    }

    QTcpServer m_server;
    bool m_announceLength;
    int m_requests = 0;
    // Bytes of the endless body handed to the socket, without headers or the first short list. It
    // can run ahead of what the client has read by whatever the socket buffers hold.
    qint64 m_sent = 0;
};

} // namespace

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
    void oversizedListsAreRefused_data();
    void oversizedListsAreRefused();
    void anotherUsersListServerIsNotUsed();
    void matcherAgreesWithPlainSearch();
};

void TestURLScannerClient::scanURL_data()
{
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("found");

    // "phish" is in the list twice on purpose: a match is reported once per list entry, so the
    // first row expects it twice.
    const QStringList list{QStringLiteral("phish"), QStringLiteral("free gift"), QStringLiteral("exe"),
                           QStringLiteral("phish"), QStringLiteral("café")};
    QTest::newRow("inside a longer word") << list << "https://phishing-site.com" << QStringList{"phish", "phish"};
    QTest::newRow("in the query") << QStringList{"login"} << "https://example.com/?next=login" << QStringList{"login"};
    QTest::newRow("capitals in the address") << QStringList{"paypal"} << "HTTPS://PAYPAL-SECURE.NET" << QStringList{"paypal"};
    QTest::newRow("three letters anywhere") << list << "https://news.executive.org" << QStringList{"exe"};
    QTest::newRow("blank inside a keyword") << list << "https://x.com/free gift" << QStringList{"free gift"};
    QTest::newRow("blank missing") << list << "https://x.com/freegift" << QStringList{};
    // The address spells the letter as e plus a combining accent, the keyword as one character.
    // They match only if both are brought to the same normal form before the search.
    QTest::newRow("canonically equivalent") << list << QStringLiteral("https://cafe\u0301.fr") << QStringList{QStringLiteral("café")};
    // All four overlap in the one word "phishing". A search that moved on past its first hit would
    // lose the shorter ones.
    QTest::newRow("keywords inside each other") << QStringList{"phishing", "phish", "shing", "hing"}
                                                << "https://phishing.example" << QStringList{"phishing", "phish", "shing", "hing"};
    QTest::newRow("list order, not the address's") << QStringList{"zeta", "alpha"} << "https://alpha-zeta.org"
                                                   << QStringList{"zeta", "alpha"};
    QTest::newRow("empty address") << list << "" << QStringList{};
    QTest::newRow("no list") << QStringList{} << "https://phish.com" << QStringList{};
}

// The verdict and the message both follow from the matches: none makes the address valid, and
// otherwise the message gives their number, repeated entries included. A list with "phish" twice
// yields "2 threat(s)" for one occurrence.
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
    // Folding makes both lines "a", and both stay, so the keyword count equals the number of
    // non-empty lines.
    QTest::newRow("duplicates kept") << QByteArray("a\nA\n") << true << QStringList{"a", "a"};
    // An empty file is a valid list without keywords, which must stay distinct from the missing
    // value that stands for unreadable data.
    QTest::newRow("empty file") << QByteArray() << true << QStringList{};
    // One undecodable line rejects the whole file; the good "phish" before it is not kept.
    QTest::newRow("not UTF-8") << QByteArray("phish\n\xFF\xFE\n") << false << QStringList{};
}

void TestURLScannerClient::parseKeywords()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, valid);
    QFETCH(QStringList, keywords);
    const std::optional<QStringList> parsed = URLScannerClient::parseKeywords(data);
    QCOMPARE(parsed.has_value(), valid);
    // A rejected file has no list to compare, and reading the optional then would be undefined.
    if (valid)
        QCOMPARE(*parsed, keywords);
}

void TestURLScannerClient::loadsTheListAndReportsIt()
{
    LocalHttpServer server;
    server.route("GET", QStringLiteral("/list.txt"), LocalHttpServer::Response::text(200, "Phish\nmalware\n"));
    // Must exist before the client, whose load writes the console line checked below.
    ConsoleCapture capture;
    URLScannerClient client(server.url(QStringLiteral("/list.txt")));
    QVERIFY(client.isLoading());
    QVERIFY(!client.hasLoadedList());
    // With no keywords scanURL() finds the address valid. Telling "nothing found" from "no list
    // yet" is left to refusal().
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
    // The body is perfectly readable text, so it would become keywords if the client did not go by
    // the status code.
    QTest::newRow("not found page") << LocalHttpServer::Response::text(404, "<html>Not Found</html>\n")
                                    << QStringLiteral("Failed to fetch database: ");
    QTest::newRow("server error") << LocalHttpServer::Response::text(500, "oops") << QStringLiteral("Failed to fetch database: ");
    QTest::newRow("dropped") << LocalHttpServer::Response::dropped() << QStringLiteral("Failed to fetch database: ");
    // Here the transfer succeeds and the content is at fault, which has a message of its own.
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
    // The time belongs to the list in use, not to the latest attempt, so a failed load leaves it
    // alone.
    QCOMPARE(client.lastUpdated(), loadedAt);

    // The next load clears the failure as it starts and replaces the list when it succeeds.
    server.route("GET", QStringLiteral("/list.txt"), LocalHttpServer::Response::text(200, "scam\n"));
    client.loadThreatDatabase();
    // No event loop has run since the call, so the message must have been cleared inside
    // loadThreatDatabase() itself.
    QCOMPARE(client.errorMessage(), QString());
    QTRY_VERIFY(!client.isLoading());
    QCOMPARE(client.threatKeywords(), QStringList{"scam"});
}

void TestURLScannerClient::unreachableServerIsReported()
{
    // Listening and closing again yields a port that was just free, so a connection to it is
    // refused.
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
    // Braces are needed: with parentheses this would declare a function taking a QUrl-returning
    // function. The client still counts as loading right after construction, so even an address
    // that cannot be requested is reported later, from the event loop.
    URLScannerClient client{QUrl()};
    QVERIFY(client.isLoading());
    QTRY_VERIFY(!client.isLoading());
    QCOMPARE(client.errorMessage(), QStringLiteral("Invalid Gist URL"));
}

void TestURLScannerClient::oversizedListsAreRefused_data()
{
    QTest::addColumn<bool>("announceLength");
    QTest::newRow("length announced") << true;
    QTest::newRow("no length, read as it comes") << false;
}

void TestURLScannerClient::oversizedListsAreRefused()
{
    QFETCH(bool, announceLength);
    EndlessListServer server(announceLength);
    ConsoleCapture capture;
    URLScannerClient client(server.url());
    // The first request brings the one-keyword list, giving the refused download something it must
    // leave in place.
    QTRY_VERIFY(client.hasLoadedList() && !client.isLoading());
    const QDateTime loadedAt = client.lastUpdated();

    client.loadThreatDatabase();
    // The default wait of five seconds may be too short for megabytes in 64 KiB steps.
    QTRY_VERIFY_WITH_TIMEOUT(!client.isLoading(), 30000);
    const QString tooLarge = QStringLiteral("The threat list is larger than 4 MiB.");
    QCOMPARE(client.errorMessage(), QStringLiteral("Failed to fetch database: ") + tooLarge);
    QCOMPARE(capture.lines().last(), QStringLiteral("URLScanner Error: ") + tooLarge);
    QCOMPARE(client.threatKeywords(), QStringList{"phish"});
    QCOMPARE(client.lastUpdated(), loadedAt);
    // The download ended at the cap, not at the stream's end.
    QVERIFY2(server.sent() < 32 * 1024 * 1024, QByteArray::number(server.sent()).constData());
}

void TestURLScannerClient::anotherUsersListServerIsNotUsed()
{
    if (!OtherUser::available())
        QSKIP("Needs root to listen as another user.");
    // What another user would serve: an empty list, which calls every address safe.
    OtherUser::Listener foreign;
    // A complete, well-formed answer, so nothing but the owner of the listening socket gives a
    // reason to refuse it.
    QVERIFY(foreign.start("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
    ConsoleCapture capture;
    URLScannerClient client(QUrl(QStringLiteral("http://127.0.0.1:%1/threat-keywords.txt").arg(foreign.port())));
    QTRY_VERIFY(!client.isLoading());
    const QString why = QStringLiteral("The threat list's server on this computer belongs to another user, "
                                       "so nothing was taken from it.");
    QCOMPARE(client.errorMessage(), QStringLiteral("Failed to fetch database: ") + why);
    QCOMPARE(capture.lines(), QStringList{QStringLiteral("URLScanner Error: ") + why});
    QVERIFY(!client.hasLoadedList());
    // scanURL() would call this address valid for want of keywords; refusal() has to hold a result
    // here that says the list is unavailable.
    QCOMPARE(client.refusal(QStringLiteral("https://phish.example"))->message, URLScannerClient::listUnavailableMessage());
    QCOMPARE(foreign.stop(), 0);
}

void TestURLScannerClient::matcherAgreesWithPlainSearch()
{
    // Short keywords over a few characters overlap, nest and repeat, so that every kind of
    // failure link is taken; one character is a surrogate pair.
    const QStringList alphabet{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("é"),
                               QStringLiteral("😀")};
    // A fixed seed gives the same words on every run, so a failing round can be repeated.
    QRandomGenerator random(36);
    const auto text = [&](int length) {
        // The length counts picks from the alphabet, not QChars: the surrogate pair adds two, so
        // three picks can give up to six.
        QString made;
        for (int i = 0; i < length; ++i)
            made += alphabet.at(random.bounded(int(alphabet.size())));
        return made;
    };
    for (int round = 0; round < 300; ++round) {
        QStringList keywords;
        // The upper bound of bounded() is exclusive: 1 to 24 keywords of 1 to 4 picks each. With
        // so few characters, duplicates are common.
        for (int i = random.bounded(1, 25); i > 0; --i)
            keywords << text(random.bounded(1, 5));
        const KeywordMatcher matcher(keywords);
        for (int check = 0; check < 20; ++check) {
            const QString subject = text(random.bounded(0, 30));
            // Indexes into the list in ascending order, one per matching entry. For keywords "ab",
            // "b", "ab" and the subject "cab" that is 0, 1, 2. Subjects may be empty, and then
            // nothing is expected.
            QList<qsizetype> expected;
            for (qsizetype i = 0; i < keywords.size(); ++i)
                if (subject.contains(keywords.at(i)))
                    expected << i;
            QCOMPARE(matcher.find(subject), expected);
        }
    }
}

VENDRAKE_TEST_MAIN_CORE(TestURLScannerClient)
#include "tst_urlscannerclient.moc"
