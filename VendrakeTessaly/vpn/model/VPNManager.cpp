/*
 * Runs a simulated VPN as a small state machine driven by the injected clock. connect() starts a
 * numbered attempt, whose completion publishes the connected state and then opens a session; two
 * repeating timers keep the session's figures moving until disconnect() closes it a second after
 * the request. Flags, status, address and text figures go through publish() together with their
 * change signal. The session record is edited in place instead, so the code that changes it emits
 * currentSessionChanged itself.
 */
#include "vpn/model/VPNManager.h"

#include "platform/ByteCountFormatter.h"
#include "platform/Console.h"
#include "platform/MainThread.h"
#include "platform/Published.h"
#include "platform/Uuid.h"

#include <QRandomGenerator>

namespace {

constexpr int connectDelayMs = 2000;
constexpr int disconnectDelayMs = 1000;
// One period for the traffic and the duration timer, so the figures on screen advance together.
constexpr int tickMs = 1000;

// Texts for the time without a session, used both at construction and by resetStatistics().
const QString figureAtRest = QStringLiteral("0 MB");
const QString durationAtRest = QStringLiteral("00:00");
const QString latencyAtRest = QStringLiteral("-- ms");

QString trafficText(qint64 bytes)
{
    // Limits the units to MB and GB, in line with the "0 MB" shown at rest.
    return ByteCountFormatter::format(bytes, ByteCountFormatter::Style::memory,
                                      ByteCountFormatter::useMB | ByteCountFormatter::useGB);
}

// Includes both ends, as RandomSource promises. bounded() excludes its upper limit, so 0 to
// 400,000 is passed on as 0 and 400,001.
qint64 systemRandom(qint64 lowest, qint64 highest)
{
    return QRandomGenerator::system()->bounded(lowest, highest + 1);
}

} // namespace

// Without a random function the system's is used, so m_random can be called unchecked. The first
// built-in server becomes the selection, which requires builtInServers() to be non-empty.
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

void VPNManager::setSelectedServer(const VPNServerConfig& server)
{
    // Changes the selection only. A session already open keeps the name and protocol it copied in
    // startSession().
    publish(this, m_selectedServer, server, &VPNManager::selectedServerChanged);
}

QString VPNManager::durationText(qint64 seconds)
{
    // Each field takes what the larger one leaves: 7,384 seconds are 2 hours, then 184 / 60 gives
    // 3 minutes and 7,384 % 60 gives 4 seconds, so "02:03:04".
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
    // Raised at once, outside the posted block, and captured by value below. The completion can
    // then tell whether a cancel has moved the counter on since.
    const quint64 attempt = ++m_attempt;
    onMain(this, [this] {
        console(QStringLiteral("🔗 [VPN MOCK] Starting mock connection to ") + m_selectedServer.name + QStringLiteral("..."));
        publish(this, m_isConnecting, true, &VPNManager::isConnectingChanged);
        publish(this, m_isConnected, false, &VPNManager::isConnectedChanged);
        publish(this, m_connectionStatus, ConnectionStatus::connecting, &VPNManager::connectionStatusChanged);
        // The duration is measured from here, not from the session's own start time, which is
        // taken when the attempt completes.
        m_startConnectionTime = m_time.now();
    });
    m_time.after(connectDelayMs, this, [this, attempt] {
        onMain(this, [this, attempt] {
            // A disconnect can still cancel the attempt up to the moment this block runs, because
            // the number is compared here and not when the delay ends.
            if (attempt != m_attempt)
                return;
            // Raised before isConnecting falls, so there is no moment between the two signals at
            // which both flags are down.
            publish(this, m_isConnected, true, &VPNManager::isConnectedChanged);
            publish(this, m_isConnecting, false, &VPNManager::isConnectingChanged);
            publish(this, m_connectionStatus, ConnectionStatus::connected, &VPNManager::connectionStatusChanged);
            // The address has to be in place before startSession() copies it into the record.
            publish(this, m_vpnIPAddress, std::optional<QString>(QString::fromLatin1(tunnelAddress)), &VPNManager::vpnIPAddressChanged);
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
    // Only the disconnecting flag and the status change now. isConnected holds until the delay
    // ends, so connect() is refused and the session's timers keep running meanwhile.
    onMain(this, [this] {
        publish(this, m_isDisconnecting, true, &VPNManager::isDisconnectingChanged);
        publish(this, m_connectionStatus, ConnectionStatus::disconnecting, &VPNManager::connectionStatusChanged);
    });
    console(QStringLiteral("🔌 [VPN MOCK] Simulating disconnection..."));
    m_time.after(disconnectDelayMs, this, [this] {
        publish(this, m_isConnected, false, &VPNManager::isConnectedChanged);
        publish(this, m_isDisconnecting, false, &VPNManager::isDisconnectingChanged);
        publish(this, m_connectionStatus, ConnectionStatus::disconnected, &VPNManager::connectionStatusChanged);
        // Only a cancelled attempt leaves this up; disconnected means every flag is down.
        publish(this, m_isConnecting, false, &VPNManager::isConnectingChanged);
        // Does nothing after a cancelled attempt, which never opened a session.
        endSession();
        console(QStringLiteral("✅ [VPN MOCK] Disconnected"));
    });
}

void VPNManager::startSession()
{
    // Any timers of an earlier session are dropped before its record is replaced, so the new
    // counts start without them.
    m_statsTimer.reset();
    m_durationTimer.reset();
    // Filled by position, so a change to the field order of VPNSession has to be repeated here.
    // The empty optional is the end time of a session still open.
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

void VPNManager::endSession()
{
    if (!m_currentSession)
        return;
    m_currentSession->endTime = m_time.now();
    // The timers go before the figures are reset. The start time is not cleared, and it is all
    // that updateDuration() checks, so a surviving timer would replace the resting duration a
    // second later.
    m_statsTimer.reset();
    m_durationTimer.reset();
    resetStatistics();
    m_currentSession.reset();
    emit currentSessionChanged();
}

void VPNManager::startStatsTimer()
{
    m_statsTimer = m_time.every(tickMs, [this] { updateStatistics(); });
}

void VPNManager::startDurationTimer()
{
    // Capturing this is sound because the timer is a member and is destroyed with the manager.
    m_durationTimer = m_time.every(tickMs, [this] { updateDuration(); });
}

void VPNManager::resetStatistics()
{
    publish(this, m_downloadedBytes, figureAtRest, &VPNManager::downloadedBytesChanged);
    publish(this, m_uploadedBytes, figureAtRest, &VPNManager::uploadedBytesChanged);
    publish(this, m_connectionDuration, durationAtRest, &VPNManager::connectionDurationChanged);
    publish(this, m_latency, latencyAtRest, &VPNManager::latencyChanged);
    // The tunnel address is cleared with the figures, which makes vpnIPAddressText() return an
    // empty string.
    publish(this, m_vpnIPAddress, std::optional<QString>(), &VPNManager::vpnIPAddressChanged);
}

void VPNManager::updateStatistics()
{
    // Without a session there is no record to add to, and the lines below dereference it.
    if (!m_isConnected || !m_currentSession)
        return;
    const qint64 down = m_random(0, 4'000'000);
    const qint64 up = m_random(0, 400'000);
    // The draw comes on top of a fixed base, so the totals grow on every tick: draws of 500,000
    // down and 50,000 up add 1,500,000 and 150,000 bytes.
    m_currentSession->dataDownloaded += 1'000'000 + down;
    m_currentSession->dataUploaded += 100'000 + up;
    emit currentSessionChanged();
    publish(this, m_downloadedBytes, trafficText(m_currentSession->dataDownloaded), &VPNManager::downloadedBytesChanged);
    publish(this, m_uploadedBytes, trafficText(m_currentSession->dataUploaded), &VPNManager::uploadedBytesChanged);
    // Latency is drawn afresh from 10 to 50 on each tick, independent of the last value, whereas
    // the traffic texts show running totals.
    publish(this, m_latency, QString::number(m_random(10, 50)) + QStringLiteral(" ms"), &VPNManager::latencyChanged);
}

void VPNManager::updateDuration()
{
    if (!m_startConnectionTime)
        return;
    // Counted from the start of the attempt, so the first figure after connecting is about 3 s.
    const qint64 seconds = m_startConnectionTime->msecsTo(m_time.now()) / 1000;
    // With the attempt begun at 0 ms and the session opened at 2,000 ms, the first tick at 3,000
    // ms gives 3000 / 1000 = 3 and publishes "00:00:03".
    publish(this, m_connectionDuration, durationText(seconds), &VPNManager::connectionDurationChanged);
}
