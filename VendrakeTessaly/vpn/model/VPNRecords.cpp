#include "vpn/model/VPNRecords.h"

#include <QHash>

namespace {

// Where the entries say the servers are. Nothing connects to them (the VPN runs simulated), so
// they are addresses set aside for documentation, which reach no one.
constexpr auto newYorkEndpoint = "203.0.113.10:51820";
constexpr auto londonEndpoint = "198.51.100.20:51820";

// Stand where a server's base64 public key belongs. They are not keys, and the app holds no
// private key at all: a real one would have to come from the user's own provisioning.
constexpr auto newYorkKeyPlaceholder = "YOUR_SERVER_PUBLIC_KEY=";
constexpr auto londonKeyPlaceholder = "LONDON_PUBLIC_KEY_EU=";

VPNServerConfig server(const char* name, const char* endpoint, const char* publicKey, const char* country,
                       const char* region, int ping)
{
    return {QUuid::createUuid(),
            QString::fromUtf8(name),
            QString::fromLatin1(endpoint),
            QStringLiteral("WireGuard"),
            QString::fromLatin1(publicKey),
            std::nullopt,
            std::nullopt,
            QStringLiteral("0.0.0.0/0, ::/0"),
            QString::fromUtf8(country),
            QString::fromUtf8(region),
            ping};
}

} // namespace

size_t qHash(const VPNServerConfig& server, size_t seed)
{
    return qHashMulti(seed, server.id, server.name, server.endpoint, server.protocol_, server.publicKey,
                      server.privateKey.value_or(QString()), server.privateKey.has_value(),
                      server.clientIP.value_or(QString()), server.clientIP.has_value(), server.allowedIPs,
                      server.country, server.region, server.ping.value_or(0), server.ping.has_value());
}

const QList<VPNServerConfig>& builtInServers()
{
    static const QList<VPNServerConfig> servers = {
        server("GCP - WireGuard Tunnel (New York)", newYorkEndpoint, newYorkKeyPlaceholder, "USA", "New York", 12),
        server("EU - London (WireGuard)", londonEndpoint, londonKeyPlaceholder, "UK", "London", 52),
    };
    return servers;
}
