#pragma once

#include <QHostAddress>
#include <QUrl>

#include <optional>

// Which user of this machine owns a TCP socket on it. Any local user can listen on a free
// loopback port, so talking to "127.0.0.1" says nothing about who answers; the kernel's socket
// table does.
namespace LocalSockets {

// The user whose socket would take a connection to address:port (one listening on that address
// or on every address), or nothing when nobody listens there or sockets of several users do.
std::optional<uint> listenerOwner(const QHostAddress& address, quint16 port);

// The user owning the end at address:port of a connection to localAddress:localPort on this
// machine: who a loopback client is, seen from the server that accepted it. Asked of the kernel for
// that one socket, so it stays quick however many connections there are.
std::optional<uint> peerOwner(const QHostAddress& address, quint16 port, const QHostAddress& localAddress,
                              quint16 localPort);

// Whether url names this machine and a socket of another user listens there: whatever answers
// is theirs, not the service's.
bool servedByAnotherUser(const QUrl& url);

// Whether credentials may be sent to url: false when another user's socket listens there.
inline bool mayReceiveCredentials(const QUrl& url)
{
    return !servedByAnotherUser(url);
}

} // namespace LocalSockets
