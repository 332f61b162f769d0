#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <sys/types.h>

// Another user of this machine, for tests of what one local user may do to another: work runs
// in a child process that has switched to the user "nobody". Only a test run as root can
// switch users; the others skip these tests.
namespace OtherUser {

bool available();

// The child's exit code, or nothing when it could not run or did not end within the time.
// work runs in a forked copy of the test: raw system calls only, no Qt.
std::optional<int> run(const std::function<int()>& work, int timeoutMs = 10000);

// While it lives, every thread of this process acts as the other user towards files (its
// effective user and group ids); root again after. Only a test run as root can (isActing()).
class Acting {
public:
    Acting();
    ~Acting();
    Acting(const Acting&) = delete;
    Acting& operator=(const Acting&) = delete;

    bool isActing() const { return m_acting; }

private:
    bool m_acting = false;
    gid_t m_group = 0;
};

// Where a listening socket listens: an address (a link-local one with its scope), and for an
// IPv6 one whether it takes IPv6 connections alone.
struct Place {
    QHostAddress address{QHostAddress::LocalHost};
    bool v6Only = false;
};

// A socket of this process's user listening at place on port (0: a free one), with the port it
// got; -1 when it cannot. Close it when done.
int listenAt(const Place& place, quint16 port = 0, quint16* boundPort = nullptr);

// A socket of the other user listening at a place (127.0.0.1 unless told otherwise), counting the
// connections it accepts and the bytes sent to it.
class Listener {
public:
    Listener() = default;
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // With an answer, each connection gets it once its first bytes arrive, and is then closed:
    // a whole HTTP answer serves any request. port 0: a free one.
    bool start(const QByteArray& answer = QByteArray(), const Place& place = Place(), quint16 port = 0);
    quint16 port() const { return m_port; }
    // Ends the listener; the bytes it received from all its connections, or -1.
    qint64 stop();
    // After stop(): how many connections it accepted, or -1.
    qint64 connections() const { return m_connections; }

private:
    pid_t m_child = -1;
    int m_report = -1; // read end: the port, then the byte and connection counts
    int m_stop = -1;   // write end: closing it ends the child
    quint16 m_port = 0;
    qint64 m_connections = -1;
};

} // namespace OtherUser
