#pragma once

#include "platform/ListModel.h"
#include "platform/NetworkPath.h"
#include "platform/TimeSource.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class UserNotifications;

// One entry of the network monitor's log.
struct NetworkConnection {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString destination MEMBER destination)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QDateTime timestamp MEMBER timestamp)
    Q_PROPERTY(bool suspicious MEMBER suspicious)

public:
    QString id;
    QString destination;
    QString type;
    QDateTime timestamp;
    bool suspicious = false;

    friend bool operator==(const NetworkConnection&, const NetworkConnection&) = default;
};

// The network shield, in its simulated mode: it watches the machine's network path and records
// every report of a usable path without a tunnel interface as suspicious, and every 10 seconds
// it invents a suspicious outbound connection with even odds. It observes no real connection.
// Each suspicious entry is counted, printed and announced by a notification at once.
//
// Only the on/off setting ("networkMonitorEnabled") is stored; the counter and the log (newest
// first, at most 100 entries) live for the run. The app makes one when a screen first asks for
// it; it runs whenever it is switched on, also after its screens close. Main thread only; a
// recording lands on a later turn of the main loop.
class NetworkMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(qint64 suspiciousConnectionsDetected READ suspiciousConnectionsDetected NOTIFY suspiciousConnectionsDetectedChanged)
    Q_PROPERTY(GadgetListModel* recentConnections READ recentConnectionsModel CONSTANT)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    using PathFactory = std::function<std::unique_ptr<NetworkPath>()>;
    // A whole number from lowest to highest, both included.
    using RandomSource = std::function<qint64(qint64 lowest, qint64 highest)>;

    static constexpr int connectionIntervalMs = 10'000;
    static constexpr int listLimit = 100;

    static const QStringList& maliciousDomains();
    static const QList<quint16>& suspiciousPorts();

    // makePath: the kernel's path when none is given; random: the system's random source.
    explicit NetworkMonitor(UserNotifications& notifications, TimeSource& time = TimeSource::system(),
                            PathFactory makePath = {}, RandomSource random = {}, QObject* parent = nullptr);
    ~NetworkMonitor() override;

    bool isEnabled() const { return m_isEnabled; }
    // Every assignment stores the setting, also an unchanged one, then starts or stops.
    void setEnabled(bool enabled);
    qint64 suspiciousConnectionsDetected() const { return m_suspiciousConnectionsDetected; }
    const QList<NetworkConnection>& recentConnections() const { return m_recentConnections.rows(); }
    GadgetListModel* recentConnectionsModel() { return &m_recentConnections; }
    bool isRunning() const { return m_isRunning; }

    // "Clear": empties the log; the counter stays.
    Q_INVOKABLE void clearRecentConnections();

    void startMonitoring();
    void stopMonitoring();
    void handlePathUpdate(const NetworkPathSnapshot& path);
    void simulateSuspiciousConnection();
    // Any thread; takes effect on a later turn of the main loop.
    void recordConnection(const QString& destination, const QString& type, bool suspicious);

signals:
    void isEnabledChanged();
    void suspiciousConnectionsDetectedChanged();
    void isRunningChanged();

private:
    void postSuspiciousConnectionAlert(const NetworkConnection& connection);

    UserNotifications& m_notifications;
    TimeSource& m_time;
    PathFactory m_makePath;
    RandomSource m_random;

    bool m_isEnabled = false;
    qint64 m_suspiciousConnectionsDetected = 0;
    ListModel<NetworkConnection> m_recentConnections;
    bool m_isRunning = false;
    // Whether a start is in effect; isRunning follows it one turn of the main loop later.
    bool m_started = false;
    std::unique_ptr<NetworkPath> m_pathMonitor;
    std::unique_ptr<TimeSource::Repeating> m_connectionTimer;
};
