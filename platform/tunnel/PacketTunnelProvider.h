#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The error a provider hands to a completion: a domain, a code and a description the user can read.
struct ProviderError {
    QString domain;
    int code = 0;
    QString description;
};

// Base class of the packet-tunnel providers: the operations the VPN service calls on a provider.
// The host (PacketTunnelProviderHost) creates one provider per process, gives it the tunnel profile's
// provider configuration and then calls these operations, each on a thread of its choosing.
// Completions may be called on any thread.
class PacketTunnelProvider {
public:
    using StartCompletion = std::function<void(const std::optional<ProviderError>& error)>;
    using StopCompletion = std::function<void()>;
    using MessageCompletion = std::function<void(const std::optional<QByteArray>& reply)>;
    using SleepCompletion = std::function<void()>;

    PacketTunnelProvider() = default;
    virtual ~PacketTunnelProvider() = default;
    PacketTunnelProvider(const PacketTunnelProvider&) = delete;
    PacketTunnelProvider& operator=(const PacketTunnelProvider&) = delete;

    // The base start never completes: only a provider that knows how to bring its tunnel up may
    // report a start.
    virtual void startTunnel(const QVariantMap& options, StartCompletion completionHandler);
    virtual void stopTunnel(int reason, StopCompletion completionHandler);
    // Without an own answer the message comes back unchanged.
    virtual void handleAppMessage(const QByteArray& messageData, MessageCompletion completionHandler);
    virtual void sleep(SleepCompletion completionHandler);
    virtual void wake();

    // The tunnel profile's provider configuration: values are texts, numbers or null; absent when the
    // profile carries none. It carries secrets (a private key): never log it.
    const std::optional<QVariantMap>& providerConfiguration() const { return m_providerConfiguration; }

private:
    friend class PacketTunnelProviderHost;
    std::optional<QVariantMap> m_providerConfiguration;
};
