#include "platform/NetworkPath.h"
#include "platform/LocalNetwork.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <ifaddrs.h>
// linux/if_arp.h brings the IFF_ flags with it (net/if.h would clash with it).
#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

QString statusName(NetworkPathSnapshot::Status status)
{
    switch (status) {
    case NetworkPathSnapshot::Status::satisfied:
        return QStringLiteral("satisfied");
    case NetworkPathSnapshot::Status::unsatisfied:
        return QStringLiteral("unsatisfied");
    case NetworkPathSnapshot::Status::requiresConnection:
        return QStringLiteral("requiresConnection");
    }
    return QString();
}

namespace {

struct Link {
    QString name;
    unsigned flags = 0;
    bool hasAddress = false;
};

QString sysfsPath(const QString& name, const char* attribute)
{
    return QStringLiteral("/sys/class/net/") + name + QLatin1Char('/') + QLatin1String(attribute);
}

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

// By the link's hardware type and flags, not by its name: a tunnel may be called anything.
NetworkInterfaceType typeOf(const Link& link)
{
    if (link.flags & IFF_LOOPBACK)
        return NetworkInterfaceType::loopback;
    // The kernel never hands out such names, but they are about to become paths.
    if (link.name.contains(QLatin1Char('/')) || link.name.startsWith(QLatin1Char('.')))
        return NetworkInterfaceType::other;
    bool ok = false;
    const int hardwareType = readSmallFile(sysfsPath(link.name, "type")).trimmed().toInt(&ok);
    if (link.flags & IFF_POINTOPOINT)
        return NetworkInterfaceType::other;
    // A tap device is Ethernet to the kernel; only its tun flags tell it apart.
    if (QFileInfo::exists(sysfsPath(link.name, "tun_flags")))
        return NetworkInterfaceType::other;
    if (ok) {
        switch (hardwareType) {
        case ARPHRD_LOOPBACK:
            return NetworkInterfaceType::loopback;
        case ARPHRD_RAWIP:
            return NetworkInterfaceType::cellular;
        case ARPHRD_ETHER:
            break;
        default:
            // tun and WireGuard (ARPHRD_NONE), PPP, IP-in-IP, GRE, SIT and the rest.
            return NetworkInterfaceType::other;
        }
    }
    if (QFileInfo::exists(sysfsPath(link.name, "wireless")) || QFileInfo::exists(sysfsPath(link.name, "phy80211")))
        return NetworkInterfaceType::wifi;
    if (readSmallFile(sysfsPath(link.name, "uevent")).contains("DEVTYPE=wwan"))
        return NetworkInterfaceType::cellular;
    return ok ? NetworkInterfaceType::wiredEthernet : NetworkInterfaceType::other;
}

bool isUsableAddress(const sockaddr* address)
{
    if (!address)
        return false;
    if (address->sa_family == AF_INET)
        return true;
    if (address->sa_family == AF_INET6) {
        // Every IPv6 link gives itself a link-local address; it reaches nothing beyond the link.
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        return !IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr);
    }
    return false;
}

QList<Link> currentLinks()
{
    QList<Link> links;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return links;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name)
            continue;
        const QString name = QString::fromUtf8(entry->ifa_name);
        auto link = std::find_if(links.begin(), links.end(), [&](const Link& l) { return l.name == name; });
        if (link == links.end()) {
            links.append({name, entry->ifa_flags, false});
            link = links.end() - 1;
        }
        link->hasAddress = link->hasAddress || isUsableAddress(entry->ifa_addr);
    }
    freeifaddrs(list);
    return links;
}

// The interfaces that carry a default route, IPv4 and IPv6.
QStringList defaultRouteInterfaces()
{
    QStringList names;
    QFile ipv4(QStringLiteral("/proc/net/route"));
    if (ipv4.open(QIODevice::ReadOnly)) {
        for (const IPv4Route& route : parseRouteTable(ipv4.readAll())) {
            if (route.isDefault())
                names.append(route.interfaceName);
        }
    }
    // Destination, prefix length, source, its length, next hop, metric, refcount, use, flags, device.
    QFile ipv6(QStringLiteral("/proc/net/ipv6_route"));
    if (ipv6.open(QIODevice::ReadOnly)) {
        while (!ipv6.atEnd()) {
            const QList<QByteArray> fields = ipv6.readLine().simplified().split(' ');
            if (fields.size() < 10 || fields.at(0) != QByteArray(32, '0') || fields.at(1) != "00")
                continue;
            const unsigned flags = fields.at(8).toUInt(nullptr, 16);
            // The kernel keeps "unreachable" default routes on lo; they lead nowhere.
            if ((flags & RTF_UP) && !(flags & RTF_REJECT))
                names.append(QString::fromUtf8(fields.at(9)));
        }
    }
    return names;
}

NetworkPathSnapshot takeSnapshot()
{
    NetworkPathSnapshot path;
    const QStringList routed = defaultRouteInterfaces();
    bool satisfied = false;
    for (const Link& link : currentLinks()) {
        const NetworkInterfaceType type = typeOf(link);
        if (!(link.flags & IFF_UP) || type == NetworkInterfaceType::loopback)
            continue;
        path.availableInterfaces.append({link.name, type});
        if (link.hasAddress && routed.contains(link.name)) {
            satisfied = true;
            if (!path.usedTypes.contains(type))
                path.usedTypes.append(type);
        }
    }
    path.status = satisfied ? NetworkPathSnapshot::Status::satisfied : NetworkPathSnapshot::Status::unsatisfied;
    return path;
}

// Listens to the kernel's route socket for link, address and route changes; each batch of
// events leads to a fresh snapshot, reported when it differs from the last one.
class NetlinkPath final : public NetworkPath {
public:
    NetlinkPath() { qRegisterMetaType<NetworkPathSnapshot>(); }
    ~NetlinkPath() override { cancel(); }

    NetworkPathSnapshot current() const override { return takeSnapshot(); }

    void start() override
    {
        if (m_started)
            return;
        m_started = true;
        openSocket();
        QMetaObject::invokeMethod(this, [this] { report(true); }, Qt::QueuedConnection);
    }

    void cancel() override
    {
        m_started = false;
        m_notifier.reset();
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
    }

private:
    void openSocket()
    {
        m_socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (m_socket < 0)
            return;
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_socket);
            m_socket = -1;
            return;
        }
        m_notifier = std::make_unique<QSocketNotifier>(m_socket, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { drainAndReport(); });
    }

    void drainAndReport()
    {
        // The events only say that something changed; the snapshot reads the whole state, so
        // their content is not needed. An overrun (ENOBUFS) means the same.
        char buffer[8192];
        for (;;) {
            const ssize_t read = ::recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (read > 0 || (read < 0 && (errno == EINTR || errno == ENOBUFS)))
                continue;
            break;
        }
        report(false);
    }

    void report(bool always)
    {
        if (!m_started)
            return;
        const NetworkPathSnapshot path = takeSnapshot();
        if (!always && m_last && *m_last == path)
            return;
        m_last = path;
        emit pathChanged(path);
    }

    bool m_started = false;
    int m_socket = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::optional<NetworkPathSnapshot> m_last;
};

} // namespace

std::unique_ptr<NetworkPath> NetworkPath::createSystemPath()
{
    return std::make_unique<NetlinkPath>();
}
