#include "platform/LocalSockets.h"

#include "platform/HandOver.h"

#include <QFile>
#include <QHostInfo>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ifaddrs.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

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

struct DiagRequest {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

// A request to the kernel's socket diagnostics about TCP sockets of family in states (a bit a state).
DiagRequest tcpDiagRequest(int family, quint16 flags, quint32 states)
{
    DiagRequest message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = flags;
    message.request.sdiag_family = quint8(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = states;
    return message;
}

bool sendToKernel(int fd, const DiagRequest& message)
{
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    return ::sendto(fd, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel)
        == ssize_t(sizeof message);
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
    DiagRequest message = tcpDiagRequest(address.protocol() == QAbstractSocket::IPv4Protocol ? AF_INET : AF_INET6,
                                         NLM_F_REQUEST, ~0u);
    message.request.id.idiag_sport = qToBigEndian(port);
    message.request.id.idiag_dport = qToBigEndian(remotePort);
    copyAddress(address, message.request.id.idiag_src);
    copyAddress(remote, message.request.id.idiag_dst);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    Diagnosis diagnosis;
    if (sendToKernel(fd, message)) {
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

// The address as IPv4 when it is an IPv4-mapped IPv6 one. (Qt's own conversion also turns "::"
// into 0.0.0.0, which is another socket's address.)
QHostAddress plain(const QHostAddress& address)
{
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address;
    static constexpr quint8 mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    if (std::memcmp(bytes.c, mappedPrefix, sizeof mappedPrefix) != 0)
        return address;
    return QHostAddress(qFromBigEndian<quint32>(bytes.c + sizeof mappedPrefix));
}

// The same address of the same family; a link-local address's scope does not count, since a
// socket bound to it may take connections through another interface.
bool sameAddress(const QHostAddress& one, const QHostAddress& other)
{
    if (one.protocol() != other.protocol())
        return false;
    if (one.protocol() == QAbstractSocket::IPv4Protocol)
        return one.toIPv4Address() == other.toIPv4Address();
    const Q_IPV6ADDR first = one.toIPv6Address();
    const Q_IPV6ADDR second = other.toIPv6Address();
    return std::memcmp(first.c, second.c, sizeof first.c) == 0;
}

const QHostAddress anyIPv4{QHostAddress::AnyIPv4};
const QHostAddress anyIPv6{QHostAddress::AnyIPv6};

// Where a connection to address really goes: Linux connects one to 0.0.0.0 to 127.0.0.1, and
// one to :: to ::1.
QHostAddress destinationOf(const QHostAddress& address)
{
    const QHostAddress target = plain(address);
    if (sameAddress(target, anyIPv4))
        return QHostAddress(QHostAddress::LocalHost);
    if (sameAddress(target, anyIPv6))
        return QHostAddress(QHostAddress::LocalHostIPv6);
    return target;
}

// The addresses of this machine's interfaces, whatever their state (an address on an interface
// that is down still takes connections made on this machine), listed on first need.
class Interfaces {
public:
    // Interfaces that cannot be listed leave every address in doubt: counting it in errs on the
    // side of refusing.
    bool include(const QHostAddress& address)
    {
        if (!m_listed)
            list();
        return !m_addresses || std::any_of(m_addresses->begin(), m_addresses->end(),
                                           [&](const QHostAddress& own) { return sameAddress(own, address); });
    }

private:
    void list()
    {
        m_listed = true;
        ifaddrs* entries = nullptr;
        if (::getifaddrs(&entries) != 0)
            return;
        m_addresses.emplace();
        for (const ifaddrs* entry = entries; entry; entry = entry->ifa_next)
            if (entry->ifa_addr && (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6))
                m_addresses->append(plain(QHostAddress(entry->ifa_addr)));
        ::freeifaddrs(entries);
    }

    bool m_listed = false;
    std::optional<QList<QHostAddress>> m_addresses;
};

struct Listening {
    QHostAddress address; // as plain gives it
    uint uid = 0;
    // An IPv6 socket that takes IPv6 connections alone.
    bool v6Only = false;
};

// Whether listening takes connections to destination (as destinationOf gives it): one bound to
// that address, or to every address of its family; an IPv6 one on every address takes IPv4 too
// unless it is IPv6-only.
bool takes(const Listening& listening, const QHostAddress& destination)
{
    const QHostAddress& local = listening.address;
    if (sameAddress(local, destination))
        return true;
    if (destination.protocol() == QAbstractSocket::IPv4Protocol)
        return sameAddress(local, anyIPv4) || (sameAddress(local, anyIPv6) && !listening.v6Only);
    return sameAddress(local, anyIPv6);
}

// The kernel's diagnostics answer a dump in messages of at most 32 KiB each (it sizes them to the
// reader's buffer up to that); all of them together stay far below this even on a busy server.
constexpr std::size_t diagnosisMessageBytes = 32 * 1024;
constexpr std::size_t maxDiagnosisBytes = 64 * 1024 * 1024;

// One listening socket of a dump's answer, when it is on port.
void readListening(const char* body, std::size_t length, quint16 port, QList<Listening>& found)
{
    inet_diag_msg message{};
    if (length < sizeof message)
        return;
    std::memcpy(&message, body, sizeof message);
    if (qFromBigEndian(message.id.idiag_sport) != port)
        return;
    Listening listening;
    listening.uid = message.idiag_uid;
    if (message.idiag_family == AF_INET) {
        listening.address = QHostAddress(qFromBigEndian(message.id.idiag_src[0]));
    } else if (message.idiag_family == AF_INET6) {
        quint8 bytes[16];
        std::memcpy(bytes, message.id.idiag_src, sizeof bytes);
        listening.address = plain(QHostAddress(bytes));
    } else {
        return;
    }
    for (std::size_t offset = NLMSG_ALIGN(sizeof message); offset + sizeof(rtattr) <= length;) {
        rtattr attribute{};
        std::memcpy(&attribute, body + offset, sizeof attribute);
        if (attribute.rta_len < sizeof attribute || offset + attribute.rta_len > length)
            break;
        if (attribute.rta_type == INET_DIAG_SKV6ONLY && attribute.rta_len >= RTA_LENGTH(1))
            listening.v6Only = body[offset + RTA_LENGTH(0)] != 0;
        offset += RTA_ALIGN(attribute.rta_len);
    }
    found.append(listening);
}

// Asks the kernel's diagnostics for every listening TCP socket of family and keeps those on port.
// False when the answer is incomplete or none comes.
bool dumpListening(int fd, int family, quint16 port, QList<Listening>& found)
{
    if (!sendToKernel(fd, tcpDiagRequest(family, NLM_F_REQUEST | NLM_F_DUMP, 1u << listenState)))
        return false;
    std::vector<char> buffer(diagnosisMessageBytes);
    for (std::size_t total = 0; total < maxDiagnosisBytes;) {
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received = ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Only the kernel speaks for the kernel.
        if (received <= 0 || from.nl_pid != 0)
            return false;
        total += std::size_t(received);
        for (std::size_t offset = 0; offset + sizeof(nlmsghdr) <= std::size_t(received);) {
            nlmsghdr header{};
            std::memcpy(&header, buffer.data() + offset, sizeof header);
            if (header.nlmsg_len < sizeof header || offset + header.nlmsg_len > std::size_t(received))
                return false;
            if (header.nlmsg_type == NLMSG_DONE)
                return true;
            if (header.nlmsg_type == NLMSG_ERROR)
                return false;
            if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY)
                readListening(buffer.data() + offset + NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN, port, found);
            offset += NLMSG_ALIGN(header.nlmsg_len);
        }
    }
    return false;
}

// The sockets listening on port, as the kernel's diagnostics list them; nothing when they cannot
// be asked (a kernel without them for TCP).
std::optional<QList<Listening>> diagnosedListening(quint16 port)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return std::nullopt;
    const timeval timeout{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    QList<Listening> found;
    const bool complete = dumpListening(fd, AF_INET, port, found) && dumpListening(fd, AF_INET6, port, found);
    ::close(fd);
    return complete ? std::optional(found) : std::nullopt;
}

// The sockets listening on port; the diagnostics' list when the kernel has it, else its table.
QList<Listening> listeningOn(quint16 port)
{
    if (std::optional<QList<Listening>> diagnosed = diagnosedListening(port))
        return *diagnosed;
    QList<Listening> found;
    forEachSocket([&](const Entry& entry) {
        // The table does not tell IPv6-only sockets from the others: an IPv6 one on every address
        // counts as taking IPv4 too, which errs on the side of refusing.
        if (entry.state == listenState && entry.localPort == port)
            found.append({plain(entry.local), entry.uid, false});
    });
    return found;
}

// The addresses among addresses that a connection reaches on this machine, as destinationOf
// gives them.
QList<QHostAddress> localDestinations(const QList<QHostAddress>& addresses)
{
    Interfaces interfaces;
    QList<QHostAddress> destinations;
    for (const QHostAddress& address : addresses) {
        const QHostAddress destination = destinationOf(address);
        if (!destination.isNull() && (destination.isLoopback() || interfaces.include(destination)))
            destinations.append(destination);
    }
    return destinations;
}

quint16 defaultPort(const QString& scheme)
{
    return scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

} // namespace

std::optional<uint> listenerOwner(const QHostAddress& address, quint16 port)
{
    const QList<QHostAddress> destinations = localDestinations({address});
    if (destinations.isEmpty())
        return std::nullopt;
    std::optional<uint> owner;
    bool mixed = false;
    for (const Listening& listening : listeningOn(port)) {
        if (!takes(listening, destinations.first()))
            continue;
        if (owner && *owner != listening.uid)
            mixed = true;
        owner = listening.uid;
    }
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
        if (entry.state != listenState && entry.localPort == port && entry.remotePort == localPort
            && sameAddress(plain(entry.local), target))
            owner = entry.uid;
    });
    return owner;
}

bool servedByAnotherUser(const QList<QHostAddress>& addresses, quint16 port)
{
    const QList<QHostAddress> destinations = localDestinations(addresses);
    if (destinations.isEmpty())
        return false;
    const uint self = uint(::geteuid());
    const QList<Listening> listening = listeningOn(port);
    // Nobody listening lets the request go on to fail to connect, which tells the user what is
    // wrong; another user taking the port in the moment before it is made is left open.
    return std::any_of(listening.begin(), listening.end(), [&](const Listening& socket) {
        return socket.uid != self && std::any_of(destinations.begin(), destinations.end(), [&](const QHostAddress& destination) {
                   return takes(socket, destination);
               });
    });
}

void checkServer(const QUrl& url, QObject* context, std::function<void(const ServerCheck& check)> done)
{
    const QString host = url.host();
    const quint16 port = quint16(url.port(defaultPort(url.scheme())));
    const auto judge = [port](const QList<QHostAddress>& addresses) {
        return ServerCheck{servedByAnotherUser(addresses, port) ? ServerCheck::Verdict::anotherUsersServer
                                                                : ServerCheck::Verdict::mayConnect,
                           QString()};
    };
    // The network layer connects to an address literal as it stands, without asking the resolver.
    // The socket table is read when the answer is handed over, as close to the connection as can be.
    QHostAddress literal;
    if (host.isEmpty() || literal.setAddress(host)) {
        queueTo(context, [judge, literal, done = std::move(done)] {
            done(literal.isNull() ? ServerCheck{} : judge({literal}));
        });
        return;
    }
    struct Pending {
        std::function<void(const ServerCheck&)> done;
        int lookupId = -1;
        QPointer<QTimer> deadline;

        void settle(const ServerCheck& check)
        {
            if (!done)
                return;
            // The deadline's connection holds this: going with it ends the cycle.
            if (deadline)
                deadline->deleteLater();
            std::exchange(done, nullptr)(check);
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    pending->deadline = new QTimer(context);
    pending->deadline->setSingleShot(true);
    QObject::connect(pending->deadline, &QTimer::timeout, context, [pending, host] {
        QHostInfo::abortHostLookup(pending->lookupId);
        pending->settle({ServerCheck::Verdict::unresolved,
                         QStringLiteral("Host %1 was not found within %2 seconds").arg(host).arg(resolveTimeoutMs / 1000)});
    });
    pending->deadline->start(resolveTimeoutMs);
    // Through the look-up the request makes itself: a name leads the check where it leads the
    // request, and the answer stays in the look-up's cache for the request to take.
    pending->lookupId = QHostInfo::lookupHost(host, context, [pending, judge](const QHostInfo& info) {
        if (info.error() != QHostInfo::NoError)
            pending->settle({ServerCheck::Verdict::unresolved, info.errorString()});
        else
            pending->settle(judge(info.addresses()));
    });
}

} // namespace LocalSockets
