#include "platform/LocalSockets.h"

#include <QFile>
#include <QList>
#include <QtEndian>

#include <cstring>
#include <functional>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace LocalSockets {

namespace {

constexpr int listenState = 0x0A;

struct Entry {
    QHostAddress local;
    quint16 localPort = 0;
    quint16 remotePort = 0;
    int state = 0;
    uint uid = 0;
};

// "0100007F:1F90": the address as the kernel's words in host order, then the port.
bool readEndpoint(const QByteArray& text, QHostAddress& address, quint16& port)
{
    const qsizetype colon = text.indexOf(':');
    if (colon != 8 && colon != 32)
        return false;
    bool ok = false;
    port = quint16(text.mid(colon + 1).toUInt(&ok, 16));
    if (!ok)
        return false;
    quint8 bytes[16] = {};
    for (qsizetype word = 0; word < colon / 8; ++word) {
        const quint32 value = text.mid(word * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return false;
        std::memcpy(bytes + word * 4, &value, 4);
    }
    if (colon == 8) {
        quint32 ipv4 = 0;
        std::memcpy(&ipv4, bytes, 4);
        address.setAddress(qFromBigEndian(ipv4));
    } else {
        address.setAddress(bytes);
    }
    return true;
}

void forEachSocket(const std::function<void(const Entry&)>& visit)
{
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the column names
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            Entry entry;
            QHostAddress remote;
            bool stateOk = false;
            bool uidOk = false;
            if (fields.size() < 8 || !readEndpoint(fields[1], entry.local, entry.localPort)
                || !readEndpoint(fields[2], remote, entry.remotePort))
                continue;
            entry.state = fields[3].toInt(&stateOk, 16);
            entry.uid = fields[7].toUInt(&uidOk);
            if (stateOk && uidOk)
                visit(entry);
        }
    }
}

// The address as IPv4 when it is an IPv4-mapped IPv6 one.
QHostAddress plain(const QHostAddress& address)
{
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(ipv4) : address;
}

bool takesConnectionsFor(const QHostAddress& listening, const QHostAddress& target)
{
    const QHostAddress local = plain(listening);
    if (local == plain(target))
        return true;
    // An IPv6 wildcard also takes IPv4 connections unless the socket is v6-only, which the
    // table does not tell; counting it in errs on the side of refusing.
    if (local == QHostAddress(QHostAddress::AnyIPv6))
        return true;
    return local == QHostAddress(QHostAddress::AnyIPv4) && target.protocol() == QAbstractSocket::IPv4Protocol;
}

void copyAddress(const QHostAddress& address, __be32 (&words)[4])
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 ipv4 = qToBigEndian(address.toIPv4Address());
        std::memcpy(words, &ipv4, sizeof ipv4);
    } else {
        const Q_IPV6ADDR ipv6 = address.toIPv6Address();
        std::memcpy(words, ipv6.c, sizeof ipv6.c);
    }
}

struct Diagnosis {
    bool answered = false;
    uint uid = 0;
};

// Asks the kernel's socket diagnostics for the one TCP socket whose own end is address:port and
// whose other end is remote:remotePort. Unanswered when it cannot be asked, and when no such socket
// is found, which a kernel without diagnostics for TCP says the same way.
Diagnosis diagnose(const QHostAddress& address, quint16 port, const QHostAddress& remote, quint16 remotePort)
{
    if (address.protocol() != remote.protocol())
        return {};
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return {};
    const timeval timeout{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = address.protocol() == QAbstractSocket::IPv4Protocol ? AF_INET : AF_INET6;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = qToBigEndian(port);
    message.request.id.idiag_dport = qToBigEndian(remotePort);
    copyAddress(address, message.request.id.idiag_src);
    copyAddress(remote, message.request.id.idiag_dst);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    Diagnosis diagnosis;
    if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel)
        == ssize_t(sizeof message)) {
        char buffer[4096];
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
        nlmsghdr header{};
        inet_diag_msg found{};
        const std::size_t body = NLMSG_ALIGN(sizeof header);
        if (received >= ssize_t(body + sizeof found)) {
            std::memcpy(&header, buffer, sizeof header);
            std::memcpy(&found, buffer + body, sizeof found);
            if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY && header.nlmsg_len >= body + sizeof found)
                diagnosis = {true, found.idiag_uid};
        }
    }
    ::close(fd);
    return diagnosis;
}

} // namespace

std::optional<uint> listenerOwner(const QHostAddress& address, quint16 port)
{
    std::optional<uint> owner;
    bool mixed = false;
    forEachSocket([&](const Entry& entry) {
        if (entry.state != listenState || entry.localPort != port || !takesConnectionsFor(entry.local, address))
            return;
        if (owner && *owner != entry.uid)
            mixed = true;
        owner = entry.uid;
    });
    return mixed ? std::nullopt : owner;
}

std::optional<uint> peerOwner(const QHostAddress& address, quint16 port, const QHostAddress& localAddress,
                              quint16 localPort)
{
    const QHostAddress target = plain(address);
    if (const Diagnosis diagnosis = diagnose(target, port, plain(localAddress), localPort); diagnosis.answered)
        return diagnosis.uid;
    // The whole table: slower, but it needs nothing of the kernel beyond /proc.
    std::optional<uint> owner;
    forEachSocket([&](const Entry& entry) {
        if (entry.state != listenState && entry.localPort == port && entry.remotePort == localPort && plain(entry.local) == target)
            owner = entry.uid;
    });
    return owner;
}

bool servedByAnotherUser(const QUrl& url)
{
    const QString host = url.host().toLower();
    QList<QHostAddress> addresses;
    if (host == QLatin1String("localhost")) {
        addresses = {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)};
    } else {
        const QHostAddress address(host);
        if (address.isNull() || !address.isLoopback())
            return false;
        addresses = {address};
    }
    const quint16 port = quint16(url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80));
    const uint self = uint(::geteuid());
    bool foreign = false;
    forEachSocket([&](const Entry& entry) {
        if (entry.state != listenState || entry.localPort != port)
            return;
        for (const QHostAddress& address : addresses)
            if (takesConnectionsFor(entry.local, address))
                foreign = foreign || entry.uid != self;
    });
    // Nobody listening lets the request go on to fail to connect, which tells the user what is
    // wrong; another user taking the port in the microseconds before it is made is left open.
    return foreign;
}

} // namespace LocalSockets
