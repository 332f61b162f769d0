#pragma once

#include <QByteArray>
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

// A socket of the other user listening on 127.0.0.1, counting the bytes sent to it.
class Listener {
public:
    Listener() = default;
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // With an answer, each connection gets it once its first bytes arrive, and is then closed:
    // a whole HTTP answer serves any request.
    bool start(const QByteArray& answer = QByteArray());
    quint16 port() const { return m_port; }
    // Ends the listener; the bytes it received from all its connections, or -1.
    qint64 stop();

private:
    pid_t m_child = -1;
    int m_report = -1; // read end: the port, then the byte count
    int m_stop = -1;   // write end: closing it ends the child
    quint16 m_port = 0;
};

} // namespace OtherUser
