/*
 * Simulates a VPN connection as a chain of delayed steps on the injected clock. connect() raises
 * the connecting flag, and two seconds later a completion marks the connection up and opens a
 * session whose two timers feed the traffic, latency and duration figures. disconnect() runs the
 * way back after one second and clears the session. An attempt number links each completion to the
 * connect() that started it, so a cancelled attempt drops out. The setters at the end emit only on
 * a real change.
 */
#include "vpn/VPNManager.h"

#include "platform/ByteCountFormatter.h"
#include "platform/Console.h"
#include "platform/MainThread.h"
#include "platform/Uuid.h"

#include <QRandomGenerator>

namespace {

constexpr int connectDelayMs = 2000;
constexpr int disconnectDelayMs = 1000;
// Shared by both session timers, so traffic, latency and duration move at the same pace.
constexpr int tickMs = 1000;

// The figures shown without a session: the constructor starts from them and resetStatistics() goes
// back to them.
const QString figureAtRest = QStringLiteral("0 MB");
const QString durationAtRest = QStringLiteral("00:00");
const QString latencyAtRest = QStringLiteral("-- ms");

QString trafficText(qint64 bytes)
{
    return ByteCountFormatter::format(bytes, ByteCountFormatter::Style::memory,
                                      ByteCountFormatter::useMB | ByteCountFormatter::useGB);
}

qint64 systemRandom(qint64 lowest, qint64 highest)
{
    // bounded() leaves out its upper end, hence the + 1: a call for 10 to 50 asks for bounded(10,
    // 51) and can return 50.
    return QRandomGenerator::system()->bounded(lowest, highest + 1);
}

} // namespace

// An empty random function is replaced by systemRandom, so later calls need no check.
// builtInServers() must hold at least one server, because constFirst() may not be used on an empty
// list.
VPNManager::VPNManager(TimeSource& time, RandomSource random, QObject* parent)
    : QObject(parent)
    , m_time(time)
    , m_random(random ? std::move(random) : RandomSource(systemRandom))
    , m_selectedServer(builtInServers().constFirst())
    , m_availableServers(builtInServers())
    , m_downloadedBytes(figureAtRest)
    , m_uploadedBytes(figureAtRest)
    , m_connectionDuration(durationAtRest)
    , m_latency(latencyAtRest)
{
    console(QStringLiteral("✅ VPNManager initialized. Mock mode: ")
            + (mockModeForReview ? QStringLiteral("true") : QStringLiteral("false")));
}

// The timers go with their owner (they are members), and the delayed completions are bound to
// it: nothing of this manager runs once it is gone.
VPNManager::~VPNManager() = default;

// The session copies the server's name and protocol when an attempt completes. A choice made
// during the two connecting seconds therefore counts, while a later one leaves the running
// session's record as it was.
void VPNManager::setSelectedServer(const VPNServerConfig& server)
{
    if (server == m_selectedServer)
        return;
    m_selectedServer = server;
    emit selectedServerChanged();
}

QString VPNManager::durationText(qint64 seconds)
{
    // For 3725 seconds: 3725 / 3600 is 1, the remaining 125 / 60 is 2, and 3725 % 60 is 5, giving
    // "01:02:05".
    return QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

void VPNManager::connect()
{
    // The flags as they are now: while disconnecting, isConnected is still true.
    if (m_isConnected || m_isConnecting) {
        console(QStringLiteral("⚠️ Already connected or connecting"));
        return;
    }
    beginMockConnection();
}

void VPNManager::beginMockConnection()
{
    // Each completion keeps its number by value. If this attempt is 1 and disconnect() raises the
    // counter to 2, the completion still holds 1 and returns without touching the state.
    const quint64 attempt = ++m_attempt;
    onMain(this, [this] {
        console(QStringLiteral("🔗 [VPN MOCK] Starting mock connection to ") + m_selectedServer.name + QStringLiteral("..."));
        setConnecting(true);
        setConnected(false);
        setConnectionStatus(ConnectionStatus::connecting);
        m_startConnectionTime = m_time.now();
    });
    m_time.after(connectDelayMs, this, [this, attempt] {
        onMain(this, [this, attempt] {
            // Tested inside the onMain block rather than in the timer callback, so the check and
            // the changes it guards run together.
            if (attempt != m_attempt)
                return;
            // Connected goes up before connecting comes down, so a listener to either signal does
            // not find both flags false.
            setConnected(true);
            setConnecting(false);
            setConnectionStatus(ConnectionStatus::connected);
            // Must come before startSession(), which copies the address into the session record.
            setVpnIPAddress(QString::fromLatin1(tunnelAddress));
            startSession();
            console(QStringLiteral("✅ [VPN MOCK] Mock connection successful. Spinner stopped."));
        });
    });
}

void VPNManager::disconnect()
{
    if (!m_isConnected && !m_isConnecting)
        return;
    console(QStringLiteral("🔌 [VPN] Disconnect requested"));
    // Pressing disconnect while connecting means "don't connect": the attempt's completion
    // must not bring the connection up after the user has asked for it to be down.
    if (m_isConnecting)
        ++m_attempt;
    // isConnected stays true until the delayed step below, so a running session goes on counting
    // during that second.
    onMain(this, [this] {
        setDisconnecting(true);
        setConnectionStatus(ConnectionStatus::disconnecting);
    });
    console(QStringLiteral("🔌 [VPN MOCK] Simulating disconnection..."));
    m_time.after(disconnectDelayMs, this, [this] {
        setConnected(false);
        setDisconnecting(false);
        setConnectionStatus(ConnectionStatus::disconnected);
        // Only a cancelled attempt leaves this up; disconnected means every flag is down.
        setConnecting(false);
        // Returns at once for an attempt cancelled before it connected, since no session was
        // opened.
        endSession();
        console(QStringLiteral("✅ [VPN MOCK] Disconnected"));
    });
}

void VPNManager::startSession()
{
    m_statsTimer.reset();
    m_durationTimer.reset();
    // The values are matched to the record's fields by position, so their order has to follow
    // VPNSession. The end time starts empty and both byte counts start at zero.
    m_currentSession = VPNSession{uuidText(),
                                  m_selectedServer.name,
                                  m_selectedServer.name,
                                  m_time.now(),
                                  std::nullopt,
                                  0,
                                  0,
                                  m_vpnIPAddress,
                                  m_selectedServer.protocol_};
    emit currentSessionChanged();
    startStatsTimer();
    startDurationTimer();
    console(QStringLiteral("✅ [VPN] Session started and logging initiated."));
}

// Stops the timers before the figures go back to rest. updateDuration() checks only the start
// time, which stays set after a session, so a duration timer left alive would write over the
// resting text.
void VPNManager::endSession()
{
    if (!m_currentSession)
        return;
    m_currentSession->endTime = m_time.now();
    m_statsTimer.reset();
    m_durationTimer.reset();
    resetStatistics();
    m_currentSession.reset();
    emit currentSessionChanged();
}

void VPNManager::startStatsTimer()
{
    // Storing the new timer in the member destroys the one held before, so two never count for the
    // same session.
    m_statsTimer = m_time.every(tickMs, [this] { updateStatistics(); });
}

void VPNManager::startDurationTimer()
{
    m_durationTimer = m_time.every(tickMs, [this] { updateDuration(); });
}

void VPNManager::resetStatistics()
{
    setFigure(m_downloadedBytes, figureAtRest, &VPNManager::downloadedBytesChanged);
    setFigure(m_uploadedBytes, figureAtRest, &VPNManager::uploadedBytesChanged);
    setFigure(m_connectionDuration, durationAtRest, &VPNManager::connectionDurationChanged);
    setFigure(m_latency, latencyAtRest, &VPNManager::latencyChanged);
    setVpnIPAddress(std::nullopt);
}

void VPNManager::updateStatistics()
{
    // The session test also protects the dereferences below.
    if (!m_isConnected || !m_currentSession)
        return;
    // The draws come in a fixed order, down, up, then latency, which matters to a scripted random
    // source. Each tick adds 1,000,000 to 5,000,000 bytes down and 100,000 to 500,000 up: a draw
    // of 2,500,000 adds 3,500,000 to the downloads.
    const qint64 down = m_random(0, 4'000'000);
    const qint64 up = m_random(0, 400'000);
    m_currentSession->dataDownloaded += 1'000'000 + down;
    m_currentSession->dataUploaded += 100'000 + up;
    emit currentSessionChanged();
    setFigure(m_downloadedBytes, trafficText(m_currentSession->dataDownloaded), &VPNManager::downloadedBytesChanged);
    setFigure(m_uploadedBytes, trafficText(m_currentSession->dataUploaded), &VPNManager::uploadedBytesChanged);
    setFigure(m_latency, QString::number(m_random(10, 50)) + QStringLiteral(" ms"), &VPNManager::latencyChanged);
}

void VPNManager::updateDuration()
{
    if (!m_startConnectionTime)
        return;
    // Counted from the start of the attempt, so the first figure after connecting is about 3 s.
    const qint64 seconds = m_startConnectionTime->msecsTo(m_time.now()) / 1000;
    // The division above drops the part second: a tick 3,999 ms after the start gives 3 and shows
    // "00:00:03".
    setFigure(m_connectionDuration, durationText(seconds), &VPNManager::connectionDurationChanged);
}

void VPNManager::setConnected(bool connected)
{
    if (connected == m_isConnected)
        return;
    // Stored before the signal goes out, so a slot that reads the flag back gets the new value;
    // the other setters keep the same order.
    m_isConnected = connected;
    emit isConnectedChanged();
}

void VPNManager::setConnecting(bool connecting)
{
    if (connecting == m_isConnecting)
        return;
    m_isConnecting = connecting;
    emit isConnectingChanged();
}

void VPNManager::setDisconnecting(bool disconnecting)
{
    if (disconnecting == m_isDisconnecting)
        return;
    m_isDisconnecting = disconnecting;
    emit isDisconnectingChanged();
}

void VPNManager::setConnectionStatus(ConnectionStatus status)
{
    if (status == m_connectionStatus)
        return;
    m_connectionStatus = status;
    emit connectionStatusChanged();
}

void VPNManager::setVpnIPAddress(const std::optional<QString>& address)
{
    if (address == m_vpnIPAddress)
        return;
    m_vpnIPAddress = address;
    emit vpnIPAddressChanged();
}

// Serves all four text figures: the caller passes the member to change and the signal that belongs
// to it. The two must match, as nothing here checks the pair.
void VPNManager::setFigure(QString& figure, const QString& value, void (VPNManager::*changed)())
{
    if (figure == value)
        return;
    figure = value;
    emit (this->*changed)();
}
