// The listener-owner check in a network namespace of the test's own, with a veth pair, a host
// name and a hosts file of its own: sockets of another user (and of the test's user) listening on
// loopback, the wildcard addresses and the veth's addresses, reached through every form of
// address and name of this machine; and the clients that send passwords, tokens and the
// VirusTotal key, or take the keyword list, which never reach another user's socket.
#include "BindOver.h"
#include "LocalHttpServer.h"
#include "OtherUser.h"
#include "TestEnvironment.h"
#include "TestPrinting.h"

#include "checks/model/URLScannerClient.h"
#include "engine/VirusTotalKeys.h"
#include "engine/VirusTotalService.h"
#include "platform/AuthClient.h"
#include "platform/Console.h"
#include "platform/LocalSockets.h"
#include "platform/SecretStore.h"
#include "screens/model/BackendRequest.h"

#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <cstring>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The namespace's machine: its name, a name of the hosts file for its veth address, and the
// veth's addresses.
const QString hostName = QStringLiteral("vendrake-host");
// The hosts file gives this name the IPv4 address alone, while hostName has an IPv6 address as
// well. The tables rely on that difference.
const QString listName = QStringLiteral("list.vendrake.test");
const QString vethIPv4 = QStringLiteral("10.77.0.1");
const QString vethIPv6 = QStringLiteral("fd77::1");
// A link-local address is only complete with its interface, here after the '%'.
const QString vethLinkLocal = QStringLiteral("fe80::77%v0");

const QByteArray hostsFile = "127.0.0.1 localhost\n"
                             "::1 localhost ip6-localhost\n"
                             "10.77.0.1 vendrake-host list.vendrake.test\n"
                             "fd77::1 vendrake-host\n";

// An answer that every client would take: a session, a backend's "success", a keyword list.
const QByteArray acceptingAnswer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                                   "Connection: close\r\n\r\n{}";

OtherUser::Place place(const QString& address, bool v6Only = false)
{
    return {QHostAddress(address), v6Only};
}

// An IPv6 host must come in its brackets. A scoped one holds "%25v0", which arg() could take for
// marker 25; since the lowest marker is filled first, %2 and %3 are used up and the %25 stays as
// it is.
QUrl urlOf(const QString& host, quint16 port, const QString& path = QString())
{
    return QUrl(QStringLiteral("http://%1:%2%3").arg(host).arg(port).arg(path));
}

// Makes the asynchronous check synchronous by running the event loop until its answer is in.
LocalSockets::ServerCheck checked(const QUrl& url)
{
    QObject context;
    std::optional<LocalSockets::ServerCheck> found;
    LocalSockets::checkServer(url, &context, [&found](const LocalSockets::ServerCheck& check) { found = check; });
    // The wait ends as soon as an answer comes, and allows five seconds beyond the time for
    // resolving names. qFatal() ends the program, so the dereference below is reached only with a
    // value.
    if (!QTest::qWaitFor([&] { return found.has_value(); }, LocalSockets::resolveTimeoutMs + 5000))
        qFatal("no answer from the check of %s", qPrintable(url.toString()));
    return *found;
}

// Whether the kernel tells which IPv6 sockets take IPv6 alone (socket diagnostics for TCP);
// without, every IPv6 wildcard listener counts as taking IPv4 too.
bool kernelTellsIPv6Only()
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return false;
    // Netlink wants the request right behind its header, so one struct holds both. The empty
    // braces zero the fields that are not set below.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    // The length counts the header as well as the request.
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // A dump asks for all matching sockets rather than for a single one.
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = AF_INET6;
    message.request.sdiag_protocol = IPPROTO_TCP;
    // One bit for each TCP state, all of them set, so listening sockets are included.
    message.request.idiag_states = ~0u;
    // Only the header is read, as the type of the first message is enough to tell an answer from
    // an error.
    nlmsghdr answer{};
    // MSG_TRUNC makes recv() return the full length of the datagram even though only a header fits
    // the buffer. Any type but an error counts as told, including the end mark of a dump that
    // found no socket.
    const bool told = ::send(fd, &message, sizeof message, 0) == ssize_t(sizeof message)
        && ::recv(fd, &answer, sizeof answer, MSG_TRUNC) >= ssize_t(sizeof answer) && answer.nlmsg_type != NLMSG_ERROR;
    ::close(fd);
    return told;
}

// Runs one ip command and reports success. A failure is logged with the command's output, since
// the QVERIFY around the call would only show that it was false.
bool ip(const QStringList& arguments)
{
    QProcess process;
    // ip writes its complaints to stderr; merged, they are part of what readAll() gives to the
    // warning.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/usr/sbin/ip"), arguments);
    // waitForFinished() is also false when the program could not be started, so a missing ip
    // counts as a failure.
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        qWarning("ip %s: %s", qPrintable(arguments.join(QLatin1Char(' '))), process.readAll().constData());
        return false;
    }
    return true;
}

// An API key that stays in memory.
class MemoryKeys final : public VirusTotalKeys {
public:
    // A fixed key that can be recognised: clientsSendNothingToAnotherUser() searches the console
    // output for it.
    std::optional<QString> readKey() override { return QStringLiteral("vt-key-5e1f"); }
    bool storeKey(const QString&) override { return true; }
    bool removeKey() override { return true; }
};

// A keyring that keeps nothing: the clients here never get as far as keeping a session, or
// need not.
class NoKeyring final : public SecretStore {
public:
    Read read(const QString&) override { return {Status::notFound, {}}; }
    bool write(const QString&, const QString&, const QByteArray&) override { return false; }
    Status remove(const QString&) override { return Status::notFound; }
};

// What one use of a client came to: delivered at all, and whether it got what it asked for.
struct Outcome {
    // Shared with the callbacks, which may still hold it after the test that waited has returned.
    // Being atomic, the flags can be set from another thread than the one that waits.
    std::atomic<bool> done = false;
    std::atomic<bool> succeeded = false;
};

} // namespace

class TestLocalSockets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void anotherUsersListenerIsFound_data();
    void anotherUsersListenerIsFound();
    // The same table serves both tests, so each combination that is refused for another user's
    // socket is also tried with a socket of the test's own user.
    void ownListenerIsAccepted_data() { anotherUsersListenerIsFound_data(); }
    void ownListenerIsAccepted();
    void clientsSendNothingToAnotherUser_data();
    void clientsSendNothingToAnotherUser();
    void clientsReachTheirOwnServer_data();
    void clientsReachTheirOwnServer();

private:
    // Starts the client on url, answering into outcome.
    void use(const QString& client, const QUrl& url, const std::shared_ptr<Outcome>& outcome);

    QTemporaryDir m_files;
    QString m_scanned;
    // Declared ahead of m_contexts and m_services on purpose: members are destroyed in reverse
    // order, so the clients go before the keyring, the keys and the network manager they were
    // given.
    NoKeyring m_keyring;
    MemoryKeys m_keys;
    QNetworkAccessManager m_network;
    // Keeps every client that was used until the test ends, so that none goes while it works.
    std::vector<std::unique_ptr<QObject>> m_contexts;
    std::vector<std::unique_ptr<VirusTotalService>> m_services;
};

void TestLocalSockets::initTestCase()
{
    // In a new network namespace even the loopback interface starts out down.
    QVERIFY(ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")}));
    QVERIFY(ip({QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("v0"), QStringLiteral("type"), QStringLiteral("veth"),
                QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("v1")}));
    QVERIFY(ip({QStringLiteral("address"), QStringLiteral("add"), vethIPv4 + QStringLiteral("/24"), QStringLiteral("dev"),
                QStringLiteral("v0")}));
    // nodad skips the duplicate address detection. Until that had finished, an IPv6 address would
    // be tentative and no socket could be bound to it.
    for (const QString& address : {vethIPv6, QStringLiteral("fe80::77")})
        QVERIFY(ip({QStringLiteral("-6"), QStringLiteral("address"), QStringLiteral("add"), address + QStringLiteral("/64"),
                    QStringLiteral("dev"), QStringLiteral("v0"), QStringLiteral("nodad")}));
    // Both ends are raised, because a veth has a carrier only while its peer is up too.
    for (const QString& link : {QStringLiteral("v0"), QStringLiteral("v1")})
        QVERIFY(ip({QStringLiteral("link"), QStringLiteral("set"), link, QStringLiteral("up")}));
    // Confirms that the name set in main() is the one Qt sees; the rows that use hostName depend
    // on it.
    QCOMPARE(QHostInfo::localHostName(), hostName);
    m_scanned = m_files.filePath(QStringLiteral("sample.bin"));
    writeTestFile(m_scanned, "sample for the look-up");
}

void TestLocalSockets::anotherUsersListenerIsFound_data()
{
    QTest::addColumn<QString>("listening");
    QTest::addColumn<bool>("v6Only");
    QTest::addColumn<QString>("host");
    // Whether a connection to host reaches a socket listening there.
    QTest::addColumn<bool>("reaches");
    // Names a row after its listener and its target, such as ":: v6-only <- [::1]", so a failure
    // tells which combination broke.
    const auto row = [](const QString& listening, bool v6Only, const QString& host, bool reaches) {
        QTest::addRow("%s%s <- %s", qPrintable(listening), v6Only ? " v6-only" : "", qPrintable(host))
            << listening << v6Only << host << reaches;
    };
    // Asked while the table is built, since the expected verdict of some rows below depends on
    // this kernel.
    const bool dualStackTold = kernelTellsIPv6Only();

    // Loopback in every spelling the address parser takes, and the wildcard that Linux connects
    // to loopback.
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("0.0.0.0"), QStringLiteral("2130706433"),
                                QStringLiteral("0x7f.1"), QStringLiteral("017700000001"), QStringLiteral("127.1"),
                                QStringLiteral("[::ffff:127.0.0.1]"), QStringLiteral("[::ffff:0.0.0.0]"),
                                QStringLiteral("localhost"), QStringLiteral("LOCALHOST")})
        row(QStringLiteral("127.0.0.1"), false, host, true);
    for (const QString& host : {QStringLiteral("127.0.0.2"), QStringLiteral("[::1]"), hostName, vethIPv4})
        row(QStringLiteral("127.0.0.1"), false, host, false);
    row(QStringLiteral("127.0.0.2"), false, QStringLiteral("127.0.0.2"), true);
    row(QStringLiteral("127.0.0.2"), false, QStringLiteral("127.0.0.1"), false);

    // Every IPv4 address: all of 127/8 and the machine's own, by address and by name.
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("127.9.8.7"), QStringLiteral("0.0.0.0"), vethIPv4,
                                hostName, listName, QStringLiteral("[::ffff:10.77.0.1]")})
        row(QStringLiteral("0.0.0.0"), false, host, true);
    // An address elsewhere is never checked here: the connection leaves the machine.
    for (const QString& host : {QStringLiteral("[::1]"), QStringLiteral("[fd77::1]"), QStringLiteral("192.0.2.1")})
        row(QStringLiteral("0.0.0.0"), false, host, false);
    // An IPv6 socket on the IPv4 wildcard's mapped form takes every IPv4 address too.
    row(QStringLiteral("::ffff:0.0.0.0"), false, QStringLiteral("127.0.0.1"), true);
    row(QStringLiteral("::ffff:0.0.0.0"), false, vethIPv4, true);
    // The mapped wildcard stands for IPv4 only, so an IPv6 loopback connection does not reach it.
    row(QStringLiteral("::ffff:0.0.0.0"), false, QStringLiteral("[::1]"), false);

    // Every IPv6 address, and IPv4 as well unless the socket takes IPv6 alone.
    for (const QString& host : {QStringLiteral("[::1]"), QStringLiteral("[::]"), QStringLiteral("[fd77::1]"),
                                QStringLiteral("[fe80::77%25v0]"), QStringLiteral("localhost"), hostName,
                                QStringLiteral("127.0.0.1"), QStringLiteral("0.0.0.0"), vethIPv4})
        row(QStringLiteral("::"), false, host, true);
    // hostName is reached even by a socket for IPv6 alone, because one of its two addresses is
    // fd77::1.
    for (const QString& host : {QStringLiteral("[::1]"), QStringLiteral("[::]"), QStringLiteral("[fd77::1]"), hostName})
        row(QStringLiteral("::"), true, host, true);
    // Where the kernel does not tell IPv6-only sockets apart, refusing is the safe side.
    for (const QString& host : {QStringLiteral("127.0.0.1"), vethIPv4, listName})
        row(QStringLiteral("::"), true, host, !dualStackTold);

    // localhost counts here because ::1 is one of its addresses: a single address that reaches the
    // listener is enough.
    for (const QString& host : {QStringLiteral("[::1]"), QStringLiteral("[::]"), QStringLiteral("[0:0:0:0:0:0:0:1]"),
                                QStringLiteral("localhost")})
        row(QStringLiteral("::1"), false, host, true);
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("[fd77::1]")})
        row(QStringLiteral("::1"), false, host, false);

    // The machine's own interface addresses, up or down, by address and by name.
    for (const QString& host : {vethIPv4, hostName, listName, QStringLiteral("[::ffff:10.77.0.1]")})
        row(vethIPv4, false, host, true);
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("0.0.0.0"), QStringLiteral("[fd77::1]")})
        row(vethIPv4, false, host, false);
    // The second form is the same address with capitals and a written-out zero group, so spelling
    // must not matter.
    for (const QString& host : {QStringLiteral("[fd77::1]"), QStringLiteral("[FD77:0::1]"), hostName})
        row(vethIPv6, false, host, true);
    row(vethIPv6, false, QStringLiteral("[::1]"), false);
    // In a URL the '%' before the interface has to be written as %25; the listener's address has
    // it plain.
    row(vethLinkLocal, false, QStringLiteral("[fe80::77%25v0]"), true);
}

void TestLocalSockets::anotherUsersListenerIsFound()
{
    QFETCH(QString, listening);
    QFETCH(bool, v6Only);
    QFETCH(QString, host);
    QFETCH(bool, reaches);
    OtherUser::Listener foreign;
    QVERIFY(foreign.start(QByteArray(), place(listening, v6Only)));
    // Only the check runs here, with no client behind it. The port comes from the listener, so
    // nothing but the address decides the verdict.
    const LocalSockets::ServerCheck check = checked(urlOf(host, foreign.port()));
    QCOMPARE(check.verdict, reaches ? LocalSockets::ServerCheck::Verdict::anotherUsersServer
                                    : LocalSockets::ServerCheck::Verdict::mayConnect);
    QCOMPARE(foreign.stop(), 0);
    // The check has to find the owner without connecting, so the listener must have seen nobody.
    QCOMPARE(foreign.connections(), 0);
}

// Takes the table of the other test but does not fetch its last column: for a socket of the same
// user the verdict is mayConnect whether it is reached or not.
void TestLocalSockets::ownListenerIsAccepted()
{
    QFETCH(QString, listening);
    QFETCH(bool, v6Only);
    QFETCH(QString, host);
    quint16 port = 0;
    const int own = OtherUser::listenAt(place(listening, v6Only), 0, &port);
    QVERIFY(own >= 0);
    // The socket has to stay open until the verdict is in, or there would be no listener to judge.
    const LocalSockets::ServerCheck check = checked(urlOf(host, port));
    ::close(own);
    QCOMPARE(check.verdict, LocalSockets::ServerCheck::Verdict::mayConnect);
}

// Each client reports in its own way, and all of them are brought down to one call of finish()
// with whether they succeeded. The object made for a client goes into a member list, so it
// outlives this call.
void TestLocalSockets::use(const QString& client, const QUrl& url, const std::shared_ptr<Outcome>& outcome)
{
    const auto finish = [outcome](bool succeeded) {
        // Set before done, because a waiting test reads succeeded as soon as it sees done.
        outcome->succeeded = succeeded;
        outcome->done = true;
    };
    if (client == QLatin1String("sign-in")) {
        // The client is also the context of its own callback.
        auto* auth = new AuthClient(url, m_keyring);
        m_contexts.emplace_back(auth);
        auth->signIn(QStringLiteral("keeper@example.com"), QStringLiteral("correct horse battery"), auth,
                     [finish](const std::optional<AuthUser>& user, const std::optional<AuthError>&) { finish(user.has_value()); });
    } else if (client == QLatin1String("backend login")) {
        auto* context = new QObject;
        m_contexts.emplace_back(context);
        const QJsonObject body{{QStringLiteral("email"), QStringLiteral("keeper@example.com")},
                               {QStringLiteral("password"), QStringLiteral("correct horse battery")}};
        // Any reply that arrives counts as success here, whatever it says; only a failed transport
        // does not. On another user's socket that makes even one answered request show up.
        QVERIFY(postToBackend(m_network, url, QStringLiteral("/api/auth/login"), body, context,
                              [finish](const BackendReply& reply) { finish(!reply.transportFailed); }));
    } else if (client == QLatin1String("keyword list")) {
        auto* list = new URLScannerClient(url);
        m_contexts.emplace_back(list);
        // This client has no callback to pass, so its signals stand in for one: a new update time
        // means success. They are connected after construction, so an earlier signal would be
        // missed.
        QObject::connect(list, &URLScannerClient::lastUpdatedChanged, list, [finish] { finish(true); });
        QObject::connect(list, &URLScannerClient::errorMessageChanged, list, [list, finish] {
            // The message may also change to empty, which is no failure.
            if (!list->errorMessage().isEmpty())
                finish(false);
        });
    } else if (client == QLatin1String("VirusTotal")) {
        m_services.push_back(std::make_unique<VirusTotalService>(m_keys, url, 10));
        m_services.back()->checkFileHash(m_scanned, [finish](std::optional<VirusTotalResult> result) { finish(result.has_value()); });
    } else {
        // Returns from use() alone: the calling test goes on and waits for an outcome that never
        // comes until its time runs out.
        QFAIL("no such client");
    }
}

void TestLocalSockets::clientsSendNothingToAnotherUser_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("listening");
    QTest::addColumn<QString>("host");
    const auto row = [](const char* client, const QString& listening, const QString& host) {
        QTest::addRow("%s: %s <- %s", client, qPrintable(listening), qPrintable(host))
            << QString::fromLatin1(client) << listening << host;
    };
    row("sign-in", QStringLiteral("127.0.0.1"), QStringLiteral("0.0.0.0"));
    // The trailing dot marks a complete name, so this is still localhost, though not the same
    // text.
    row("sign-in", QStringLiteral("127.0.0.1"), QStringLiteral("localhost."));
    row("sign-in", QStringLiteral("::"), QStringLiteral("[::]"));
    row("sign-in", vethIPv4, hostName);
    row("backend login", QStringLiteral("127.0.0.1"), QStringLiteral("2130706433"));
    row("backend login", QStringLiteral("0.0.0.0"), QStringLiteral("[::ffff:0.0.0.0]"));
    row("backend login", vethLinkLocal, QStringLiteral("[fe80::77%25v0]"));
    row("keyword list", QStringLiteral("127.0.0.1"), QStringLiteral("0.0.0.0"));
    row("keyword list", QStringLiteral("127.0.0.1"), QStringLiteral("LOCALHOST."));
    row("keyword list", QStringLiteral("0.0.0.0"), listName);
    row("keyword list", QStringLiteral("::1"), QStringLiteral("[::1]"));
    row("VirusTotal", QStringLiteral("127.0.0.1"), QStringLiteral("0.0.0.0"));
    row("VirusTotal", QStringLiteral("0.0.0.0"), vethIPv4);
}

void TestLocalSockets::clientsSendNothingToAnotherUser()
{
    QFETCH(QString, client);
    QFETCH(QString, listening);
    QFETCH(QString, host);
    OtherUser::Listener foreign;
    // Unlike in the check's own test, this listener has an answer ready, so a client that did
    // connect would not fail merely for lack of one.
    QVERIFY(foreign.start(acceptingAnswer, place(listening)));
    // Capturing starts before the client does, so that nothing it logs is missed.
    ConsoleCapture console;
    auto outcome = std::make_shared<Outcome>();
    // The VirusTotal service is given a base with its API path, while the other clients get the
    // bare host and port.
    use(client, urlOf(host, foreign.port(), client == QLatin1String("VirusTotal") ? QStringLiteral("/api/v3") : QString()),
        outcome);
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done, LocalSockets::resolveTimeoutMs + 5000);
    // Refusing must also reach the caller: the client has to report back in time, and as a
    // failure.
    QVERIFY(!outcome->succeeded);
    QCOMPARE(foreign.stop(), 0);
    QCOMPARE(foreign.connections(), 0);
    for (const QString& line : console.lines())
        QVERIFY2(!line.contains(QLatin1String("vt-key-5e1f")), qPrintable(line));
}

// The counterpart to the refusals: unusual spellings of this machine must still work when the
// server belongs to the same user.
void TestLocalSockets::clientsReachTheirOwnServer_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("host");
    QTest::newRow("sign-in through 0.0.0.0") << "sign-in" << "0.0.0.0";
    QTest::newRow("backend login through a decimal address") << "backend login" << "2130706433";
    QTest::newRow("keyword list through localhost") << "keyword list" << "localhost";
    QTest::newRow("keyword list through a mapped address") << "keyword list" << "[::ffff:127.0.0.1]";
    QTest::newRow("VirusTotal through 0.0.0.0") << "VirusTotal" << "0.0.0.0";
}

void TestLocalSockets::clientsReachTheirOwnServer()
{
    QFETCH(QString, client);
    QFETCH(QString, host);
    LocalHttpServer server;
    QVERIFY(server.isListening());
    server.route("POST", QStringLiteral("/sessions"),
                 LocalHttpServer::Response::json(200, R"({"idToken":"id","refreshToken":"refresh","expiresIn":3600,)"
                                                      R"("user":{"userId":"u1","email":"keeper@example.com","emailVerified":true}})"));
    // One server holds the routes for all four clients; a row uses just the one its client asks
    // for.
    server.route("POST", QStringLiteral("/api/auth/login"), LocalHttpServer::Response::json(200, R"({"status":"success"})"));
    server.route("GET", QStringLiteral("/"), LocalHttpServer::Response::text(200, "phish\n"));
    // The look-up goes on past "files/" with what identifies the scanned file, so the route leaves
    // that part open.
    server.route("GET", QStringLiteral("/api/v3/files/.*"),
                 LocalHttpServer::Response::json(200, R"({"data":{"attributes":{"last_analysis_stats":{"malicious":0}}}})"));
    ConsoleCapture console;
    auto outcome = std::make_shared<Outcome>();
    use(client, urlOf(host, server.url().port(), client == QLatin1String("VirusTotal") ? QStringLiteral("/api/v3") : QString()),
        outcome);
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);
    // On failure the captured console lines are shown, as the outcome itself holds no reason.
    QVERIFY2(outcome->succeeded, qPrintable(console.lines().join(QLatin1Char('\n'))));
    // Exactly one request: the listener check must not send one of its own, and the client must
    // not ask twice.
    QCOMPARE(server.requests().size(), 1);
}

int main(int argc, char* argv[])
{
    // Another user's sockets need root; the namespaces are made before any thread, since a
    // namespace applies only to the thread that makes it.
    const QByteArray name = hostName.toLatin1();
    // The order matters, and || stops at the first failure. Without the new namespaces the later
    // steps would change the real machine: its host name and its files in /etc. The mounts are
    // made private before anything is bound over, since a shared mount would pass the new ones
    // back to the outside.
    if (!OtherUser::available() || ::unshare(CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWUTS) != 0
        || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || ::sethostname(name.constData(), std::size_t(name.size())) != 0
        || !bindOver("/etc/hosts", hostsFile) || !bindOver("/etc/nsswitch.conf", "hosts: files\n")) {
        // Called first in this branch, while errno still belongs to the step that failed.
        std::perror("tst_localsockets: no network, mount and host name namespace of its own as root; skipped");
        return 77;
    }
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    // Made after the application object and so destroyed before it, which the network manager and
    // the clients inside it need.
    TestLocalSockets test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_localsockets.moc"
