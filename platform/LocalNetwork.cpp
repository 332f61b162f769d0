/*
 * Works out the machine's IPv4 address, mask and router by joining two sources: the interfaces
 * getifaddrs lists and the kernel's route table, parsed from text. readLocalNetwork first gathers
 * the usable interfaces, then walks the default routes from the lowest metric up and takes the
 * first one that leaves through such an interface. defaultRouteInterface reads the same sorted
 * routes without that filter, so it can name a tunnel that readLocalNetwork passes over.
 */
#include "platform/LocalNetwork.h"

#include "platform/linux/ProcFiles.h"

#include <QFile>
#include <QSet>
#include <QtEndian>

#include <algorithm>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>

namespace {

constexpr unsigned routeUp = 0x1;

// A desktop's routing table is a few lines; this holds over a hundred thousand routes.
constexpr qint64 kernelTableLimit = 16 * 1024 * 1024;

QByteArray readFile(const QString& path)
{
    // No contents become an empty array, which parseRouteTable turns into no routes and
    // isTunnelInterface into "not a tunnel".
    return procfiles::contents(path, kernelTableLimit).value_or(QByteArray());
}

std::optional<QString> numericHost(const sockaddr* address)
{
    // An entry may come without a netmask; the null then ends up as an empty mask, not as a lost
    // candidate.
    if (!address || address->sa_family != AF_INET)
        return std::nullopt;
    char host[NI_MAXHOST] = {};
    if (getnameinfo(address, sizeof(sockaddr_in), host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0 || !host[0])
        return std::nullopt;
    return QString::fromLatin1(host);
}

QList<IPv4Route> defaultRoutes(const SystemRoots& roots)
{
    QList<IPv4Route> routes = parseRouteTable(readFile(roots.proc + QStringLiteral("/net/route")));
    routes.removeIf([](const IPv4Route& route) { return !route.isDefault(); });
    // Stable, so routes of equal metric keep the table's order.
    std::stable_sort(routes.begin(), routes.end(), [](const IPv4Route& a, const IPv4Route& b) { return a.metric < b.metric; });
    return routes;
}

} // namespace

bool IPv4Route::isDefault() const
{
    return destination == 0 && mask == 0 && (flags & routeUp);
}

QList<IPv4Route> parseRouteTable(const QByteArray& table)
{
    QList<IPv4Route> routes;
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The mask is field 7, so eight fields are needed; the empty piece after the last newline
        // drops out here.
        if (fields.size() < 8)
            continue;
        bool ok[5] = {};
        IPv4Route route;
        route.interfaceName = QString::fromUtf8(fields[0]);
        // The kernel prints each address as the number its network-order bytes make on this host.
        route.destination = qFromBigEndian(quint32(fields[1].toUInt(&ok[0], 16)));
        route.gateway = qFromBigEndian(quint32(fields[2].toUInt(&ok[1], 16)));
        route.flags = fields[3].toUInt(&ok[2], 16);
        // The metric is decimal, unlike the hexadecimal columns around it.
        route.metric = fields[6].toInt(&ok[3]);
        route.mask = qFromBigEndian(quint32(fields[7].toUInt(&ok[4], 16)));
        // This also drops the header line, whose column names are not numbers.
        if (std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }))
            routes.append(route);
    }
    return routes;
}

bool isTunnelInterface(const QString& interfaceName, const SystemRoots& roots)
{
    // ARPHRD_NONE (tun, WireGuard), PPP, IP-in-IP, IPv6 tunnel, SIT, GRE, IPv6 GRE.
    static const QSet<int> tunnelTypes{65534, 512, 768, 769, 776, 778, 823};
    const QString device = roots.sys + QStringLiteral("/class/net/") + interfaceName;
    // A tap device is Ethernet to the kernel; only its tun flags tell it apart.
    if (QFile::exists(device + QStringLiteral("/tun_flags")))
        return true;
    bool ok = false;
    const int type = readFile(device + QStringLiteral("/type")).trimmed().toInt(&ok);
    return ok && tunnelTypes.contains(type);
}

std::optional<QString> defaultRouteInterface(const SystemRoots& roots)
{
    const QList<IPv4Route> routes = defaultRoutes(roots);
    if (routes.isEmpty())
        return std::nullopt;
    return routes.first().interfaceName;
}

LocalNetworkInfo readLocalNetwork(const SystemRoots& roots)
{
    struct Candidate {
        QString name;
        QString address;
        std::optional<QString> mask;
    };
    QList<Candidate> candidates;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name)
            continue;
        // Point-to-point links go here, before any lookup under /sys.
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & (IFF_LOOPBACK | IFF_POINTOPOINT)))
            continue;
        const QString name = QString::fromUtf8(entry->ifa_name);
        const std::optional<QString> address = numericHost(entry->ifa_addr);
        if (!address || isTunnelInterface(name, roots))
            continue;
        candidates.append({name, *address, numericHost(entry->ifa_netmask)});
    }
    // The candidates hold their own strings, so the list can go.
    freeifaddrs(list);
    if (candidates.isEmpty())
        return {};

    const auto info = [](const Candidate& c, std::optional<QString> gateway) {
        return LocalNetworkInfo{c.address, c.mask, c.name, std::move(gateway)};
    };
    for (const IPv4Route& route : defaultRoutes(roots)) {
        const auto found = std::find_if(candidates.cbegin(), candidates.cend(),
                                        [&](const Candidate& c) { return c.name == route.interfaceName; });
        // With tun0 at metric 50 and wlan0 at 600, tun0 is no candidate and wlan0's route is used.
        if (found == candidates.cend())
            continue;
        std::optional<QString> gateway;
        if (route.gateway != 0) {
            // Back to network order, which in_addr holds.
            in_addr address{qToBigEndian(route.gateway)};
            char text[INET_ADDRSTRLEN] = {};
            if (inet_ntop(AF_INET, &address, text, sizeof text))
                gateway = QString::fromLatin1(text);
        }
        return info(*found, gateway);
    }
    // No default route fits: the first candidate in getifaddrs order, without a gateway.
    return info(candidates.first(), std::nullopt);
}
