// WifiInterface on NetworkManager's D-Bus API (org.freedesktop.NetworkManager on the system bus)
// and the kernel's /proc/net/wireless.
#include "platform/LocalNetwork.h"
#include "platform/WifiInterface.h"
#include "platform/linux/ProcFiles.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMap>
#include <QVariantMap>

#include <chrono>
#include <condition_variable>
#include <mutex>

using ConnectionSettings = QMap<QString, QVariantMap>;
// Settings arrive as group, then key, then value, for example "ipv4", "method", "manual". The
// declaration has to stand outside the unnamed namespace, because the macro specializes a template
// of Qt's.
Q_DECLARE_METATYPE(ConnectionSettings)

namespace {

// The manager object's own interface has the same name as the service, so this constant also
// serves as the interface in calls on managerPath.
const QString service = QStringLiteral("org.freedesktop.NetworkManager");
const QString managerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString deviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString wirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString accessPointInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
const QString activeInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString settingsInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

constexpr unsigned deviceTypeWifi = 2;
// A question the service does not answer in this time is taken as unanswered: the tools show
// "not found" rather than wait on a service that hangs.
constexpr int callTimeoutMs = 2000;
// NetworkManager scans all channels in a few seconds; a radio that takes longer is read as it is.
constexpr int scanWaitMs = 8000;
constexpr int scanPollMs = 100;

// D-Bus has no empty object path, so NetworkManager answers "/" for "no such object". The helpers
// below turn failed and missing answers into the same value, leaving callers one comparison to
// make.
const QString noPath = QStringLiteral("/");
// Two header lines and one line of about a hundred bytes per wireless interface.
constexpr qint64 wirelessTableLimit = 1024 * 1024;

// The values are filled only on success and the two error strings only on failure. The error name
// is kept apart from the message so that a caller can tell one refusal from another.
struct Reply {
    QVariantList values;
    bool failed = false;
    QString error;
    QString errorName;
    bool ok() const { return !failed; }
};

// Blocks the calling thread until the answer or the timeout. A timeout, a missing service and a
// refusal all come back as a failed Reply.
Reply call(const QString& path, const QString& interface, const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::systemBus().call(message, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {{}, true, reply.errorMessage(), reply.errorName()};
    return {reply.arguments(), false, {}, {}};
}

std::optional<QVariant> property(const QString& path, const QString& interface, const QString& name)
{
    const Reply reply = call(path, propertiesInterface, QStringLiteral("Get"), {interface, name});
    if (!reply.ok() || reply.values.isEmpty())
        return std::nullopt;
    // Get wraps the property in a D-Bus variant, which has to be unwrapped before the value can be
    // converted.
    return reply.values.first().value<QDBusVariant>().variant();
}

// Fetches an object's properties in one round trip instead of one per property. An empty map means
// the question failed, which callers take as the object being gone.
QVariantMap allProperties(const QString& path, const QString& interface)
{
    const Reply reply = call(path, propertiesInterface, QStringLiteral("GetAll"), {interface});
    if (!reply.ok() || reply.values.isEmpty())
        return {};
    return qdbus_cast<QVariantMap>(reply.values.first());
}

// A key absent from a property map gives an invalid QVariant, which can't convert to a path and so
// ends as noPath too.
QString objectPath(const std::optional<QVariant>& value)
{
    if (!value || !value->canConvert<QDBusObjectPath>())
        return noPath;
    const QString path = value->value<QDBusObjectPath>().path();
    return path.isEmpty() ? noPath : path;
}

QStringList objectPaths(const QVariant& value)
{
    QList<QDBusObjectPath> paths;
    // The list may come still marshalled inside a QDBusArgument or already as a typed list;
    // reading one form as the other would give no paths.
    if (value.canConvert<QDBusArgument>())
        paths = qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>());
    else
        paths = value.value<QList<QDBusObjectPath>>();
    QStringList result;
    for (const QDBusObjectPath& path : paths)
        result.append(path.path());
    return result;
}

// A failed call and an empty list look the same in the result, so a caller that needs the
// difference must check the reply first.
QStringList objectPaths(const Reply& reply)
{
    return reply.ok() && !reply.values.isEmpty() ? objectPaths(reply.values.first()) : QStringList{};
}

// Waits ms milliseconds, or until stop is requested; false when it was.
bool pauseUnlessStopped(const std::stop_token& stop, int ms)
{
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    // Nobody notifies this local condition variable, and the predicate stays false so that a
    // spurious wake-up can't shorten the pause. Only the time running out or the stop request ends
    // it.
    stopped.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
    return !stop.stop_requested();
}

// Keys missing from the map read as empty or zero. The SSID stays a byte array because a network
// name need not be valid text.
WifiNetwork networkFrom(const QVariantMap& ap)
{
    WifiNetwork network;
    network.ssid = ap.value(QStringLiteral("Ssid")).toByteArray();
    network.bssid = ap.value(QStringLiteral("HwAddress")).toString();
    network.rssi = rssiFromStrength(ap.value(QStringLiteral("Strength")).toInt());
    network.security = securityFromFlags(ap.value(QStringLiteral("Flags")).toUInt(), ap.value(QStringLiteral("WpaFlags")).toUInt(),
                                         ap.value(QStringLiteral("RsnFlags")).toUInt());
    network.channel = channelForFrequency(ap.value(QStringLiteral("Frequency")).toInt());
    return network;
}

// Holds no state between calls apart from the roots of the kernel's files: devices, access points
// and connections are looked up anew each time. The methods block on the bus, so a slow service
// holds up the calling thread for the sum of its timeouts.
class NetworkManagerWifi final : public WifiInterface {
public:
    explicit NetworkManagerWifi(SystemRoots roots)
        : m_roots(std::move(roots))
    {
    }

    // Asks for a scan, waits for the device's last-scan time to move, then reads the access points
    // one by one. A scan that outlasts the wait is no error: the list is read as it stands.
    std::variant<QList<WifiNetwork>, WifiError> scanForNetworks(std::stop_token stop) override
    {
        const WifiError cancelled{WifiError::Kind::cancelled, {}};
        const QStringList devices = wifiDevices();
        if (devices.isEmpty())
            return WifiError{WifiError::Kind::noInterface, {}};
        // Joined devices come first in the list, so with several radios the connected one is
        // scanned.
        const QString& device = devices.first();
        if (stop.stop_requested())
            return cancelled;

        // Read before the request: taken afterwards, it could already be the new scan's time, and
        // the loop would wait in vain for a change.
        const std::optional<qint64> before = lastScan(device);
        const Reply requested = call(device, wirelessInterface, QStringLiteral("RequestScan"), {QVariant::fromValue(QVariantMap{})});
        // NotAllowed also answers a request made right after the last scan; the list is fresh then.
        if (!requested.ok() && !requested.errorName.endsWith(QLatin1String(".NotAllowed")))
            return WifiError{WifiError::Kind::scanFailed, requested.error};
        if (requested.ok() && before) {
            const QDeadlineTimer deadline(scanWaitMs);
            // With 5000 before the request, readings of 5000 keep the loop going and 9200 ends it.
            // A failed reading also differs from the earlier value and ends it. The loop is
            // skipped when the device reported no time, as there would be nothing to compare.
            while (lastScan(device) == before && !deadline.hasExpired()) {
                if (!pauseUnlessStopped(stop, scanPollMs))
                    return cancelled;
            }
        }

        if (stop.stop_requested())
            return cancelled;
        const Reply listed = call(device, wirelessInterface, QStringLiteral("GetAllAccessPoints"));
        if (!listed.ok())
            return WifiError{WifiError::Kind::scanFailed, listed.error};
        QList<WifiNetwork> networks;
        for (const QString& path : objectPaths(listed)) {
            // Each access point costs a call that may take the full timeout, so the stop request
            // is checked between them.
            if (stop.stop_requested())
                return cancelled;
            const QVariantMap ap = allProperties(path, accessPointInterface);
            // An access point that went away between the list and the question is no longer in range.
            if (!ap.isEmpty())
                networks.append(networkFrom(ap));
        }
        return networks;
    }

    // Describes the first device whose access point can still be read. A device that is not
    // joined, or whose access point vanishes between the questions, is passed over for the next.
    std::variant<WifiLink, WifiError> currentLink() override
    {
        const QStringList devices = wifiDevices();
        if (devices.isEmpty())
            return WifiError{WifiError::Kind::noInterface, {}};
        for (const QString& device : devices) {
            const QString ap = objectPath(property(device, wirelessInterface, QStringLiteral("ActiveAccessPoint")));
            if (ap == noPath)
                continue;
            const QVariantMap properties = allProperties(ap, accessPointInterface);
            if (properties.isEmpty())
                continue;
            WifiLink link;
            link.network = networkFrom(properties);
            link.interfaceName = property(device, deviceInterface, QStringLiteral("Interface")).value_or(QVariant()).toString();
            // NetworkManager gives the rate in kbit/s; dividing makes it Mbit/s, so 866700 becomes
            // 866.7. No answer gives 0.
            link.transmitRate = property(device, wirelessInterface, QStringLiteral("Bitrate")).value_or(QVariant()).toDouble() / 1000.0;
            // The table is searched by interface name, so without one it isn't read at all.
            const auto table = link.interfaceName.isEmpty()
                                   ? std::nullopt
                                   : procfiles::contents(m_roots.proc + QStringLiteral("/net/wireless"), wirelessTableLimit);
            if (table) {
                if (const auto reading = parseWirelessTable(*table, link.interfaceName)) {
                    // The kernel's level replaces the figure worked out from NetworkManager's
                    // strength; that figure stays when the table has no level for this interface.
                    if (reading->level)
                        link.network.rssi = *reading->level;
                    link.noise = reading->noise;
                }
            }
            return link;
        }
        return WifiError{WifiError::Kind::notConnected, {}};
    }

    bool vpnActive() override
    {
        // The route check comes first because it needs no answer from NetworkManager and also
        // finds tunnels set up without it.
        if (const auto interface = defaultRouteInterface(m_roots); interface && isTunnelInterface(*interface, m_roots))
            return true;
        const auto active = property(managerPath, service, QStringLiteral("ActiveConnections"));
        if (!active)
            return false;
        for (const QString& path : objectPaths(*active)) {
            const QVariantMap connection = allProperties(path, activeInterface);
            // This finds VPNs that leave the default route alone. WireGuard is checked by type
            // because NetworkManager treats it as a device connection and doesn't set the Vpn flag
            // for it.
            if (connection.value(QStringLiteral("Vpn")).toBool() || connection.value(QStringLiteral("Type")).toString() == QLatin1String("wireguard"))
                return true;
        }
        return false;
    }

    // Fills in the result step by step, and each early return hands back what is known so far. The
    // assignment keeps its initial value unless DHCP or a manual setup is confirmed.
    InterfaceSetup interfaceSetup(const QString& interfaceName) override
    {
        InterfaceSetup setup;
        const QString folder = m_roots.sys + QStringLiteral("/class/net/") + interfaceName;
        // Read from the kernel's files first, so the wireless answer holds even when
        // NetworkManager doesn't know the interface.
        setup.wireless = QFileInfo::exists(folder + QStringLiteral("/wireless")) || QFileInfo::exists(folder + QStringLiteral("/phy80211"));

        const Reply found = call(managerPath, service, QStringLiteral("GetDeviceByIpIface"), {interfaceName});
        if (!found.ok() || found.values.isEmpty())
            return setup;
        const QString device = objectPath(found.values.first());
        if (device == noPath)
            return setup;
        const QVariantMap properties = allProperties(device, deviceInterface);
        setup.wireless = setup.wireless || properties.value(QStringLiteral("DeviceType")).toUInt() == deviceTypeWifi;
        // A DHCP configuration on the device settles the matter; only without one is the longer
        // way taken, from the device to its active connection and on to the saved settings.
        if (objectPath(properties.value(QStringLiteral("Dhcp4Config"))) != noPath) {
            setup.assignment = AddressAssignment::dhcp;
            return setup;
        }
        const QString active = objectPath(properties.value(QStringLiteral("ActiveConnection")));
        if (active == noPath)
            return setup;
        const QString connection = objectPath(property(active, activeInterface, QStringLiteral("Connection")));
        if (connection == noPath)
            return setup;
        const Reply settings = call(connection, settingsInterface, QStringLiteral("GetSettings"));
        if (!settings.ok() || settings.values.isEmpty())
            return setup;
        registerTypes();
        const auto byGroup = qdbus_cast<ConnectionSettings>(settings.values.first());
        // A missing group or key yields an empty string, so anything other than "manual",
        // including "auto", leaves the assignment as it was.
        if (byGroup.value(QStringLiteral("ipv4")).value(QStringLiteral("method")).toString() == QLatin1String("manual"))
            setup.assignment = AddressAssignment::manual;
        return setup;
    }

private:
    static void registerTypes()
    {
        static std::once_flag once;
        std::call_once(once, [] { qDBusRegisterMetaType<ConnectionSettings>(); });
    }

    // The Wi-Fi devices, those joined to a network first.
    QStringList wifiDevices() const
    {
        QStringList joined;
        QStringList idle;
        for (const QString& device : objectPaths(call(managerPath, service, QStringLiteral("GetDevices")))) {
            // A device that doesn't answer reads as type 0 and is skipped like any other that
            // isn't Wi-Fi.
            if (property(device, deviceInterface, QStringLiteral("DeviceType")).value_or(QVariant()).toUInt() != deviceTypeWifi)
                continue;
            const bool isJoined = objectPath(property(device, wirelessInterface, QStringLiteral("ActiveAccessPoint"))) != noPath;
            (isJoined ? joined : idle).append(device);
        }
        // The service's order is kept within each group: idle A, joined B, idle C comes out as B,
        // A, C.
        return joined + idle;
    }

    // None when the device does not say (older services); -1 when it has never scanned.
    static std::optional<qint64> lastScan(const QString& device)
    {
        // The number is only compared with an earlier reading, never read as a time of day.
        const auto value = property(device, wirelessInterface, QStringLiteral("LastScan"));
        return value ? std::optional(value->toLongLong()) : std::nullopt;
    }

    SystemRoots m_roots;
};

} // namespace

std::shared_ptr<WifiInterface> makeNetworkManagerWifi(SystemRoots roots)
{
    return std::make_shared<NetworkManagerWifi>(std::move(roots));
}
