// The DNS checker through the system resolver, pointed at a name server of the test's own on
// loopback: it reads every query, says that names under "missing." do not exist and never
// answers the rest. The test runs in a network and mount namespace of its own, made first thing
// in main() before Qt starts a thread, with a resolv.conf and an nsswitch.conf of its own bound
// over the machine's; where the machine allows none it is skipped (exit 77).
#include "BindOver.h"
#include "MainLoop.h"
#include "TestEnvironment.h"
#include "platform/HostResolver.h"
#include "tools/wireless/model/DNSCheckerViewModel.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QThreadPool>
#include <QUdpSocket>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int deadlineMs = 1000;

// A name server that keeps its silence, except to say "no such name" to names under "missing.".
class NameServer {
public:
    NameServer()
    {
        QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] {
            while (m_socket.hasPendingDatagrams()) {
                const QNetworkDatagram query = m_socket.receiveDatagram();
                ++queries;
                if (const QByteArray answer = noSuchName(query.data()); !answer.isEmpty())
                    m_socket.writeDatagram(answer, query.senderAddress(), quint16(query.senderPort()));
            }
        });
    }

    bool listen() { return m_socket.bind(QHostAddress::LocalHost, 53); }

    int queries = 0;

private:
    // The query's own header and question back, flagged as an answer with no such name, for
    // names under "missing."; nothing for the rest.
    static QByteArray noSuchName(const QByteArray& query)
    {
        qsizetype at = 12;
        while (at < query.size() && query.at(at) != 0)
            at += 1 + quint8(query.at(at));
        const qsizetype questionEnd = at + 1 + 4;
        if (query.size() < questionEnd || query.mid(13, 7) != "missing")
            return {};
        QByteArray answer = query.left(questionEnd);
        answer[2] = char(0x80 | (query.at(2) & 0x01)); // an answer, recursion as asked
        answer[3] = char(0x83); // recursion available, no such name
        answer.replace(6, 6, QByteArray(6, '\0')); // no answer, authority or additional records
        return answer;
    }

    QUdpSocket m_socket;
};

} // namespace

class TestDnsNameServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void eachNameWithinItsTime_data();
    void eachNameWithinItsTime();

private:
    NameServer m_server;
};

void TestDnsNameServer::initTestCase()
{
    QVERIFY(m_server.listen());
}

void TestDnsNameServer::eachNameWithinItsTime_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("addresses"); // any one of them
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("asksTheServer");

    QTest::newRow("a server that never answers") << "quiet.example" << QStringList() << "No answer within 1 s" << true;
    QTest::newRow("a name that does not exist") << "missing.example" << QStringList() << "Name or service not known" << true;
    QTest::newRow("a name of the hosts file") << "localhost" << QStringList{"127.0.0.1", "::1"} << "" << false;
}

void TestDnsNameServer::eachNameWithinItsTime()
{
    QFETCH(QString, name);
    QFETCH(QStringList, addresses);
    QFETCH(bool, asksTheServer);
    const int queriesBefore = m_server.queries;
    DNSCheckerViewModel model(HostResolver::createSystem(), {name}, deadlineMs);
    model.runDNSCheck();
    // Well before the resolver's own 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(!model.isScanning(), 10000);
    QCOMPARE(model.resolutionResults().size(), 1);
    const DNSResolutionResult result = model.resolutionResults().first();
    if (addresses.isEmpty()) {
        QCOMPARE(result.resolvedIP, QStringLiteral("Failed"));
        QVERIFY(!result.isSuccess);
    } else {
        QVERIFY2(addresses.contains(result.resolvedIP), qPrintable(result.resolvedIP));
    }
    QTEST(result.failureReason, "reason");
    QCOMPARE(m_server.queries > queriesBefore, asksTheServer);
    // The look-up left behind waits on the resolver's own threads, not on the app's.
    QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

namespace {

bool loopbackUp()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "lo");
    const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0
        && (request.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0)
        close(fd);
    return up;
}

} // namespace

int main(int argc, char* argv[])
{
    // Before any thread: a namespace applies only to the thread that makes it.
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !loopbackUp()
        || !bindOver("/etc/resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n")
        || !bindOver("/etc/nsswitch.conf", "hosts: files dns\n")) {
        std::perror("tst_dnsnameserver: no network and mount namespace of its own; skipped");
        return 77;
    }
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    TestDnsNameServer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dnsnameserver.moc"
