#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>

// The kind of a network interface, as the path reports it. Tunnels (tun/tap, WireGuard, PPP,
// any point-to-point link) are "other".
enum class NetworkInterfaceType { other, wifi, cellular, wiredEthernet, loopback };

struct NetworkInterface {
    QString name;
    NetworkInterfaceType type = NetworkInterfaceType::other;

    friend bool operator==(const NetworkInterface&, const NetworkInterface&) = default;
};

// The machine's network path at one moment.
struct NetworkPathSnapshot {
    enum class Status { satisfied, unsatisfied, requiresConnection };

    // Satisfied: an interface that is up, not loopback, with an address, and a default route.
    Status status = Status::unsatisfied;
    // The interfaces that are up, loopback excluded, in the order the system lists them.
    QList<NetworkInterface> availableInterfaces;
    // The interface types of the default routes' interfaces.
    QList<NetworkInterfaceType> usedTypes;

    bool usesInterfaceType(NetworkInterfaceType type) const { return usedTypes.contains(type); }

    friend bool operator==(const NetworkPathSnapshot&, const NetworkPathSnapshot&) = default;
};
Q_DECLARE_METATYPE(NetworkPathSnapshot)

// "satisfied", "unsatisfied" or "requiresConnection".
QString statusName(NetworkPathSnapshot::Status status);

// Watches the network path: reports it once when started and again whenever it changes, until
// cancelled or destroyed. Main thread only; pathChanged is emitted on the main thread.
class NetworkPath : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual NetworkPathSnapshot current() const = 0;
    // The first report arrives on a later turn of the main loop, never inside start().
    virtual void start() = 0;
    virtual void cancel() = 0;

    // The kernel's view of this machine's (network namespace's) links, addresses and routes.
    static std::unique_ptr<NetworkPath> createSystemPath();

signals:
    void pathChanged(const NetworkPathSnapshot& path);
};
