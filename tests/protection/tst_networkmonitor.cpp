/*
 * Drives NetworkMonitor against real kernel links inside a network namespace of the process's own,
 * so the ip commands here change nothing on the host. main enters that namespace first, then hands
 * over to QtTest. A test switches a monitor on, changes links or moves the hand-clock, and then
 * reads the record list, the counter, the console lines and the notifications that reached the
 * service on the bus. Time and chance are both scripted: timers fire when m_time is advanced, and
 * ScriptedRandom supplies the draws. Kernel events and starting or stopping are asynchronous, so
 * those checks poll with QTRY.
 */
#include "MainLoop.h"
#include "ManualTimeSource.h"
#include "NotificationService.h"
#include "TestEnvironment.h"

#include "platform/Console.h"
#include "platform/NetworkPath.h"
#include "platform/SettingsStore.h"
#include "platform/UserNotifications.h"
#include "protection/model/NetworkMonitor.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace {

const QString kBusName = QStringLiteral("org.freedesktop.Notifications");
const QString kPathDestination = QStringLiteral("Network Status Changed");

// Blocks until the command ends, without running the event loop, so the effects of a link change
// reach a monitor later, when a QTRY or wait spins the loop. A command that cannot start, takes
// over 10 seconds or exits non-zero gives false and a warning with its error text.
bool ip(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("/usr/sbin/ip"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        qWarning("ip %s: %s", qPrintable(arguments.join(' ')), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A wired link with an address and a default route: a usable path without a tunnel.
bool bringUpWiredPath()
{
    return ip({"link", "add", "veth0", "type", "veth", "peer", "name", "veth1"})
           && ip({"addr", "add", "10.77.0.2/24", "dev", "veth0"}) && ip({"link", "set", "veth0", "up"})
           && ip({"link", "set", "veth1", "up"}) && ip({"route", "add", "default", "via", "10.77.0.1", "dev", "veth0"});
}

bool hasType(const NetworkPathSnapshot& path, NetworkInterfaceType type)
{
    return std::any_of(path.availableInterfaces.cbegin(), path.availableInterfaces.cend(),
                       [type](const NetworkInterface& i) { return i.type == type; });
}

// Heads on the given draws, in order; tails after them. Each draw is a whole number in range.
struct ScriptedRandom {
    // Used up from the front, one entry per call, so the list must follow the order in which the
    // monitor draws.
    QList<qint64> draws;
    qint64 operator()(qint64 lowest, qint64 highest)
    {
        // An empty script yields the lowest value, which is tails for the coin, so extra ticks
        // record nothing. A draw out of range is clamped: 9 asked for within 0 to 4 gives 4.
        const qint64 value = draws.isEmpty() ? lowest : draws.takeFirst();
        return qBound(lowest, value, highest);
    }
};

} // namespace

class TestNetworkMonitor : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pathAndRecordsFollowTheKernel();
    void inventedConnections_data();
    void inventedConnections();
    void logKeepsTheNewest100();
    void switchingStoresAndStartsOnce();
    void storedSettingStartsAtCreation();

private:
    std::unique_ptr<NetworkMonitor> makeMonitor(QList<qint64> draws = {})
    {
        // The script sits behind a shared_ptr because a std::function may be copied: all copies
        // then advance through the same draws instead of each starting over.
        auto shared = std::make_shared<ScriptedRandom>(ScriptedRandom{std::move(draws)});
        return std::make_unique<NetworkMonitor>(*m_notifications, *m_time, NetworkMonitor::PathFactory(),
                                                [shared](qint64 lo, qint64 hi) { return (*shared)(lo, hi); });
    }

    // Unconnected until exportOn has run in initTestCase; init can claim the bus name only after
    // that.
    QDBusConnection m_serviceBus{QString()};
    NotificationService m_service;
    std::unique_ptr<QTemporaryDir> m_scratch;
    // Monitors are built on *m_time and *m_notifications. They are locals of the test functions,
    // so they are gone before cleanup and the next init replace these objects.
    std::unique_ptr<ManualTimeSource> m_time;
    std::unique_ptr<UserNotifications> m_notifications;
};

void TestNetworkMonitor::initTestCase()
{
    QVERIFY2(m_service.exportOn(m_serviceBus), "needs a session bus (run under with-session-bus)");
}

void TestNetworkMonitor::init()
{
    // Runs before each test and each data row. The name is claimed anew because cleanup gives it
    // up.
    QVERIFY(m_serviceBus.registerService(kBusName));
    m_service.received.clear();
    // A stored true would start the next monitor at creation, so the setting of an earlier test
    // has to go.
    SettingsStore::remove(QStringLiteral("networkMonitorEnabled"));
    m_scratch = std::make_unique<QTemporaryDir>();
    m_time = std::make_unique<ManualTimeSource>();
    m_notifications = std::make_unique<UserNotifications>(m_scratch->filePath(QStringLiteral("reminders.json")));
}

void TestNetworkMonitor::cleanup()
{
    // Each test leaves the namespace as it found it: only lo.
    ip({"link", "del", "veth0"});
    // The results are ignored: where a test made no such link, ip fails and leaves just a warning.
    // Deleting veth0 also removes its peer veth1.
    ip({"link", "del", "tun0"});
    m_notifications.reset();
    m_serviceBus.unregisterService(kBusName);
}

void TestNetworkMonitor::pathAndRecordsFollowTheKernel()
{
    const std::unique_ptr<NetworkPath> path = NetworkPath::createSystemPath();
    // main has brought lo up by now, yet it is not listed: loopback does not count as an available
    // interface.
    QCOMPARE(path->current().status, NetworkPathSnapshot::Status::unsatisfied);
    QVERIFY(path->current().availableInterfaces.isEmpty());

    ConsoleCapture console;
    const auto monitor = makeMonitor();
    monitor->setEnabled(true);
    // Starting completes later, on the event loop. The first report is unsatisfied and must leave
    // the counter at 0.
    QTRY_VERIFY(monitor->isRunning());
    QTRY_VERIFY(console.contains(QStringLiteral("📡 [NetworkMonitor] Network path changed: unsatisfied")));
    QCOMPARE(monitor->suspiciousConnectionsDetected(), 0);

    // Usable, no tunnel: one suspicious entry, announced.
    QVERIFY(bringUpWiredPath());
    QTRY_COMPARE(path->current().status, NetworkPathSnapshot::Status::satisfied);
    QVERIFY(hasType(path->current(), NetworkInterfaceType::wiredEthernet));
    QVERIFY(!hasType(path->current(), NetworkInterfaceType::other));
    QTRY_COMPARE(monitor->suspiciousConnectionsDetected(), 1);
    const NetworkConnection entry = monitor->recentConnections().constFirst();
    QCOMPARE(entry.destination, kPathDestination);
    QCOMPARE(entry.type, QStringLiteral("No VPN - Unencrypted connection"));
    QVERIFY(entry.suspicious);
    QVERIFY(console.contains(QStringLiteral("🚨 [NetworkMonitor] Suspicious connection: Network Status Changed")));
    QTRY_VERIFY(m_service.hasReceived({QStringLiteral("📡 Suspicious Network Activity"),
                                       QStringLiteral("No VPN - Unencrypted connection\nNetwork Status Changed"), {}}));

    // A tunnel is up: reports record nothing, whatever the status.
    const auto reportsOf = [&](const char* status) {
        // The status follows directly after the colon and blank, so counting "satisfied" does not
        // pick up the "unsatisfied" lines.
        return console.lines().count(QStringLiteral("📡 [NetworkMonitor] Network path changed: ") + QLatin1String(status));
    };
    // Taken before the change, so that a higher count proves a new report. One change may cause
    // several reports, hence the comparison with > and not an exact number.
    const qsizetype satisfiedBefore = reportsOf("satisfied");
    QVERIFY(ip({"tuntap", "add", "dev", "tun0", "mode", "tun"}) && ip({"link", "set", "tun0", "up"}));
    QTRY_VERIFY(hasType(path->current(), NetworkInterfaceType::other));
    QTRY_VERIFY(reportsOf("satisfied") > satisfiedBefore);
    const qsizetype unsatisfiedBefore = reportsOf("unsatisfied");
    QVERIFY(ip({"route", "del", "default"}));
    // Waiting for the monitor's own line shows that it has handled the change; only then does an
    // unchanged counter of 1 mean anything.
    QTRY_VERIFY(reportsOf("unsatisfied") > unsatisfiedBefore);
    QCOMPARE(path->current().status, NetworkPathSnapshot::Status::unsatisfied);
    QCOMPARE(monitor->suspiciousConnectionsDetected(), 1);

    // The tunnel gone and the route back: recorded again.
    QVERIFY(ip({"link", "del", "tun0"}) && ip({"route", "add", "default", "via", "10.77.0.1", "dev", "veth0"}));
    QTRY_COMPARE(monitor->suspiciousConnectionsDetected(), 2);

    // Stopped: path changes are no longer heard. A path of the test's own sees them.
    monitor->setEnabled(false);
    QTRY_VERIFY(!monitor->isRunning());
    QSignalSpy reports(path.get(), &NetworkPath::pathChanged);
    // Needs at least one report in the spy, as constLast fails on an empty list. The wait after
    // start() below ensures that.
    const auto lastStatus = [&] { return reports.constLast().at(0).value<NetworkPathSnapshot>().status; };
    path->start();
    QVERIFY(reports.wait());
    QVERIFY(ip({"route", "del", "default"}));
    QTRY_COMPARE(lastStatus(), NetworkPathSnapshot::Status::unsatisfied);
    QVERIFY(ip({"route", "add", "default", "via", "10.77.0.1", "dev", "veth0"}));
    QTRY_COMPARE(lastStatus(), NetworkPathSnapshot::Status::satisfied);
    // Runs what is still queued before the final look, so a record on its way would show up as a
    // count of 3.
    QVERIFY(runQueuedBlocks());
    QCOMPARE(monitor->suspiciousConnectionsDetected(), 2);
}

void TestNetworkMonitor::inventedConnections_data()
{
    QTest::addColumn<QList<qint64>>("draws");
    QTest::addColumn<QStringList>("destinations");

    const QStringList& domains = NetworkMonitor::maliciousDomains();
    QTest::newRow("tails: nothing") << QList<qint64>{0} << QStringList();
    QTest::newRow("heads: first host, first port") << QList<qint64>{1, 0, 0} << QStringList{domains.at(0) + ":4444"};
    QTest::newRow("heads: last host, last port") << QList<qint64>{1, 4, 4} << QStringList{domains.at(4) + ":12345"};
    // Draws are read as coin, host, port. Here 1,2,3 records host 2 with port 31337, 0 is tails,
    // and 1,1,1 records host 1 with port 5555. The list is newest first, so host 1 is expected
    // before host 2.
    QTest::newRow("host and port drawn apart") << QList<qint64>{1, 2, 3, 0, 1, 1, 1} << QStringList{
        domains.at(1) + ":5555", domains.at(2) + ":31337"};
}

void TestNetworkMonitor::inventedConnections()
{
    QFETCH(QList<qint64>, draws);
    QFETCH(QStringList, destinations);

    const auto monitor = makeMonitor(draws);
    monitor->setEnabled(true);
    // A tick uses at least one draw while any are left, so one interval per draw is enough to
    // empty the script. Seven draws give eight ticks: three use them up, the other five are tails.
    m_time->advance(qint64(NetworkMonitor::connectionIntervalMs) * (draws.size() + 1));
    QStringList recorded;
    for (const NetworkConnection& connection : monitor->recentConnections()) {
        QCOMPARE(connection.type, QStringLiteral("Suspicious Outbound Connection"));
        recorded << connection.destination;
    }
    QCOMPARE(recorded, destinations);
    QCOMPARE(monitor->suspiciousConnectionsDetected(), destinations.size());
}

void TestNetworkMonitor::logKeepsTheNewest100()
{
    const auto monitor = makeMonitor();
    for (int i = 0; i < 101; ++i)
        monitor->recordConnection(QStringLiteral("host-%1").arg(i), QStringLiteral("test"), true);
    monitor->recordConnection(QStringLiteral("quiet"), QStringLiteral("test"), false);
    // Moves no time; it lets the hand-clock run queued blocks before the list is read. Of 102
    // records the newest 100 remain, "quiet" down to "host-2". The counter includes the dropped
    // ones but not "quiet", which is not suspicious.
    m_time->advance(0);
    QCOMPARE(monitor->recentConnections().size(), NetworkMonitor::listLimit);
    QCOMPARE(monitor->recentConnections().constFirst().destination, QStringLiteral("quiet"));
    QCOMPARE(monitor->recentConnections().at(1).destination, QStringLiteral("host-100"));
    QCOMPARE(monitor->suspiciousConnectionsDetected(), 101);

    monitor->clearRecentConnections();
    QVERIFY(monitor->recentConnections().isEmpty());
    QCOMPARE(monitor->suspiciousConnectionsDetected(), 101);
    monitor->recordConnection(QStringLiteral("next"), QStringLiteral("test"), true);
    m_time->advance(0);
    QCOMPARE(monitor->recentConnections().size(), 1);
}

void TestNetworkMonitor::switchingStoresAndStartsOnce()
{
    ConsoleCapture console;
    const auto monitor = makeMonitor();
    // Switching off a monitor that is already off still stores the setting but prints nothing.
    monitor->setEnabled(false);
    QCOMPARE(SettingsStore::value(QStringLiteral("networkMonitorEnabled")), QVariant(false));
    QVERIFY(console.lines().isEmpty());

    monitor->setEnabled(true);
    monitor->setEnabled(true);
    QCOMPARE(console.lines().count(QStringLiteral("📡 [NetworkMonitor] Starting network monitoring...")), 1);
    QCOMPARE(m_time->pendingTimers(), 1);
    // The timer exists at once, but running is reported only after the event loop has turned.
    // Stopping below works the same way: no timer is left immediately, and isRunning follows
    // later.
    QVERIFY(!monitor->isRunning());
    QTRY_VERIFY(monitor->isRunning());

    monitor->setEnabled(false);
    monitor->setEnabled(false);
    QCOMPARE(console.lines().count(QStringLiteral("🛑 [NetworkMonitor] Monitor STOPPED")), 1);
    QCOMPARE(m_time->pendingTimers(), 0);
    QCOMPARE(SettingsStore::value(QStringLiteral("networkMonitorEnabled")), QVariant(false));
    QTRY_VERIFY(!monitor->isRunning());
}

void TestNetworkMonitor::storedSettingStartsAtCreation()
{
    // Must be stored before makeMonitor, because the monitor reads it while being created.
    SettingsStore::setValue(QStringLiteral("networkMonitorEnabled"), true);
    ConsoleCapture console;
    const auto monitor = makeMonitor();
    QVERIFY(monitor->isEnabled());
    QVERIFY(console.contains(QStringLiteral("📡 [NetworkMonitor] Monitor ACTIVE")));
    QTRY_VERIFY(monitor->isRunning());
}

// The test's own network namespace, made before Qt starts a thread (unshare refuses a process
// with several) and before any netlink socket is opened. The namespace starts with lo alone.
int main(int argc, char* argv[])
{
    // The mount namespace comes along because a sysfs shows the links of the network namespace it
    // was mounted from: /sys has to be replaced, and the host must not see that.
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        std::printf("SKIP: network namespaces are unavailable here (%s)\n", std::strerror(errno));
        return 77;
    }
    // A sysfs of this namespace, so /sys/class/net lists its links; the mount stays private.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) {
        // If the mounts cannot be made private, the || ends the attempt before the sysfs is
        // mounted, so that mount cannot spread to the host.
        std::printf("SKIP: cannot mount a sysfs for the namespace (%s)\n", std::strerror(errno));
        return 77;
    }
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("vendrake"));
    app.setApplicationName(QStringLiteral("VendrakeTessaly"));
    // A new namespace starts with lo down. Failing here counts as an error, not a skip, since the
    // namespace itself was obtained.
    if (!ip({"link", "set", "lo", "up"}))
        return 1;
    TestNetworkMonitor test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_networkmonitor.moc"
