#pragma once

#include "platform/WifiInterface.h"

#include <QList>
#include <QString>

#include <optional>

// The machine's own IPv4 side of the local network: the interface that carries the default
// route, its address and mask, and the router. Read from getifaddrs and the kernel's routing
// table; blocking file reads, so off the main thread.

struct IPv4Route {
    QString interfaceName;
    quint32 destination = 0; // host order
    quint32 gateway = 0;     // host order, 0: none
    quint32 mask = 0;        // host order
    unsigned flags = 0;
    int metric = 0;

    bool isDefault() const;
};

// /proc/net/route; lines that do not parse are skipped (a fresh network namespace's table has
// not even the header).
QList<IPv4Route> parseRouteTable(const QByteArray& table);

struct LocalNetworkInfo {
    std::optional<QString> address;
    std::optional<QString> mask;
    std::optional<QString> interfaceName;
    std::optional<QString> gateway;
};

// The interface of the best default route, else the first usable one; loopback, interfaces that
// are down and tunnels never count. The gateway only where that route names one.
LocalNetworkInfo readLocalNetwork(const SystemRoots& roots = {});

// Whether the interface is a tunnel (tun, WireGuard, PPP, IP-in-IP, GRE), by its link type.
bool isTunnelInterface(const QString& interfaceName, const SystemRoots& roots = {});

// The interface of the best default route, if any.
std::optional<QString> defaultRouteInterface(const SystemRoots& roots = {});
