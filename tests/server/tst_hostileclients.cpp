// The account server against clients that do not play by the rules: oversized and endless
// requests, slow and idle connections, forged log lines, floods of reset requests and of
// token-page tokens. Each attack is bounded (a few seconds, a few hundred connections) and
// each test checks that the server still serves a well-behaved client afterwards.
#include "OtherUser.h"
#include "ServerProcess.h"
#include "TestMain.h"

#include "platform/AppConfig.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <sqlite3.h>
#include <string_view>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A plain blocking connection, for requests no HTTP client library would send.
class RawConnection {
public:
    // The time the server has for each step: generous, so that only a server that never answers
    // runs into it.
    explicit RawConnection(quint16 port, int timeoutSeconds = 15)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const timeval timeout{timeoutSeconds, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // False once the server stopped taking bytes (it may have answered and closed).
    bool send(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + done, std::size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
    // The status of the first answer on the connection, 0 without one. Plain system calls and
    // no allocation: it also runs in a forked child.
    int status()
    {
        char received[4096];
        std::size_t size = 0;
        while (size < 12) {
            const ssize_t n = ::recv(m_fd, received + size, sizeof received - size, 0);
            if (n <= 0)
                return 0;
            size += std::size_t(n);
        }
        if (std::memcmp(received, "HTTP/1.1 ", 9) != 0)
            return 0;
        return (received[9] - '0') * 100 + (received[10] - '0') * 10 + (received[11] - '0');
    }

    // The status of the first answer, and whether its head carries a Retry-After of a second or
    // more. Allocation-free like status().
    int status(bool& retryAfter)
    {
        char received[4096];
        std::size_t size = 0;
        retryAfter = false;
        while (size < sizeof received && !::memmem(received, size, "\r\n\r\n", 4)) {
            const ssize_t n = ::recv(m_fd, received + size, sizeof received - size, 0);
            if (n <= 0)
                break;
            size += std::size_t(n);
        }
        if (size < 12 || std::memcmp(received, "HTTP/1.1 ", 9) != 0)
            return 0;
        constexpr std::string_view header = "\r\nRetry-After: ";
        const auto* at = static_cast<const char*>(::memmem(received, size, header.data(), header.size()));
        retryAfter = at && at + header.size() < received + size && at[header.size()] >= '1' && at[header.size()] <= '9';
        return (received[9] - '0') * 100 + (received[10] - '0') * 10 + (received[11] - '0');
    }

    // Reads and drops what the server sends until it closes the connection.
    void drain()
    {
        char chunk[16384];
        while (::recv(m_fd, chunk, sizeof chunk, 0) > 0) {
        }
    }

    // The whole first answer, head and body; what arrived before the connection ended otherwise.
    QByteArray answer()
    {
        QByteArray received;
        while (answerSize(received) < 0 && receive(received)) {
        }
        return received;
    }

    // The statuses of the answers that come until the connection ends, in their order.
    QList<int> statusesUntilClosed()
    {
        QList<int> statuses;
        QByteArray received;
        for (;;) {
            if (const qsizetype size = answerSize(received); size >= 0) {
                statuses << received.mid(9, 3).toInt();
                received.remove(0, size);
            } else if (!receive(received)) {
                return statuses;
            }
        }
    }

private:
    // The size of the complete answer at the start of received, or -1 while it is incomplete.
    static qsizetype answerSize(const QByteArray& received)
    {
        static const QRegularExpression length(QStringLiteral("\r\ncontent-length: *(\\d+)\r\n"),
                                               QRegularExpression::CaseInsensitiveOption);
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return -1;
        const auto declared = length.match(QString::fromLatin1(received.left(headEnd + 2)));
        const qsizetype size = headEnd + 4 + (declared.hasMatch() ? declared.captured(1).toLongLong() : 0);
        return received.size() >= size ? size : -1;
    }
    bool receive(QByteArray& received)
    {
        char chunk[16384];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        received.append(chunk, n);
        return true;
    }

    int m_fd = -1;
};

// The number of rows of a table, or -1.
int rowCount(const QString& databasePath, const char* table)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    int count = -1;
    const QByteArray sql = QByteArray("SELECT COUNT(*) FROM ") + table;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

QByteArray head(const QByteArray& requestLine, quint16 port, const QByteArray& extraLines = {})
{
    return requestLine + "\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" + extraLines + "\r\n";
}

QByteArray jsonPost(const QByteArray& path, quint16 port, const QByteArray& body, const QByteArray& extraLines = {})
{
    return head("POST " + path + " HTTP/1.1", port,
                "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extraLines)
        + body;
}

} // namespace

class TestHostileClients : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void oversizedRequestsAreRefused_data();
    void oversizedRequestsAreRefused();
    void slowAndIdleClientsDoNotStall();
    void logLinesCannotBeForged_data();
    void logLinesCannotBeForged();
    void resetRequestsLookAlikeAndAreLimited();
    void pageTokensAreLimitedPerClient();
    void passwordWorkIsCappedPerClient();
    void writesAreLimitedPerClient();
    void requestLogIsBoundedPerClient();
    void pipelinedRequestsAreAnsweredInOrder_data();
    void pipelinedRequestsAreAnsweredInOrder();

private:
    int getKeywords();
    HttpReply resetRequest(const QString& email) const;

    QTemporaryDir m_root;
    std::unique_ptr<ServerProcess> m_server;
};

void TestHostileClients::init()
{
    QVERIFY(m_root.isValid());
    // A folder per function and row: each starts from no accounts.
    static int runs = 0;
    m_server = startTestServer(m_root.filePath(QString::number(++runs)));
    QVERIFY(m_server);
}

void TestHostileClients::cleanup()
{
    if (m_server)
        QCOMPARE(m_server->stop(), 0);
    m_server.reset();
}

int TestHostileClients::getKeywords()
{
    RawConnection connection(m_server->port());
    if (!connection.send(head("GET /threat-keywords.txt HTTP/1.1", m_server->port(), "Connection: close\r\n")))
        return 0;
    return connection.status();
}

HttpReply TestHostileClients::resetRequest(const QString& email) const
{
    HttpClient http(m_server->baseURL());
    return http.postJson(QStringLiteral("/api/password_reset/request"), {{"email", email}});
}

void TestHostileClients::oversizedRequestsAreRefused_data()
{
    QTest::addColumn<QByteArray>("requestLine");
    QTest::addColumn<QByteArray>("headerLines");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    const QByteArray post = "POST /api/password_reset/request HTTP/1.1";
    const QByteArray json = "Content-Type: application/json\r\n";
    // A chunked body has no size to check before it is read: it is refused before it is read.
    QByteArray chunks;
    for (int i = 0; i < 64; ++i)
        chunks += "4000\r\n" + QByteArray(0x4000, 'x') + "\r\n";
    QTest::newRow("chunked body of 1 MiB") << post << json + "Transfer-Encoding: chunked\r\n" << chunks << 411;
    QTest::newRow("announced body of 1 GiB") << post << json + "Content-Length: 1073741824\r\n" << QByteArray(4096, 'x') << 413;
    QTest::newRow("body one byte over the limit") << post << json + "Content-Length: 16385\r\n" << QByteArray(16385, 'x') << 413;
    QTest::newRow("10,000 header lines") << QByteArray("GET /threat-keywords.txt HTTP/1.1")
                                         << QByteArray("X-Filler: 1\r\n").repeated(10000) << QByteArray() << 431;
    QTest::newRow("one header line of 1 MiB") << QByteArray("GET /threat-keywords.txt HTTP/1.1")
                                              << "X-Filler: " + QByteArray(1 << 20, 'x') + "\r\n" << QByteArray() << 431;
    QTest::newRow("conflicting lengths") << post << json + "Content-Length: 2\r\nContent-Length: 20\r\n" << QByteArray("{}") << 400;
}

void TestHostileClients::oversizedRequestsAreRefused()
{
    QFETCH(QByteArray, requestLine);
    QFETCH(QByteArray, headerLines);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    RawConnection connection(m_server->port());
    QVERIFY(connection.isOpen());
    // The server may answer and stop reading before all of it is sent.
    connection.send(head(requestLine, m_server->port(), headerLines) + body);
    QCOMPARE(connection.status(), status);
    QCOMPARE(getKeywords(), 200);
    QVERIFY(m_server->createAccount(QStringLiteral("after@example.com"), QStringLiteral("correct horse battery"), false));
}

void TestHostileClients::slowAndIdleClientsDoNotStall()
{
    const quint16 port = m_server->port();
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<RawConnection>(port));
        QVERIFY(idle.back()->isOpen());
    }
    // Each sends a request line and then one header line at a time, never finishing.
    std::vector<std::unique_ptr<RawConnection>> dripping;
    for (int i = 0; i < 16; ++i) {
        dripping.push_back(std::make_unique<RawConnection>(port));
        QVERIFY(dripping.back()->send("POST /auth/v1/sessions HTTP/1.1\r\n"));
    }
    std::atomic<bool> stop = false;
    std::thread dripper([&dripping, &stop] {
        while (!stop) {
            for (auto& connection : dripping)
                connection->send("X-Drip: 1\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    // Every normal request is answered while they hold their connections.
    int answered = 0;
    for (int i = 0; i < 10; ++i)
        answered += getKeywords() == 200;
    HttpClient http(m_server->baseURL());
    const int signUp = http.postJson(QStringLiteral("/auth/v1/accounts"),
                                     {{"email", "busy@example.com"}, {"password", "correct horse battery"}})
                           .status;
    stop = true;
    dripper.join();
    QCOMPARE(answered, 10);
    QCOMPARE(signUp, 201);
}

void TestHostileClients::logLinesCannotBeForged_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("line feed") << QByteArray("/x%0a2026-01-01T00:00:00.000Z link: http://127.0.0.1/forged");
    QTest::newRow("carriage return") << QByteArray("/x%0d2026-01-01T00:00:00.000Z link: http://127.0.0.1/forged");
    QTest::newRow("next line (C1)") << QByteArray("/x%c2%852026-01-01T00:00:00.000Z link: http://127.0.0.1/forged");
    QTest::newRow("line separator") << QByteArray("/x%e2%80%a82026-01-01T00:00:00.000Z link: http://127.0.0.1/forged");
    QTest::newRow("escape sequence") << QByteArray("/x%1b[2K%1b[1Glink: http://127.0.0.1/forged");
    // Lines that would read as others: turned around, or with a character that shows nothing.
    QTest::newRow("right-to-left override") << QByteArray("/x%e2%80%ae link: http://127.0.0.1/forged");
    QTest::newRow("isolate and zero-width space") << QByteArray("/x%e2%81%a7%e2%80%8b link: http://127.0.0.1/forged");
    QTest::newRow("tag character") << QByteArray("/x%f3%a0%80%81 link: http://127.0.0.1/forged");
}

void TestHostileClients::logLinesCannotBeForged()
{
    QFETCH(QByteArray, path);
    RawConnection connection(m_server->port());
    QVERIFY(connection.send(head("GET " + path + " HTTP/1.1", m_server->port(), "Connection: close\r\n")));
    QCOMPARE(connection.status(), 404);
    QCOMPARE(m_server->stop(), 0);
    const QString log = m_server->log();
    QVERIFY(log.contains(QLatin1String("/x\\x")) || log.contains(QLatin1String("/x\\u")) || log.contains(QLatin1String("/x\\U")));
    static const QRegularExpression lineStart(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z [^\\x{2028}\\x{2029}\\x{85}\\x1b\\x{202e}\\x{2067}\\x{200b}\\x{e0001}]*$"));
    for (const QString& line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        QVERIFY2(lineStart.match(line).hasMatch(), qPrintable(line));
    QCOMPARE(log.count(QLatin1String("link: http://127.0.0.1/forged")), 1);
    m_server.reset();
}

void TestHostileClients::resetRequestsLookAlikeAndAreLimited()
{
    QVERIFY(m_server->createAccount(QStringLiteral("known@example.com"), QStringLiteral("correct horse battery"), false));
    const HttpReply known = resetRequest(QStringLiteral("known@example.com"));
    const HttpReply unknown = resetRequest(QStringLiteral("unknown@example.com"));
    QCOMPARE(known.status, 200);
    QCOMPARE(unknown.status, known.status);
    QCOMPARE(unknown.body, known.body);
    QTRY_COMPARE(m_server->mails(QStringLiteral("reset-password")).size(), 1);

    // An address gets a few links an hour, however it is spelled and whether or not it has an
    // account: the refusal looks the same for both.
    QCOMPARE(resetRequest(QStringLiteral("KNOWN@example.com")).status, 200);
    QCOMPARE(resetRequest(QStringLiteral("known@example.com")).status, 200);
    const HttpReply knownRefused = resetRequest(QStringLiteral("known@example.com"));
    QCOMPARE(resetRequest(QStringLiteral("unknown@example.com")).status, 200);
    QCOMPARE(resetRequest(QStringLiteral("unknown@example.com")).status, 200);
    const HttpReply unknownRefused = resetRequest(QStringLiteral("unknown@example.com"));
    QCOMPARE(knownRefused.status, 429);
    QVERIFY(knownRefused.retryAfter.toInt() > 0);
    QCOMPARE(unknownRefused.status, knownRefused.status);
    QCOMPARE(unknownRefused.body, knownRefused.body);

    // A client asking about address after address is stopped too.
    int accepted = 0;
    for (int i = 0; i < 30; ++i)
        accepted += resetRequest(QStringLiteral("guess%1@example.com").arg(i)).status == 200;
    QVERIFY2(accepted < 30, qPrintable(QString::number(accepted)));
    QCOMPARE(m_server->stop(), 0);
    QCOMPARE(m_server->mails(QStringLiteral("reset-password")).size(), 3);
    m_server.reset();
}

void TestHostileClients::pageTokensAreLimitedPerClient()
{
    const QByteArray request = QJsonDocument(QJsonObject{{"siteKey", AppConfig::fromEnvironment().recaptchaSiteKey},
                                                         {"action", "login"}})
                                   .toJson(QJsonDocument::Compact);
    HttpClient http(m_server->baseURL());
    QStringList tokens;
    int refused = 0;
    for (int i = 0; i < 80; ++i) {
        const HttpReply reply = http.post(QStringLiteral("/recaptcha/token"), request, "application/json");
        if (reply.status == 200)
            tokens << reply.json().value(QLatin1String("token")).toString();
        else
            refused += reply.status == 503;
    }
    QVERIFY(!tokens.isEmpty());
    QCOMPARE(tokens.size() + refused, 80);
    QVERIFY(refused > 0);

    // Using one up makes room for one more.
    QCOMPARE(http.postJson(QStringLiteral("/api/auth/login"), {{"email", "nobody@example.com"},
                                                                 {"password", "wrong password"},
                                                                 {"recaptcha_token", tokens.first()},
                                                                 {"platform", "ios"}})
                 .status,
             401);
    QCOMPARE(http.post(QStringLiteral("/recaptcha/token"), request, "application/json").status, 200);

    // Another user of this machine still gets tokens.
    if (!OtherUser::available())
        QSKIP("Needs root to ask as another user.");
    const quint16 port = m_server->port();
    const QByteArray fromOther = "POST /recaptcha/token HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " + QByteArray::number(request.size())
        + "\r\n\r\n" + request;
    const auto status = OtherUser::run([port, &fromOther] {
        RawConnection connection(port);
        return connection.send(fromOther) ? connection.status() / 100 : 0;
    });
    QCOMPARE(status, std::optional<int>(2));
}

void TestHostileClients::passwordWorkIsCappedPerClient()
{
    // The real cost of a password check, so that the flood is still being worked through while
    // the others ask.
    ServerProcess server(m_root.filePath(QStringLiteral("fair")), {QStringLiteral("--hash-cost"), QStringLiteral("interactive")});
    QVERIFY2(server.start(), qPrintable(server.log()));
    const quint16 port = server.port();
    constexpr int flood = 200;
    constexpr int perClientCap = 32; // the server's cap on one client's queued password work
    // Interactive hashes run below everything else: on a machine busy with other work an answer
    // may wait long for a processor.
    constexpr int answerWithin = 300;
    std::vector<std::unique_ptr<RawConnection>> connections;
    for (int i = 0; i < flood; ++i) {
        connections.push_back(std::make_unique<RawConnection>(port, answerWithin));
        QVERIFY(connections.back()->isOpen());
    }
    // Every one asks about an address of its own that has no account: a full password check each.
    for (int i = 0; i < flood; ++i) {
        const QByteArray body = R"({"email":"flood)" + QByteArray::number(i) + R"(@example.com","password":"guess"})";
        QVERIFY(connections[std::size_t(i)]->send(jsonPost("/auth/v1/sessions", port, body)));
    }

    // A cheap request of the same client is served meanwhile, and so is another user's sign-in.
    RawConnection probe(port);
    QVERIFY(probe.send(head("GET /threat-keywords.txt HTTP/1.1", port, "Connection: close\r\n")));
    QCOMPARE(probe.status(), 200);
    const QByteArray otherSignIn = jsonPost("/auth/v1/sessions", port, R"({"email":"other@example.com","password":"guess"})",
                                            "Connection: close\r\n");
    std::optional<int> otherUser;
    if (OtherUser::available())
        otherUser = OtherUser::run(
            [port, &otherSignIn] {
                RawConnection connection(port, answerWithin);
                // An exit code holds one byte.
                return connection.send(otherSignIn) ? connection.status() - 300 : 0;
            },
            (answerWithin + 20) * 1000);

    static const QRegularExpression retryAfter(QStringLiteral("\r\nRetry-After: [1-9]\\d*\r\n"));
    static const QRegularExpression message(QStringLiteral("^The server is still working on earlier sign-in and sign-up "
                                                          "requests from you\\. Please try again in \\d+ seconds?\\.$"));
    int refused = 0;
    int checked = 0;
    for (auto& connection : connections) {
        const QByteArray answer = connection->answer();
        const QByteArray statusLine = answer.left(answer.indexOf("\r\n"));
        if (statusLine == "HTTP/1.1 401 Unauthorized") {
            ++checked;
            continue;
        }
        QCOMPARE(statusLine, QByteArray("HTTP/1.1 429 Too Many Requests"));
        ++refused;
        QVERIFY2(retryAfter.match(QString::fromLatin1(answer)).hasMatch(), answer.constData());
        const QJsonObject body = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
        QCOMPARE(body.value(QLatin1String("error")).toString(), QStringLiteral("too_many_requests"));
        QVERIFY2(message.match(body.value(QLatin1String("message")).toString()).hasMatch(), answer.constData());
    }
    QVERIFY2(refused > 0, "the flood was never refused");
    QVERIFY2(checked >= perClientCap, qPrintable(QString::number(checked)));
    QCOMPARE(server.stop(), 0);
    if (!OtherUser::available())
        QSKIP("Needs root to ask as another user.");
    QCOMPARE(otherUser, std::optional<int>(401 - 300));
}

void TestHostileClients::writesAreLimitedPerClient()
{
    if (!OtherUser::available())
        QSKIP("Needs root to flood as another user.");
    const quint16 port = m_server->port();
    const QString database = m_server->dataFolder() + QStringLiteral("/accounts.sqlite3");
    const int accountsBefore = rowCount(database, "users");
    HttpClient http(m_server->baseURL());
    const auto signUp = [&http](const QString& email) {
        return http.postJson(QStringLiteral("/auth/v1/accounts"), {{"email", email}, {"password", "correct horse battery"}});
    };
    // Accounts of the server's owner, whose identity tokens the other user floods with: who is
    // limited is the client, whosever account it names.
    constexpr int accounts = 8;
    QStringList idTokens;
    for (int i = 0; i < accounts; ++i) {
        const HttpReply created = signUp(QStringLiteral("owned%1@example.com").arg(i));
        QCOMPARE(created.status, 201);
        idTokens << created.json().value(QLatin1String("idToken")).toString();
    }
    // The server's limits an hour: verification mails per client and per address, sign-ups per client.
    constexpr int mailsPerClient = 60;
    constexpr int mailsPerAddress = 10;
    constexpr int signUpsPerClient = 300;

    // Every request on a connection of its own, built here: the other user's side makes only
    // system calls, from a few processes at once as a client with several connections would. It
    // gives the number of requests refused, each with a Retry-After, or 255 when one was answered
    // otherwise.
    const auto flood = [port](const QByteArrayList& requests, int acceptedStatus) {
        return OtherUser::run(
            [port, &requests, acceptedStatus] {
                constexpr int processes = 8;
                pid_t children[processes];
                for (int p = 0; p < processes; ++p) {
                    children[p] = ::fork();
                    if (children[p] != 0)
                        continue;
                    int refused = 0;
                    for (qsizetype i = p; i < requests.size(); i += processes) {
                        // Password work runs below everything else: on a machine busy with
                        // other work it may wait long for a processor.
                        RawConnection connection(port, 300);
                        bool retryAfter = false;
                        const int status = connection.send(requests.at(i)) ? connection.status(retryAfter) : 0;
                        if (status == 429 && retryAfter)
                            ++refused;
                        else if (status != acceptedStatus)
                            ::_exit(255);
                    }
                    ::_exit(refused);
                }
                int refused = 0;
                bool failed = false;
                for (const pid_t child : children) {
                    int status = 0;
                    failed = failed || child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)
                        || WEXITSTATUS(status) == 255;
                    refused += WIFEXITED(status) ? WEXITSTATUS(status) : 0;
                }
                return failed ? 255 : refused;
            },
            540000);
    };
    QByteArrayList mailRequests;
    for (int round = 0; round < mailsPerAddress; ++round)
        for (const QString& idToken : idTokens)
            mailRequests << head("POST /auth/v1/account/verification-email HTTP/1.1", port,
                                 "Authorization: Bearer " + idToken.toLatin1() + "\r\nContent-Length: 0\r\nConnection: close\r\n");
    QCOMPARE(flood(mailRequests, 204), std::optional<int>(accounts * mailsPerAddress - mailsPerClient));
    QByteArrayList signUps;
    for (int i = 0; i < signUpsPerClient + 20; ++i)
        signUps << jsonPost("/auth/v1/accounts", port,
                            R"({"email":"flood)" + QByteArray::number(i) + R"(@example.com","password":"correct horse battery"})",
                            "Connection: close\r\n");
    QCOMPARE(flood(signUps, 201), std::optional<int>(20));

    // The owner goes on: a new account, and mail for it until its address has had its share.
    const HttpReply owner = signUp(QStringLiteral("owner@example.com"));
    QCOMPARE(owner.status, 201);
    const QString ownerToken = owner.json().value(QLatin1String("idToken")).toString();
    for (int i = 0; i < mailsPerAddress; ++i)
        QCOMPARE(http.post(QStringLiteral("/auth/v1/account/verification-email"), {}, {}, ownerToken).status, 204);
    const HttpReply addressFull = http.post(QStringLiteral("/auth/v1/account/verification-email"), {}, {}, ownerToken);
    QCOMPARE(addressFull.status, 429);
    QVERIFY(addressFull.retryAfter.toInt() > 0);
    QCOMPARE(addressFull.json().value(QLatin1String("error")).toString(), QStringLiteral("too_many_requests"));

    QCOMPARE(m_server->stop(), 0);
    const int mailsWritten = mailsPerClient + mailsPerAddress;
    QCOMPARE(m_server->mails(QStringLiteral("verify-email")).size(), mailsWritten);
    QCOMPARE(rowCount(database, "link_tokens"), mailsWritten);
    QCOMPARE(rowCount(database, "users"), accountsBefore + accounts + signUpsPerClient + 1);
    // The log names each mail once, and each limit the other user ran into once, not once a request.
    const QString log = m_server->log();
    QCOMPARE(log.count(QLatin1String(" mail: verify-email message for ")), mailsWritten);
    QCOMPARE(log.count(QLatin1String("client uid 65534 made too many verification emails")), 1);
    QCOMPARE(log.count(QLatin1String("client uid 65534 made too many sign-ups")), 1);
    m_server.reset();
}

void TestHostileClients::requestLogIsBoundedPerClient()
{
    if (!OtherUser::available())
        QSKIP("Needs root to flood as another user.");
    const quint16 port = m_server->port();
    // Cheap requests, pipelined a hundred to a connection: far more than the log keeps of one client.
    constexpr int connections = 50;
    constexpr int each = 100;
    constexpr int logKept = 3000; // the lines of one client the log writes in a burst
    QByteArrayList batches;
    for (int c = 0; c < connections; ++c) {
        QByteArray batch;
        for (int i = 0; i < each; ++i)
            batch += head("GET /flood/" + QByteArray::number(c * each + i) + " HTTP/1.1", port,
                          i + 1 == each ? "Connection: close\r\n" : "");
        batches << batch;
    }
    const auto sent = OtherUser::run(
        [port, &batches] {
            for (const QByteArray& batch : batches) {
                RawConnection connection(port);
                if (!connection.send(batch))
                    return 1;
                connection.drain();
            }
            return 0;
        },
        240000);
    QCOMPARE(sent, std::optional<int>(0));
    // Another client's requests are logged as ever.
    QCOMPARE(getKeywords(), 200);
    QCOMPARE(m_server->stop(), 0);
    const QString log = m_server->log();
    const qsizetype logged = log.count(QLatin1String(" GET /flood/"));
    // The budget grows back a line a second while the flood runs.
    QVERIFY2(logged >= logKept && logged < logKept + 240, qPrintable(QString::number(logged)));
    QCOMPARE(log.count(QLatin1String("client uid 65534 sends more requests than the log keeps")), 1);
    QCOMPARE(log.count(QLatin1String("GET /threat-keywords.txt 200")), 1);
    m_server.reset();
}

VENDRAKE_TEST_MAIN_CORE(TestHostileClients)
#include "tst_hostileclients.moc"

void TestHostileClients::pipelinedRequestsAreAnsweredInOrder_data()
{
    // Request lines, a body after "|"; all sent at once, the last asking to close.
    QTest::addColumn<QByteArrayList>("requests");
    QTest::addColumn<QList<int>>("statuses");

    const QByteArray keywords = "GET /threat-keywords.txt";
    QByteArrayList manyRequests;
    for (int i = 0; i < 500; ++i)
        manyRequests << keywords;
    QTest::newRow("500 cheap requests") << manyRequests << QList<int>(500, 200);
    QTest::newRow("cheap ones after ones that wait for the database")
        << QByteArrayList{"GET /auth/v1/account", keywords, R"(POST /auth/v1/sessions/revoke|{"refreshToken":"unknown"})",
                          "GET /nowhere", "GET /recaptcha/api.js"}
        << QList<int>{401, 200, 204, 404, 200};
    QTest::newRow("password work between cheap ones")
        << QByteArrayList{keywords, R"(POST /auth/v1/sessions|{"email":"nobody@example.com","password":"not the password"})",
                          keywords}
        << QList<int>{200, 401, 200};
    // What follows a request that cannot be read is not read either.
    QTest::newRow("a malformed request ends them") << QByteArrayList{keywords, "MALFORMED", keywords} << QList<int>{200, 400};
}

void TestHostileClients::pipelinedRequestsAreAnsweredInOrder()
{
    QFETCH(QByteArrayList, requests);
    QFETCH(QList<int>, statuses);
    const quint16 port = m_server->port();
    QByteArray sent;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const QByteArrayList parts = requests.at(i).split('|');
        const QByteArray close = i + 1 == requests.size() ? "Connection: close\r\n" : "";
        const QByteArray path = parts.first().mid(parts.first().indexOf(' ') + 1);
        sent += parts.size() > 1 ? jsonPost(path, port, parts.at(1), close) : head(parts.first() + " HTTP/1.1", port, close);
    }
    RawConnection connection(port);
    QVERIFY(connection.send(sent));
    QCOMPARE(connection.statusesUntilClosed(), statuses);
    QCOMPARE(getKeywords(), 200);
}
