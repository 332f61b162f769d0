#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;

// Which user of this machine owns a TCP socket on it. Any local user can listen on a free
// port, so talking to "127.0.0.1" (or to this machine by any other address or name) says nothing
// about who answers; the kernel's socket table does.
namespace LocalSockets {

// A connection stays on this machine when its address is loopback in any form, one of the
// unspecified addresses (which Linux connects to loopback), an IPv4-mapped form of these, or an
// address of one of its interfaces, up or down, link-local ones included. There, it reaches a
// socket listening on that address, on every address of its family, or on every IPv6 address
// without being IPv6-only.

// The user whose socket would take a connection to address:port, or nothing when the connection
// would leave this machine, nobody listens there or sockets of several users do.
std::optional<uint> listenerOwner(const QHostAddress& address, quint16 port);

// The user owning the end at address:port of a connection to localAddress:localPort on this
// machine: who a loopback client is, seen from the server that accepted it. Asked of the kernel for
// that one socket, so it stays quick however many connections there are.
std::optional<uint> peerOwner(const QHostAddress& address, quint16 port, const QHostAddress& localAddress,
                              quint16 localPort);

// Whether a socket of another user than this process's would take a connection to one of
// addresses on port.
bool servedByAnotherUser(const QList<QHostAddress>& addresses, quint16 port);

// What checkServer found for the server of a URL.
struct ServerCheck {
    enum class Verdict {
        // Nothing of another user listens where the connection can go.
        mayConnect,
        // The name or address leads to a socket of another user on this machine.
        anotherUsersServer,
        // The host name did not resolve (in time): a request would not find the server either.
        unresolved,
    };
    Verdict verdict = Verdict::mayConnect;
    // With unresolved: why, in the resolver's words.
    QString failure;
};

// How long checkServer waits for a name to resolve.
constexpr int resolveTimeoutMs = 10000;

// Checks the server of url before anything is sent there. The host is resolved as the network
// layer resolves it for the request (an address literal as it stands, a name through Qt's host
// look-up, whose cache the request then reads), within resolveTimeoutMs, and every address it
// gives is checked, since a request may try each of them. done runs on context's thread (which
// runs an event loop), always queued, and not at all once context is gone.
void checkServer(const QUrl& url, QObject* context, std::function<void(const ServerCheck& check)> done);

} // namespace LocalSockets
