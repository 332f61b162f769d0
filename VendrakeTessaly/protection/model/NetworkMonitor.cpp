/*
 * Turns network path reports and the ticks of a random timer into log entries, a counter and
 * notifications. Starting builds a fresh path object and a timer, and stopping destroys both. Both
 * sources feed recordConnection, which posts its work to the main loop, where counter, log and
 * alert change together. m_started changes at once and guards against a double start or stop,
 * while the published running state follows through the main loop.
 */
#include "protection/model/NetworkMonitor.h"

#include "platform/Console.h"
#include "platform/MainThread.h"
#include "platform/SettingsStore.h"
#include "platform/UserNotifications.h"
#include "platform/Uuid.h"
#include "protection/model/Published.h"

#include <QRandomGenerator>

namespace {

const QString kEnabledKey = QStringLiteral("networkMonitorEnabled");
const QString kPathDestination = QStringLiteral("Network Status Changed");
const QString kPathType = QStringLiteral("No VPN - Unencrypted connection");
const QString kInventedType = QStringLiteral("Suspicious Outbound Connection");

qint64 systemRandom(qint64 lowest, qint64 highest)
{
    // bounded leaves out its upper end, so 1 is added to include highest: a call with 0 and 1
    // gives 0 or 1. highest must lie below the largest qint64, or the sum overflows.
    return QRandomGenerator::system()->bounded(lowest, highest + 1);
}

} // namespace

const QStringList& NetworkMonitor::maliciousDomains()
{
    // Reserved example names: an invented entry must never name a real host.
    static const QStringList domains{
        QStringLiteral("malware-c2.example.com"),   QStringLiteral("botnet-relay.example.net"),
        QStringLiteral("data-exfil.example.org"),   QStringLiteral("cryptominer-pool.invalid"),
        QStringLiteral("phishing-kit.test"),
    };
    return domains;
}

const QList<quint16>& NetworkMonitor::suspiciousPorts()
{
    static const QList<quint16> ports{4444, 5555, 6666, 31337, 12345};
    return ports;
}

// An empty makePath or random is replaced by the system's own, so both members can be called later
// without a check.
NetworkMonitor::NetworkMonitor(UserNotifications& notifications, TimeSource& time, PathFactory makePath,
                               RandomSource random, QObject* parent)
    : QObject(parent)
    , m_notifications(notifications)
    , m_time(time)
    , m_makePath(makePath ? std::move(makePath) : PathFactory([] { return NetworkPath::createSystemPath(); }))
    , m_random(random ? std::move(random) : RandomSource(systemRandom))
    , m_isEnabled(SettingsStore::value(kEnabledKey, false).toBool())
{
    if (m_isEnabled)
        startMonitoring();
}

NetworkMonitor::~NetworkMonitor() = default;

void NetworkMonitor::setEnabled(bool enabled)
{
    assignSwitch(this, kEnabledKey, m_isEnabled, enabled, &NetworkMonitor::isEnabledChanged, &NetworkMonitor::startMonitoring,
                 &NetworkMonitor::stopMonitoring);
}

void NetworkMonitor::clearRecentConnections()
{
    console(QStringLiteral("🗑️ [NetworkMonitor] Connection log cleared"));
    m_recentConnections.clear();
}

void NetworkMonitor::startMonitoring()
{
    // The switch calls this for an unchanged "on" too; the guard then keeps the running path and
    // timer.
    if (m_started)
        return;
    m_started = true;
    console(QStringLiteral("📡 [NetworkMonitor] Starting network monitoring..."));
    m_pathMonitor = m_makePath();
    // The path goes with the monitor (a member), so its reports never reach a monitor that is gone.
    connect(m_pathMonitor.get(), &NetworkPath::pathChanged, this, &NetworkMonitor::handlePathUpdate);
    // Started after the connection is made, so an early report is not lost.
    m_pathMonitor->start();
    m_connectionTimer = m_time.every(connectionIntervalMs, [this] {
        if (m_random(0, 1) == 1)
            simulateSuspiciousConnection();
    });
    onMain(this, [this] { publish(this, m_isRunning, true, &NetworkMonitor::isRunningChanged); });
    console(QStringLiteral("📡 [NetworkMonitor] Monitor ACTIVE"));
}

// A recording already posted still lands after the stop, since the posted step does not look at
// m_started.
void NetworkMonitor::stopMonitoring()
{
    if (!m_started)
        return;
    m_started = false;
    console(QStringLiteral("🛑 [NetworkMonitor] Stopping network monitoring..."));
    m_pathMonitor.reset();
    m_connectionTimer.reset();
    onMain(this, [this] { publish(this, m_isRunning, false, &NetworkMonitor::isRunningChanged); });
    console(QStringLiteral("🛑 [NetworkMonitor] Monitor STOPPED"));
}

void NetworkMonitor::handlePathUpdate(const NetworkPathSnapshot& path)
{
    console(QStringLiteral("📡 [NetworkMonitor] Network path changed: ") + statusName(path.status));
    // An interface of type other counts as a tunnel even if the path does not use it. A usable
    // path with WiFi alone is recorded; one with WiFi and such an interface is not.
    const bool tunnel = std::any_of(path.availableInterfaces.cbegin(), path.availableInterfaces.cend(),
                                    [](const NetworkInterface& i) { return i.type == NetworkInterfaceType::other; });
    if (!tunnel && path.status == NetworkPathSnapshot::Status::satisfied)
        recordConnection(kPathDestination, kPathType, true);
    // Cellular wins when the path uses both kinds; a path using neither prints nothing here.
    if (path.usesInterfaceType(NetworkInterfaceType::cellular))
        console(QStringLiteral("📱 [NetworkMonitor] Using cellular network"));
    else if (path.usesInterfaceType(NetworkInterfaceType::wifi))
        console(QStringLiteral("📶 [NetworkMonitor] Using WiFi network"));
}

void NetworkMonitor::simulateSuspiciousConnection()
{
    // The random source includes both ends, so the top index is the size minus one: 0 to 4 for
    // five names. Neither list may be empty.
    const QString& domain = maliciousDomains().at(m_random(0, maliciousDomains().size() - 1));
    const quint16 port = suspiciousPorts().at(m_random(0, suspiciousPorts().size() - 1));
    recordConnection(domain + QLatin1Char(':') + QString::number(port), kInventedType, true);
}

void NetworkMonitor::recordConnection(const QString& address, const QString& type, bool suspicious)
{
    // Everything is captured by value, because the caller's strings may be gone when the step
    // runs. The timestamp is taken inside the step, so it tells when the entry was recorded.
    onMain(this, [this, destination = shownName(address), type, suspicious] {
        if (suspicious) {
            // Counted apart from the log, so the total goes on rising after the log has reached
            // its limit.
            ++m_suspiciousConnectionsDetected;
            emit suspiciousConnectionsDetectedChanged();
        }
        const NetworkConnection connection{uuidText(), destination, type, m_time.now(), suspicious};
        m_recentConnections.prepend(connection);
        m_recentConnections.cut(listLimit);
        if (suspicious) {
            console(QStringLiteral("🚨 [NetworkMonitor] Suspicious connection: ") + consoleName(destination));
            postSuspiciousConnectionAlert(connection);
        }
    });
}

void NetworkMonitor::postSuspiciousConnectionAlert(const NetworkConnection& connection)
{
    m_notifications.notify(QStringLiteral("📡 Suspicious Network Activity"),
                           connection.type + QLatin1Char('\n') + connection.destination);
}
