/*
 * Forks children that give up root for good, lets the test process itself act as the other user
 * for a while, and runs a listening child steered through two pipes. Listener::start() gets the
 * port over the report pipe; closing the stop pipe makes the child leave its loop, and stop() then
 * reads the byte count and the connection count in the order the child writes them. Switching
 * users needs an effective user id of root, while listenAt() uses the same socket code without
 * switching.
 */
#include "OtherUser.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace OtherUser {

namespace {

constexpr uid_t nobody = 65534;

bool becomeNobody()
{
    // The user id goes last, because changing groups needs root. Real, effective and saved ids are
    // all set, so unlike Acting there is no way back.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0 && ::setresuid(nobody, nobody, nobody) == 0;
}

bool readAll(int fd, void* data, std::size_t size, int timeoutMs)
{
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    // A pipe may deliver fewer bytes than asked for, hence the loop. The timeout applies to each
    // wait, not to the whole read, and a pipe closed early counts as failure.
    while (done < size) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, timeoutMs) <= 0)
            return false;
        const ssize_t n = ::read(fd, bytes + done, size - done);
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, std::size_t size)
{
    return ::write(fd, data, size) == ssize_t(size);
}

// Reaps the child, killing it when it does not end in time.
std::optional<int> reap(pid_t child, int timeoutMs)
{
    int status = 0;
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
        // Checked every 10 ms, so a timeout of 10000 means about a thousand tries. A child ended
        // by a signal has no exit code and gives nothing, as a killed one does.
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return std::nullopt;
}

// Where a socket listens, in the form the system calls take.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    bool v6Only = false;
};

std::optional<SocketAddress> socketAddress(const Place& place, quint16 port)
{
    SocketAddress where;
    where.v6Only = place.v6Only;
    if (place.address.protocol() == QAbstractSocket::IPv4Protocol) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        // Qt returns the IPv4 address in host byte order, so it is converted; the IPv6 bytes below
        // are already in network order and are copied as they are.
        address.sin_addr.s_addr = htonl(place.address.toIPv4Address());
        std::memcpy(&where.storage, &address, sizeof address);
        where.length = sizeof address;
    } else if (place.address.protocol() == QAbstractSocket::IPv6Protocol) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = place.address.toIPv6Address();
        std::memcpy(&address.sin6_addr, bytes.c, sizeof bytes.c);
        if (const QString scope = place.address.scopeId(); !scope.isEmpty()) {
            // The scope is taken as an interface name; 0 means there is no such interface, and the
            // place is refused.
            address.sin6_scope_id = ::if_nametoindex(scope.toLocal8Bit().constData());
            if (address.sin6_scope_id == 0)
                return std::nullopt;
        }
        std::memcpy(&where.storage, &address, sizeof address);
        where.length = sizeof address;
    } else {
        return std::nullopt;
    }
    return where;
}

// Raw system calls only: the forked child calls it too.
int listenOn(const SocketAddress& where, quint16* boundPort)
{
    const int family = where.storage.ss_family;
    const int listening = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listening < 0)
        return -1;
    const int v6Only = where.v6Only ? 1 : 0;
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // IPV6_V6ONLY has to be set before bind(), and is set for either value so that the system's
    // default does not matter. getsockname() comes last because with port 0 the kernel has picked
    // the port by then.
    if ((family == AF_INET6 && ::setsockopt(listening, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only) != 0)
        || ::bind(listening, reinterpret_cast<const sockaddr*>(&where.storage), where.length) != 0 || ::listen(listening, 16) != 0
        || ::getsockname(listening, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        ::close(listening);
        return -1;
    }
    if (boundPort) {
        // The port has the same place in the addresses of both families.
        sockaddr_in address{};
        std::memcpy(&address, &bound, sizeof address);
        *boundPort = ntohs(address.sin_port);
    }
    return listening;
}

} // namespace

int listenAt(const Place& place, quint16 port, quint16* boundPort)
{
    const std::optional<SocketAddress> where = socketAddress(place, port);
    return where ? listenOn(*where, boundPort) : -1;
}

bool available()
{
    return ::geteuid() == 0;
}

std::optional<int> run(const std::function<int()>& work, int timeoutMs)
{
    if (!available())
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    // 125 reports that the child could not change user, so work should not return it for anything
    // else. _exit() skips the exit handlers and static destructors copied from the parent.
    if (child == 0)
        ::_exit(becomeNobody() ? work() : 125);
    return reap(child, timeoutMs);
}

Acting::Acting()
{
    if (!available())
        return;
    m_group = ::getegid();
    // The group first: once the user is not root, the group cannot change.
    if (::setegid(nobody) != 0)
        return;
    // When only the group could be switched it is put back, and m_acting stays false, so the
    // destructor has nothing to undo.
    if (::seteuid(nobody) != 0) {
        ::setegid(m_group);
        return;
    }
    m_acting = true;
}

Acting::~Acting()
{
    // Undone in reverse order: root's user id first, which gives the right to set the group. The
    // process aborts on failure, since the remaining tests would run with the wrong ids.
    if (!m_acting)
        return;
    // The saved user id is still root's, so both come back.
    if (::seteuid(0) != 0 || ::setegid(m_group) != 0)
        ::abort();
}

Listener::~Listener()
{
    if (m_child > 0)
        stop();
}

bool Listener::start(const QByteArray& answer, const Place& place, quint16 port)
{
    // Converted before the fork because it goes through Qt strings; the child gets finished bytes.
    const std::optional<SocketAddress> where = socketAddress(place, port);
    int report[2];
    int stopPipe[2];
    if (!available() || !where || ::pipe(report) != 0)
        return false;
    if (::pipe(stopPipe) != 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    m_child = ::fork();
    // The child must close its copy of the stop pipe's write end: while any copy is open, the
    // parent closing its own would not wake the child.
    if (m_child == 0) {
        ::close(report[0]);
        ::close(stopPipe[1]);
        quint16 boundPort = 0;
        const int listening = becomeNobody() ? listenOn(*where, &boundPort) : -1;
        // Leaving without a report closes the pipe, so the waiting parent fails at once instead of
        // after 10 seconds.
        if (listening < 0)
            ::_exit(1);
        writeAll(report[1], &boundPort, sizeof boundPort);
        qint64 received = 0;
        qint64 accepted = 0;
        // Slot 0 is the stop pipe, slot 1 the listening socket, and slots 2 to 17 hold up to 16
        // connections. Slots are not reused; further connections wait in the backlog and are
        // counted at the end.
        pollfd watched[18] = {{stopPipe[0], POLLIN, 0}, {listening, POLLIN, 0}};
        nfds_t count = 2;
        for (;;) {
            if (::poll(watched, count, -1) < 0 && errno != EINTR)
                break;
            // Nothing is ever written to this pipe. Closing its other end raises POLLHUP, which
            // poll() reports without being asked.
            if (watched[0].revents)
                break;
            if ((watched[1].revents & POLLIN) && count < 18) {
                const int connection = ::accept(listening, nullptr, nullptr);
                if (connection >= 0)
                    ++accepted;
                watched[count++] = {connection, POLLIN, 0};
            }
            for (nfds_t i = 2; i < count; ++i) {
                if (!watched[i].revents)
                    continue;
                char buffer[4096];
                const ssize_t n = ::read(watched[i].fd, buffer, sizeof buffer);
                if (n > 0)
                    received += n;
                if (n > 0 && !answer.isEmpty()) {
                    writeAll(watched[i].fd, answer.constData(), std::size_t(answer.size()));
                    ::close(watched[i].fd);
                }
                // poll() skips a negative descriptor, which retires the slot. Without an answer, a
                // connection stays watched so that all its bytes are counted.
                if (n <= 0 || !answer.isEmpty())
                    watched[i].fd = -1;
            }
        }
        // Connections still waiting to be taken count as well: the client made them.
        pollfd waiting{listening, POLLIN, 0};
        // These add to the connection count only; their bytes are not read.
        while (::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN)) {
            const int connection = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK);
            if (connection < 0)
                break;
            ++accepted;
            ::close(connection);
        }
        writeAll(report[1], &received, sizeof received);
        writeAll(report[1], &accepted, sizeof accepted);
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(stopPipe[0]);
    m_report = report[0];
    m_stop = stopPipe[1];
    m_connections = -1;
    // The port arrives only once the child is listening, so clients can connect as soon as start()
    // returns true. On failure stop() closes the pipes and reaps the child.
    if (m_child < 0 || !readAll(m_report, &m_port, sizeof m_port, 10000)) {
        stop();
        return false;
    }
    return true;
}

qint64 Listener::stop()
{
    qint64 received = -1;
    qint64 accepted = -1;
    // This has to come before the reads: the child sends its counts only after it has seen the
    // pipe close.
    if (m_stop >= 0)
        ::close(m_stop);
    if (m_report >= 0
        && !(readAll(m_report, &received, sizeof received, 10000) && readAll(m_report, &accepted, sizeof accepted, 10000)))
        received = accepted = -1;
    if (m_report >= 0)
        ::close(m_report);
    if (m_child > 0)
        reap(m_child, 10000);
    // A second stop() then has nothing to close and returns -1; it also sets the connection count
    // back to -1.
    m_child = -1;
    m_report = m_stop = -1;
    m_connections = accepted;
    return received;
}

} // namespace OtherUser
