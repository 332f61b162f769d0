#pragma once

#include "platform/TimeSource.h"
#include "vpn/model/VPNRecords.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The VPN as the screen drives it, in its simulated mode: connecting takes two seconds and always
// succeeds with a fixed tunnel address, a connected session counts random traffic and a random
// latency once a second, disconnecting takes a second. It installs no tunnel profile, starts no
// packet tunnel, sends no provider message and carries no traffic.
//
// Each opening of the screen makes its own manager. Its timers and delayed completions are bound
// to it: when it goes, the connection ends silently with it and nothing of it runs later.
// Main thread only; every state change lands on a later turn of the main loop.
class VPNManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged)
    Q_PROPERTY(bool isDisconnecting READ isDisconnecting NOTIFY isDisconnectingChanged)
    // Empty while there is no tunnel address.
    Q_PROPERTY(QString vpnIPAddress READ vpnIPAddressText NOTIFY vpnIPAddressChanged)
    Q_PROPERTY(QString downloadedBytes READ downloadedBytes NOTIFY downloadedBytesChanged)
    Q_PROPERTY(QString uploadedBytes READ uploadedBytes NOTIFY uploadedBytesChanged)
    Q_PROPERTY(QString connectionDuration READ connectionDuration NOTIFY connectionDurationChanged)
    Q_PROPERTY(QString latency READ latency NOTIFY latencyChanged)

public:
    // A whole number from lowest to highest, both included.
    using RandomSource = std::function<qint64(qint64 lowest, qint64 highest)>;

    // The bundle identifier of the packet-tunnel extension. The simulated mode installs no
    // profile, so nothing reads it.
    static constexpr auto tunnelIdentifier = "vendrake.VendrakeTessaly.Ostrovel";
    static constexpr auto tunnelAddress = "10.0.1.42";

    // random: the system's random source when none is given.
    explicit VPNManager(TimeSource& time = TimeSource::system(), RandomSource random = {}, QObject* parent = nullptr);
    ~VPNManager() override;

    bool isConnected() const { return m_isConnected; }
    bool isConnecting() const { return m_isConnecting; }
    bool isDisconnecting() const { return m_isDisconnecting; }
    ConnectionStatus connectionStatus() const { return m_connectionStatus; }
    const VPNServerConfig& selectedServer() const { return m_selectedServer; }
    void setSelectedServer(const VPNServerConfig& server);
    const QList<VPNServerConfig>& availableServers() const { return m_availableServers; }
    const std::optional<QString>& vpnIPAddress() const { return m_vpnIPAddress; }
    QString vpnIPAddressText() const { return m_vpnIPAddress.value_or(QString()); }
    QString downloadedBytes() const { return m_downloadedBytes; }
    QString uploadedBytes() const { return m_uploadedBytes; }
    QString connectionDuration() const { return m_connectionDuration; }
    QString latency() const { return m_latency; }
    const std::optional<VPNSession>& currentSession() const { return m_currentSession; }

    // "HH:MM:SS" of whole seconds; the hours grow past two digits after 99 hours.
    static QString durationText(qint64 seconds);

public slots:
    // Refused with a console line while connected, connecting or disconnecting.
    void connect();
    // Ends the connection, or cancels an attempt still under way: either way the manager ends
    // disconnected, with every flag down, a second later. Does nothing while disconnected.
    void disconnect();

signals:
    void isConnectedChanged();
    void isConnectingChanged();
    void isDisconnectingChanged();
    void connectionStatusChanged();
    void selectedServerChanged();
    void vpnIPAddressChanged();
    void downloadedBytesChanged();
    void uploadedBytesChanged();
    void connectionDurationChanged();
    void latencyChanged();
    void currentSessionChanged();

private:
    void beginMockConnection();
    void startSession();
    void endSession();
    void startStatsTimer();
    void startDurationTimer();
    void resetStatistics();
    void updateStatistics();
    void updateDuration();

    static constexpr bool mockModeForReview = true;

    TimeSource& m_time;
    RandomSource m_random;

    bool m_isConnected = false;
    bool m_isConnecting = false;
    bool m_isDisconnecting = false;
    ConnectionStatus m_connectionStatus = ConnectionStatus::disconnected;
    VPNServerConfig m_selectedServer;
    QList<VPNServerConfig> m_availableServers;
    std::optional<QString> m_vpnIPAddress;
    QString m_downloadedBytes;
    QString m_uploadedBytes;
    QString m_connectionDuration;
    QString m_latency;
    std::optional<VPNSession> m_currentSession;

    std::unique_ptr<TimeSource::Repeating> m_statsTimer;
    std::unique_ptr<TimeSource::Repeating> m_durationTimer;
    std::optional<QDateTime> m_startConnectionTime;
    // Counts connection attempts; a completion whose attempt is no longer the latest was
    // cancelled by a disconnect and is dropped.
    quint64 m_attempt = 0;
};
