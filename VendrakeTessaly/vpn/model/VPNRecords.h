#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The values of the VPN: the servers it offers, one session of the manager and the connection
// state. They live in memory for the run; nothing here is stored, sent or read from a file.

// One server entry. Two entries are the same server only when every field is the same: the
// screen tells its rows apart by the whole entry.
struct VPNServerConfig {
    QUuid id;
    QString name;
    // Address and port, joined by a colon.
    QString endpoint;
    QString protocol_;
    QString publicKey;
    // The client's own key. The app offers no server that carries one, and nothing stores one.
    std::optional<QString> privateKey;
    std::optional<QString> clientIP;
    // Comma-and-blank separated address ranges.
    QString allowedIPs;
    QString country;
    QString region;
    // Advertised round trip, milliseconds.
    std::optional<int> ping;

    friend bool operator==(const VPNServerConfig&, const VPNServerConfig&) = default;
};

size_t qHash(const VPNServerConfig& server, size_t seed = 0);

// One session of a manager, from the completed connection to its end.
struct VPNSession {
    QString id;
    // The server's name, as serverName: sessions name their server, they never point at an entry.
    QString serverId;
    QString serverName;
    QDateTime startTime;
    std::optional<QDateTime> endTime;
    qint64 dataDownloaded = 0;
    qint64 dataUploaded = 0;
    std::optional<QString> ipAddress;
    QString protocol_;
};

enum class ConnectionStatus { connected, connecting, disconnected, disconnecting };

// The two servers the app offers, New York first. Made on first use and the same for the rest of
// the run: every manager of a run sees the same entries with the same ids.
const QList<VPNServerConfig>& builtInServers();
