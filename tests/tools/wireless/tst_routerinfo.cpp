// Router information in a network namespace of the test's own: veth pairs with addresses and
// default routes, a tun device as the tunnel, interfaces that are down, and loopback alone. The
// namespace is made first thing in main(), before Qt starts a thread; where the machine allows
// none the test is skipped (exit 77).
#include "TestEnvironment.h"

#include "tools/wireless/model/RouterInfoViewModel.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

#include <cstdio>

#include <sched.h>
#include <sys/mount.h>

namespace {

bool ip(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/usr/sbin/ip"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        qWarning() << "ip" << arguments << process.readAll();
        return false;
    }
    return true;
}

bool ip(const QString& command)
{
    return ip(command.split(QLatin1Char(' ')));
}

// A veth pair, both ends up (so the first has a carrier), the first with an IPv4 address.
bool addLink(const QString& name, const QString& address)
{
    return ip(QStringLiteral("link add %1 type veth peer name %1p").arg(name)) && ip(QStringLiteral("link set %1p up").arg(name))
        && ip(QStringLiteral("addr add %1 dev %2").arg(address, name)) && ip(QStringLiteral("link set %1 up").arg(name));
}

} // namespace

class TestRouterInfo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void routerOfTheDefaultRoute();
    void defaultRouteDecidesTheInterface();
    void tunnelsAndDownInterfacesNeverCount();
    void withoutDefaultRouteTheGatewayIsEstimated();
    void loopbackAndIPv6Only();

private:
    // The rows of one refresh, as "label=value".
    QStringList refresh();
};

void TestRouterInfo::initTestCase()
{
    QVERIFY(ip(u"link set lo up"_qs));
}

void TestRouterInfo::cleanup()
{
    QProcess list;
    list.start(QStringLiteral("/usr/sbin/ip"), {QStringLiteral("-o"), QStringLiteral("link"), QStringLiteral("show")});
    list.waitForFinished();
    for (const QByteArray& line : list.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(':');
        if (fields.size() < 2)
            continue;
        const QString name = QString::fromUtf8(fields[1].trimmed()).section(QLatin1Char('@'), 0, 0);
        if (name != u"lo"_qs && !name.endsWith(QLatin1Char('p')))
            ip({QStringLiteral("link"), QStringLiteral("del"), name});
    }
}

QStringList TestRouterInfo::refresh()
{
    // Nobody answers on the system bus here: the assignment reads "Unknown".
    RouterInfoViewModel model(makeNetworkManagerWifi());
    model.refreshRouterInfo();
    if (!QTest::qWaitFor([&] { return !model.isScanning(); }, 10000))
        return {u"still reading"_qs};
    QStringList rows;
    for (const RouterInfoItem& row : model.routerInfo())
        rows << row.label + u"="_qs + row.value;
    return rows;
}

void TestRouterInfo::routerOfTheDefaultRoute()
{
    QVERIFY(addLink(u"veth0"_qs, u"192.168.7.23/24"_qs));
    QVERIFY(ip(u"route add default via 192.168.7.1 dev veth0"_qs));
    QCOMPARE(refresh(), (QStringList{u"Device IP=192.168.7.23"_qs, u"Subnet Mask=255.255.255.0"_qs, u"Gateway (Router)=192.168.7.1"_qs,
                                     u"Interface=veth0"_qs, u"Assignment=Unknown"_qs}));
}

void TestRouterInfo::defaultRouteDecidesTheInterface()
{
    QVERIFY(addLink(u"vetha"_qs, u"10.1.0.5/16"_qs));
    QVERIFY(addLink(u"vethb"_qs, u"10.2.0.9/24"_qs));
    QVERIFY(addLink(u"vethc"_qs, u"10.3.0.7/24"_qs));
    QVERIFY(ip(u"route add default via 10.3.0.1 dev vethc metric 500"_qs));
    QVERIFY(ip(u"route add default via 10.2.0.1 dev vethb metric 100"_qs));
    QCOMPARE(refresh(), (QStringList{u"Device IP=10.2.0.9"_qs, u"Subnet Mask=255.255.255.0"_qs, u"Gateway (Router)=10.2.0.1"_qs,
                                     u"Interface=vethb"_qs, u"Assignment=Unknown"_qs}));
}

void TestRouterInfo::tunnelsAndDownInterfacesNeverCount()
{
    QVERIFY(addLink(u"vethdown"_qs, u"10.9.0.4/24"_qs));
    QVERIFY(ip(u"link set vethdown down"_qs));
    QVERIFY(addLink(u"veth0"_qs, u"192.168.7.23/24"_qs));
    QVERIFY(ip(u"route add default via 192.168.7.1 dev veth0 metric 100"_qs));
    if (!ip(u"tuntap add dev tun0 mode tun"_qs))
        QSKIP("no tun devices here");
    QVERIFY(ip(u"addr add 10.8.0.2/24 dev tun0"_qs) && ip(u"link set tun0 up"_qs));
    QVERIFY(ip(u"route add default dev tun0 metric 10"_qs));
    // A tap device passes for Ethernet by its link type; its tun flags give it away.
    QVERIFY(ip(u"tuntap add dev tap0 mode tap"_qs));
    QVERIFY(ip(u"addr add 10.7.0.2/24 dev tap0"_qs) && ip(u"link set tap0 up"_qs));
    QVERIFY(ip(u"route add default via 10.7.0.1 dev tap0 metric 5"_qs));
    QCOMPARE(refresh(), (QStringList{u"Device IP=192.168.7.23"_qs, u"Subnet Mask=255.255.255.0"_qs, u"Gateway (Router)=192.168.7.1"_qs,
                                     u"Interface=veth0"_qs, u"Assignment=Unknown"_qs}));
}

void TestRouterInfo::withoutDefaultRouteTheGatewayIsEstimated()
{
    QVERIFY(addLink(u"veth0"_qs, u"10.0.0.23/8"_qs));
    QCOMPARE(refresh(), (QStringList{u"Device IP=10.0.0.23"_qs, u"Subnet Mask=255.0.0.0"_qs, u"Gateway (Estimated)=10.0.0.1"_qs,
                                     u"Interface=veth0"_qs, u"Assignment=Unknown"_qs}));
}

void TestRouterInfo::loopbackAndIPv6Only()
{
    const QStringList notConnected{u"Status=Not Connected"_qs, u"Interface=Unknown"_qs, u"Assignment=Unknown"_qs};
    QCOMPARE(refresh(), notConnected);
    QVERIFY(ip(u"link add veth6 type veth peer name veth6p"_qs) && ip(u"link set veth6 up"_qs));
    QVERIFY(ip(u"-6 addr add fd00::5/64 dev veth6 nodad"_qs));
    QCOMPARE(refresh(), notConnected);
}

int main(int argc, char* argv[])
{
    // Before any thread: a namespace applies only to the thread that makes it.
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) {
        std::perror("tst_routerinfo: no network namespace of its own; skipped");
        return 77;
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vendrake-no-bus");
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    TestRouterInfo test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_routerinfo.moc"
