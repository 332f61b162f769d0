#include "OtherUser.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <grp.h>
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
    return ::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0 && ::setresuid(nobody, nobody, nobody) == 0;
}

bool readAll(int fd, void* data, std::size_t size, int timeoutMs)
{
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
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
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return std::nullopt;
}

} // namespace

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
    if (::seteuid(nobody) != 0) {
        ::setegid(m_group);
        return;
    }
    m_acting = true;
}

Acting::~Acting()
{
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

bool Listener::start(const QByteArray& answer)
{
    int report[2];
    int stopPipe[2];
    if (!available() || ::pipe(report) != 0)
        return false;
    if (::pipe(stopPipe) != 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    m_child = ::fork();
    if (m_child == 0) {
        ::close(report[0]);
        ::close(stopPipe[1]);
        const int listening = becomeNobody() ? ::socket(AF_INET, SOCK_STREAM, 0) : -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listening, 16) != 0 || ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ::_exit(1);
        const quint16 port = ntohs(address.sin_port);
        writeAll(report[1], &port, sizeof port);
        qint64 received = 0;
        pollfd watched[18] = {{stopPipe[0], POLLIN, 0}, {listening, POLLIN, 0}};
        nfds_t count = 2;
        for (;;) {
            if (::poll(watched, count, -1) < 0 && errno != EINTR)
                break;
            if (watched[0].revents)
                break;
            if ((watched[1].revents & POLLIN) && count < 18)
                watched[count++] = {::accept(listening, nullptr, nullptr), POLLIN, 0};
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
                if (n <= 0 || !answer.isEmpty())
                    watched[i].fd = -1;
            }
        }
        writeAll(report[1], &received, sizeof received);
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(stopPipe[0]);
    m_report = report[0];
    m_stop = stopPipe[1];
    if (m_child < 0 || !readAll(m_report, &m_port, sizeof m_port, 10000)) {
        stop();
        return false;
    }
    return true;
}

qint64 Listener::stop()
{
    qint64 received = -1;
    if (m_stop >= 0)
        ::close(m_stop);
    if (m_report >= 0 && !readAll(m_report, &received, sizeof received, 10000))
        received = -1;
    if (m_report >= 0)
        ::close(m_report);
    if (m_child > 0)
        reap(m_child, 10000);
    m_child = -1;
    m_report = m_stop = -1;
    return received;
}

} // namespace OtherUser
