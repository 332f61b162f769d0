// The VPN's records and its simulated manager, on a clock the test moves: the order in which a
// connection's flags and lines appear, the refusals, disconnection and the cancelled attempt,
// the figures at rest and while counting, and what is left when the manager goes.
#include "ManualTimeSource.h"
#include "TestMain.h"

#include "platform/Console.h"
#include "vpn/model/VPNManager.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

// Name of the first built-in server. startLine spells it out again, so the two have to change
// together.
const QString newYork = QStringLiteral("GCP - WireGuard Tunnel (New York)");
// Printed on the turn after connect(), not during the call.
const QString startLine = QStringLiteral("🔗 [VPN MOCK] Starting mock connection to GCP - WireGuard Tunnel (New York)...");
const QString sessionLine = QStringLiteral("✅ [VPN] Session started and logging initiated.");
const QString successLine = QStringLiteral("✅ [VPN MOCK] Mock connection successful. Spinner stopped.");
const QString refusedLine = QStringLiteral("⚠️ Already connected or connecting");
// This line and the next are printed during disconnect() itself; the "Disconnected" line follows
// when the disconnection completes, 1 s later.
const QString requestedLine = QStringLiteral("🔌 [VPN] Disconnect requested");
const QString simulatingLine = QStringLiteral("🔌 [VPN MOCK] Simulating disconnection...");
const QString disconnectedLine = QStringLiteral("✅ [VPN MOCK] Disconnected");

// Every published change of the flags and the state, in the order they were made.
class ChangeLog {
public:
    // The lambdas read the getters while the signal is being delivered, so the log holds the
    // values that a listener would see at that moment. Using m_context as the receiver ends the
    // connections with the log, so a manager that outlives it can't call into it.
    explicit ChangeLog(VPNManager& manager)
    {
        QObject::connect(&manager, &VPNManager::isConnectedChanged, &m_context,
                         [this, &manager] { m_changes << QStringLiteral("isConnected=%1").arg(int(manager.isConnected())); });
        QObject::connect(&manager, &VPNManager::isConnectingChanged, &m_context,
                         [this, &manager] { m_changes << QStringLiteral("isConnecting=%1").arg(int(manager.isConnecting())); });
        QObject::connect(&manager, &VPNManager::isDisconnectingChanged, &m_context, [this, &manager] {
            m_changes << QStringLiteral("isDisconnecting=%1").arg(int(manager.isDisconnecting()));
        });
        QObject::connect(&manager, &VPNManager::connectionStatusChanged, &m_context,
                         [this, &manager] { m_changes << statusName(manager.connectionStatus()); });
        // A cleared address is logged as "address=" with nothing after it.
        QObject::connect(&manager, &VPNManager::vpnIPAddressChanged, &m_context,
                         [this, &manager] { m_changes << QStringLiteral("address=") + manager.vpnIPAddressText(); });
    }

    // Returns the changes so far and empties the log, so each comparison covers just what happened
    // since the previous one.
    QStringList take() { return std::exchange(m_changes, {}); }

    static QString statusName(ConnectionStatus status)
    {
        // Without a default case, compilers that check enum switches can point out a new status
        // that has no name here.
        switch (status) {
        case ConnectionStatus::connected:
            return QStringLiteral("connected");
        case ConnectionStatus::connecting:
            return QStringLiteral("connecting");
        case ConnectionStatus::disconnected:
            return QStringLiteral("disconnected");
        case ConnectionStatus::disconnecting:
            return QStringLiteral("disconnecting");
        }
        // Reached only by a value outside the four named ones.
        return {};
    }

private:
    QObject m_context;
    QStringList m_changes;
};

// The four flags of the state table: status, isConnected, isConnecting, isDisconnecting.
QString state(const VPNManager& manager)
{
    // One string for the whole state, for example "connecting 010", so that a failed comparison
    // shows all four parts at once.
    return QStringLiteral("%1 %2%3%4")
        .arg(ChangeLog::statusName(manager.connectionStatus()))
        .arg(int(manager.isConnected()))
        .arg(int(manager.isConnecting()))
        .arg(int(manager.isDisconnecting()));
}

// Figures at rest: no traffic, no time, no latency, no address, no session.
bool atRest(const VPNManager& manager)
{
    // The resting duration is "00:00", which differs from the "00:00:00" that durationText gives
    // for zero seconds, so a counter stopped at zero doesn't pass as rest.
    return manager.downloadedBytes() == QLatin1String("0 MB") && manager.uploadedBytes() == QLatin1String("0 MB")
        && manager.connectionDuration() == QLatin1String("00:00") && manager.latency() == QLatin1String("-- ms")
        && !manager.vpnIPAddress() && !manager.currentSession();
}

} // namespace

// Lets the type be used as a column of test data. The macro has to stand at global scope, outside
// the namespace above.
Q_DECLARE_METATYPE(VPNServerConfig)

class TestVPNManager : public QObject {
    Q_OBJECT

private slots:
    void serverEqualityCoversEveryField_data();
    void serverEqualityCoversEveryField();
    void builtInServersAreTheSameForEveryManager();
    void createdDisconnectedAtRest();
    void connectGoesThroughConnectingToConnected();
    void connectIsRefusedUnlessDisconnected_data();
    void connectIsRefusedUnlessDisconnected();
    void disconnectEndsTheSessionAndRestsEveryFigure();
    void disconnectWhileDisconnectedDoesNothing();
    void secondDisconnectWhileDisconnectingCompletesTwice();
    void disconnectWhileConnectingCancelsTheAttempt_data();
    void disconnectWhileConnectingCancelsTheAttempt();
    void durationText_data();
    void durationText();
    void durationCountsFromTheStartOfTheAttempt();
    void trafficFigures_data();
    void trafficFigures();
    void trafficIncrementsStayInTheirRanges();
    void pickingAnotherServerLeavesTheSessionAlone();
    void managerGoneLeavesNothingRunning_data();
    void managerGoneLeavesNothingRunning();

private:
    // A manager on the test's clock, connected (2 s after connect, the completion run).
    std::unique_ptr<VPNManager> connected(ManualTimeSource& time, VPNManager::RandomSource random = {});
};

// The manager works on the caller's clock by reference, so callers declare the clock first and it
// outlives the manager. An empty random source leaves the manager to use the system's.
std::unique_ptr<VPNManager> TestVPNManager::connected(ManualTimeSource& time, VPNManager::RandomSource random)
{
    auto manager = std::make_unique<VPNManager>(time, std::move(random));
    manager->connect();
    // Exactly the length of an attempt. The first tick of the session comes 1 s later, so the
    // traffic and duration figures haven't moved yet when the manager is returned.
    time.advance(2000);
    return manager;
}

// Each row changes one field of the first built-in server. Going back to the base in between keeps
// the differences from adding up, so a field left out of the comparison fails its own row.
void TestVPNManager::serverEqualityCoversEveryField_data()
{
    QTest::addColumn<bool>("equal");
    QTest::addColumn<VPNServerConfig>("other");

    const VPNServerConfig base = builtInServers().constFirst();
    VPNServerConfig other = base;
    QTest::newRow("same fields") << true << other;
    // The base has a ping of 12, so this is the smallest step away from it.
    other.ping = 13;
    QTest::newRow("ping") << false << other;
    other = base;
    // No ping at all must differ from a ping of 12.
    other.ping.reset();
    QTest::newRow("ping absent") << false << other;
    other = base;
    // The base has no private key. An empty key is still a present one, so the two must not
    // compare equal.
    other.privateKey = QString();
    QTest::newRow("private key present but empty") << false << other;
    other = base;
    other.clientIP = QStringLiteral("10.0.1.42");
    QTest::newRow("client address") << false << other;
    other = base;
    other.id = QUuid::createUuid();
    QTest::newRow("id") << false << other;
    other = base;
    other.region = QStringLiteral("Newark");
    QTest::newRow("region") << false << other;
}

void TestVPNManager::serverEqualityCoversEveryField()
{
    QFETCH(bool, equal);
    QFETCH(VPNServerConfig, other);

    const VPNServerConfig& base = builtInServers().constFirst();
    QCOMPARE(base == other, equal);
    // Equal values must have equal hashes. Nothing is asked of unequal ones, because hashes may
    // collide.
    if (equal)
        QCOMPARE(qHash(base), qHash(other));
}

void TestVPNManager::builtInServersAreTheSameForEveryManager()
{
    ManualTimeSource time;
    VPNManager first(time);
    VPNManager second(time);
    QVERIFY(first.availableServers() == second.availableServers());
    // Equality includes the id, so this also shows that the ids are shared by the managers and not
    // made anew for each of them.
    QVERIFY(first.availableServers() == builtInServers());

    const QList<VPNServerConfig>& servers = builtInServers();
    QCOMPARE(servers.size(), 2);
    QCOMPARE(servers.at(0).name, newYork);
    QCOMPARE(servers.at(1).name, QStringLiteral("EU - London (WireGuard)"));
    QVERIFY(servers.at(0).ping == 12);
    QVERIFY(servers.at(1).ping == 52);
    QVERIFY(servers.at(0).id != servers.at(1).id);
    // Checks the shape: four dotted groups of one to three digits, then the port WireGuard
    // commonly uses.
    const QRegularExpression endpoint(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}:51820$"));
    // Placeholders where a key belongs, never a key: upper-case words and one "=".
    const QRegularExpression placeholder(QStringLiteral("^[A-Z]+(_[A-Z]+)*=$"));
    // In the order of the server list, with the closing "=" counted.
    const int keyLengths[] = {23, 21};
    for (int i = 0; i < 2; ++i) {
        const VPNServerConfig& server = servers.at(i);
        QVERIFY2(endpoint.match(server.endpoint).hasMatch(), qPrintable(server.endpoint));
        QVERIFY2(placeholder.match(server.publicKey).hasMatch(), qPrintable(server.publicKey));
        QCOMPARE(server.publicKey.size(), keyLengths[i]);
        QVERIFY(!server.privateKey);
        // Absent, not empty. The address shown once a connection stands therefore doesn't come
        // from this field.
        QVERIFY(!server.clientIP);
        QCOMPARE(server.protocol_, QStringLiteral("WireGuard"));
        QCOMPARE(server.allowedIPs, QStringLiteral("0.0.0.0/0, ::/0"));
    }
}

void TestVPNManager::createdDisconnectedAtRest()
{
    ManualTimeSource time;
    // Set up before the manager, so that the line printed by the constructor is caught.
    ConsoleCapture console;
    VPNManager manager(time);

    QCOMPARE(console.lines(), QStringList{QStringLiteral("✅ VPNManager initialized. Mock mode: true")});
    QCOMPARE(state(manager), QStringLiteral("disconnected 000"));
    QVERIFY(manager.selectedServer() == builtInServers().constFirst());
    QVERIFY(atRest(manager));
    // A new manager schedules nothing; timers begin with connect().
    QCOMPARE(time.pendingTimers(), 0);
}

// Follows one attempt along its edges: the call itself, the turn after it, 1 ms before completion
// and the completion at 2 s.
void TestVPNManager::connectGoesThroughConnectingToConnected()
{
    ManualTimeSource time;
    VPNManager manager(time);
    ChangeLog changes(manager);
    // Set up after the manager, so its opening line isn't among the lines compared below.
    ConsoleCapture console;
    // The clock stands still until it is advanced, so this is the exact moment of the connect()
    // call.
    const QDateTime pressed = time.now();

    manager.connect();
    // Nothing is seen when the call returns: the state arrives on a later turn.
    QCOMPARE(state(manager), QStringLiteral("disconnected 000"));
    QVERIFY(console.lines().isEmpty());

    // Advancing by 0 runs what is already due without moving the time.
    time.advance(0);
    // The flag is published before the status. Listeners depend on this order, so the test fixes
    // it.
    QCOMPARE(changes.take(), (QStringList{"isConnecting=1", "connecting"}));
    QCOMPARE(console.lines(), QStringList{startLine});

    time.advance(1999);
    QCOMPARE(state(manager), QStringLiteral("connecting 010"));
    QVERIFY(!manager.currentSession());

    time.advance(1);
    // isConnected goes up before isConnecting goes down, so a listener never finds both flags down
    // in the middle of a successful attempt.
    QCOMPARE(changes.take(), (QStringList{"isConnected=1", "isConnecting=0", "connected", "address=10.0.1.42"}));
    QCOMPARE(console.lines(), (QStringList{startLine, sessionLine, successLine}));
    QCOMPARE(state(manager), QStringLiteral("connected 100"));

    const std::optional<VPNSession>& session = manager.currentSession();
    QVERIFY(session);
    // Text that isn't a UUID parses to the null one, so this checks the id's format as well as its
    // presence.
    QVERIFY(QUuid::fromString(session->id) != QUuid());
    // The session's server id holds the server's name, not the UUID from its configuration.
    QCOMPARE(session->serverId, newYork);
    QCOMPARE(session->serverName, newYork);
    // The session starts when the attempt completes, 2 s after the call, although the displayed
    // duration counts from the call itself.
    QCOMPARE(session->startTime, pressed.addMSecs(2000));
    QVERIFY(!session->endTime);
    QCOMPARE(session->dataDownloaded, qint64(0));
    QCOMPARE(session->dataUploaded, qint64(0));
    QCOMPARE(session->ipAddress.value_or(QString()), QStringLiteral("10.0.1.42"));
    QCOMPARE(session->protocol_, QStringLiteral("WireGuard"));
    // Two timers stay pending while connected. The count must return to 0 after a disconnection.
    QCOMPARE(time.pendingTimers(), 2);
}

// connectAtMs counts from the first connect(). At 1000 the 2 s attempt is half done; at 2500 the
// session has been up for 500 ms.
void TestVPNManager::connectIsRefusedUnlessDisconnected_data()
{
    QTest::addColumn<int>("connectAtMs");
    QTest::addColumn<bool>("disconnectFirst");
    QTest::addColumn<QString>("expectedState");

    QTest::newRow("connecting") << 1000 << false << "connecting 010";
    QTest::newRow("connected") << 2500 << false << "connected 100";
    // isConnected stays up until the disconnection completes, hence 101 and not 001.
    QTest::newRow("disconnecting") << 2500 << true << "disconnecting 101";
}

void TestVPNManager::connectIsRefusedUnlessDisconnected()
{
    QFETCH(int, connectAtMs);
    QFETCH(bool, disconnectFirst);
    QFETCH(QString, expectedState);

    ManualTimeSource time;
    VPNManager manager(time);
    manager.connect();
    time.advance(connectAtMs);
    if (disconnectFirst) {
        manager.disconnect();
        // The disconnecting state arrives on a later turn, just as the connecting one does.
        time.advance(0);
    }
    QCOMPARE(state(manager), expectedState);

    // The log and the capture start here, so they hold nothing but the effects of the second
    // connect().
    ChangeLog changes(manager);
    ConsoleCapture console;
    manager.connect();
    time.advance(0);
    QCOMPARE(console.lines(), QStringList{refusedLine});
    // A refusal publishes nothing, not even a flag set again to the value it already has.
    QCOMPARE(changes.take(), QStringList());
    QCOMPARE(state(manager), expectedState);
}

void TestVPNManager::disconnectEndsTheSessionAndRestsEveryFigure()
{
    ManualTimeSource time;
    auto manager = connected(time);
    // Half a second off the ticks on purpose: the disconnection then runs from 7.5 s to 8.5 s
    // after connect(), and the tick at 8 s falls inside it.
    time.advance(5500);
    QVERIFY(!atRest(*manager));

    ChangeLog changes(*manager);
    ConsoleCapture console;
    manager->disconnect();
    // Both lines are there before the clock moves, unlike the start line of a connection.
    QCOMPARE(console.lines(), (QStringList{requestedLine, simulatingLine}));

    time.advance(0);
    QCOMPARE(changes.take(), (QStringList{"isDisconnecting=1", "disconnecting"}));
    // The session keeps counting until the disconnection completes.
    const qint64 downloaded = manager->currentSession()->dataDownloaded;
    time.advance(999);
    QCOMPARE(state(*manager), QStringLiteral("disconnecting 101"));
    // The 999 ms include the tick at 8 s, so the total must have grown although the disconnection
    // is under way.
    QVERIFY(manager->currentSession()->dataDownloaded > downloaded);

    time.advance(1);
    // The mirror image of connecting: flags first, then the status, and the address last.
    QCOMPARE(changes.take(), (QStringList{"isConnected=0", "isDisconnecting=0", "disconnected", "address="}));
    QCOMPARE(console.lines(), (QStringList{requestedLine, simulatingLine, disconnectedLine}));
    QCOMPARE(state(*manager), QStringLiteral("disconnected 000"));
    QVERIFY(atRest(*manager));
    // The session's timers have to stop here, or they would go on changing figures that should be
    // at rest.
    QCOMPARE(time.pendingTimers(), 0);

    // And it connects again, from the start.
    manager->connect();
    // A full attempt again: nothing of the ended session shortens or blocks it.
    time.advance(2000);
    QCOMPARE(state(*manager), QStringLiteral("connected 100"));
}

void TestVPNManager::disconnectWhileDisconnectedDoesNothing()
{
    ManualTimeSource time;
    VPNManager manager(time);
    ChangeLog changes(manager);
    ConsoleCapture console;

    manager.disconnect();
    // Longer than both the 1 s disconnection and the 2 s attempt, so a delayed effect of either
    // would show.
    time.advance(5000);
    QVERIFY(console.lines().isEmpty());
    QCOMPARE(changes.take(), QStringList());
}

// The calls come at 0 and 500 ms and each completes after 1 s of its own, at 1000 and 1500 ms. The
// second completion meets a manager that is already disconnected and must leave it so.
void TestVPNManager::secondDisconnectWhileDisconnectingCompletesTwice()
{
    ManualTimeSource time;
    auto manager = connected(time);
    ConsoleCapture console;

    manager->disconnect();
    time.advance(500);
    manager->disconnect(); // still connected while disconnecting, so accepted
    time.advance(500);
    QCOMPARE(state(*manager), QStringLiteral("disconnected 000"));
    time.advance(500);
    QCOMPARE(state(*manager), QStringLiteral("disconnected 000"));
    // Each accepted request prints its own closing line, so a second call isn't merged with the
    // first.
    QCOMPARE(int(console.lines().count(disconnectedLine)), 2);
    QVERIFY(atRest(*manager));
}

// An attempt takes 2000 ms and a disconnection 1000. From 500 the disconnection is done at 1500,
// before the attempt's end; from 1500 it is done at 2500, after it. In the second case the
// attempt's completion comes due while the disconnection is still running.
void TestVPNManager::disconnectWhileConnectingCancelsTheAttempt_data()
{
    QTest::addColumn<int>("disconnectAtMs");

    // Early, and late enough that the disconnection completes after the attempt would have.
    QTest::newRow("0.5 s into the attempt") << 500;
    QTest::newRow("1.5 s into the attempt") << 1500;
}

void TestVPNManager::disconnectWhileConnectingCancelsTheAttempt()
{
    QFETCH(int, disconnectAtMs);

    ManualTimeSource time;
    VPNManager manager(time);
    ConsoleCapture console;
    manager.connect();
    time.advance(disconnectAtMs);

    manager.disconnect();
    QCOMPARE(console.lines(), (QStringList{startLine, requestedLine, simulatingLine}));
    time.advance(0);
    // isConnecting stays up beside isDisconnecting until the disconnection completes.
    QCOMPARE(state(manager), QStringLiteral("disconnecting 011"));
    // A connect meanwhile is refused: the attempt is still winding down.
    manager.connect();
    // The refusal is printed within the call, so the clock needn't move first.
    QCOMPARE(int(console.lines().count(refusedLine)), 1);

    time.advance(1000);
    QCOMPARE(state(manager), QStringLiteral("disconnected 000"));
    // Well past the moment at which the attempt would have completed, so a completion that was not
    // cancelled would show as "connected".
    time.advance(10000);
    QCOMPARE(state(manager), QStringLiteral("disconnected 000"));
    QVERIFY(atRest(manager));
    // The final state alone wouldn't reveal a session that started briefly and was then ended, but
    // these lines would.
    QVERIFY(!console.contains(successLine));
    QVERIFY(!console.contains(sessionLine));
    // Neither the cancelled attempt nor the disconnection leaves a timer behind.
    QCOMPARE(time.pendingTimers(), 0);

    // The next press connects as usual.
    manager.connect();
    time.advance(2000);
    QCOMPARE(state(manager), QStringLiteral("connected 100"));
}

// Hours, minutes and seconds with at least two digits each: 3725 is 3600 + 2 x 60 + 5, so
// "01:02:05". The qint64 casts are needed because a value must have exactly the type of its
// column.
void TestVPNManager::durationText_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << qint64(0) << "00:00:00";
    QTest::newRow("three seconds") << qint64(3) << "00:00:03";
    QTest::newRow("an hour, two minutes, five seconds") << qint64(3725) << "01:02:05";
    QTest::newRow("99 hours and a bit") << qint64(99 * 3600 + 59 * 60 + 59) << "99:59:59";
    // The hours grow to a third digit instead of wrapping round to 00.
    QTest::newRow("past 99 hours") << qint64(100 * 3600) << "100:00:00";
}

void TestVPNManager::durationText()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, expected);

    QCOMPARE(VPNManager::durationText(seconds), expected);
}

void TestVPNManager::durationCountsFromTheStartOfTheAttempt()
{
    ManualTimeSource time;
    auto manager = connected(time);
    // Still the resting text: the duration isn't written until the first tick of the session.
    QCOMPARE(manager->connectionDuration(), QStringLiteral("00:00"));

    time.advance(1000);
    // One second into the session gives three, because the 2 s of the attempt count as well.
    QCOMPARE(manager->connectionDuration(), QStringLiteral("00:00:03"));
    // Three seconds are already on the counter, so this brings it to exactly 3725.
    time.advance((3725 - 3) * 1000);
    QCOMPARE(manager->connectionDuration(), QStringLiteral("01:02:05"));
    // Whole seconds, cut rather than rounded.
    time.advance(999);
    QCOMPARE(manager->connectionDuration(), QStringLiteral("01:02:05"));
}

// One lowest tick is 1,000,000 / 1,048,576 = 0.95, shown as "1 MB" because a trailing ".0" is
// dropped. The highest, 5,000,000, gives 4.77 and so "4.8 MB". After 250 highest ticks,
// 1,250,000,000 / 1,073,741,824 = 1.164 becomes "1.16 GB": two decimals for GB, one for MB.
void TestVPNManager::trafficFigures_data()
{
    QTest::addColumn<bool>("highest");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("downloaded");
    QTest::addColumn<QString>("uploaded");
    QTest::addColumn<QString>("latency");

    // Each second adds 1,000,000 + d down and 100,000 + u up, shown in MB and GB of 1,024.
    QTest::newRow("lowest draws, one second") << false << 1 << "1 MB" << "0.1 MB" << "10 ms";
    QTest::newRow("highest draws, one second") << true << 1 << "4.8 MB" << "0.5 MB" << "50 ms";
    QTest::newRow("lowest draws, three seconds") << false << 3 << "2.9 MB" << "0.3 MB" << "10 ms";
    QTest::newRow("highest draws, past a GB") << true << 250 << "1.16 GB" << "119.2 MB" << "50 ms";
}

void TestVPNManager::trafficFigures()
{
    QFETCH(bool, highest);
    QFETCH(int, ticks);
    QFETCH(QString, downloaded);
    QFETCH(QString, uploaded);
    QFETCH(QString, latency);

    // Declared before the manager, because the manager's random source refers to this list and
    // must not outlive it.
    QList<QPair<qint64, qint64>> draws;
    ManualTimeSource time;
    // Notes the range of each request and answers with one of its ends, which makes the figures
    // exact and covers both limits.
    auto manager = connected(time, [&](qint64 lowest, qint64 highestValue) {
        draws.append({lowest, highestValue});
        return highest ? highestValue : lowest;
    });
    time.advance(qint64(ticks) * 1000);

    QCOMPARE(manager->downloadedBytes(), downloaded);
    QCOMPARE(manager->uploadedBytes(), uploaded);
    QCOMPARE(manager->latency(), latency);
    // Three draws a tick, so a draw added or left out would show here.
    QCOMPARE(int(draws.size()), 3 * ticks);
    // The order within a tick is download, upload, latency, and both ends of each range are part
    // of the check.
    QVERIFY(draws.mid(0, 3) == (QList<QPair<qint64, qint64>>{{0, 4'000'000}, {0, 400'000}, {10, 50}}));
    // The fixed part plus the draw: 1,000,000 + 4,000,000 at most and 1,000,000 + 0 at least.
    const qint64 perSecondDown = highest ? 5'000'000 : 1'000'000;
    const qint64 perSecondUp = highest ? 500'000 : 100'000;
    // The session keeps exact byte counts; rounding is confined to the displayed texts and doesn't
    // build up.
    QCOMPARE(manager->currentSession()->dataDownloaded, perSecondDown * ticks);
    QCOMPARE(manager->currentSession()->dataUploaded, perSecondUp * ticks);
}

// The same limits as above, this time with real random values, checked as each change is
// published.
void TestVPNManager::trafficIncrementsStayInTheirRanges()
{
    ManualTimeSource time;
    auto manager = connected(time); // the system's random source
    qint64 down = 0;
    qint64 up = 0;
    int ticks = 0;
    // Declared after the manager and the totals, so it is destroyed first and takes the
    // connections with it; the lambdas can't run once what they refer to is gone.
    QObject context;
    connect(manager.get(), &VPNManager::currentSessionChanged, &context, [&] {
        // There is a session to dereference because this test never disconnects.
        const VPNSession& session = *manager->currentSession();
        const qint64 addedDown = session.dataDownloaded - down;
        const qint64 addedUp = session.dataUploaded - up;
        // A failed check returns from the lambda, not from the test function, but the failure is
        // still recorded.
        QVERIFY(addedDown >= 1'000'000 && addedDown <= 5'000'000);
        QVERIFY(addedUp >= 100'000 && addedUp <= 500'000);
        // Keeps the totals just seen, so the next change can be measured as a difference.
        down = session.dataDownloaded;
        up = session.dataUploaded;
        ++ticks;
    });
    connect(manager.get(), &VPNManager::latencyChanged, &context, [&] {
        // Static, so the expression is compiled once and not at each change.
        static const QRegularExpression figure(QStringLiteral("^(\\d+) ms$"));
        const QRegularExpressionMatch match = figure.match(manager->latency());
        QVERIFY(match.hasMatch());
        QVERIFY(match.captured(1).toInt() >= 10 && match.captured(1).toInt() <= 50);
    });
    time.advance(500 * 1000);
    // Shows that the checks really ran, and that the session changes exactly once a second.
    QCOMPARE(ticks, 500);
}

// The selection matters to the next connection; a running session keeps the server it started
// with.
void TestVPNManager::pickingAnotherServerLeavesTheSessionAlone()
{
    ManualTimeSource time;
    auto manager = connected(time);
    const QString sessionId = manager->currentSession()->id;

    manager->setSelectedServer(builtInServers().at(1));
    // Three ticks pass after the choice, so a change of session put off to the next tick would
    // show too.
    time.advance(3000);
    QVERIFY(manager->selectedServer() == builtInServers().at(1));
    QCOMPARE(state(*manager), QStringLiteral("connected 100"));
    QCOMPARE(manager->currentSession()->id, sessionId);
    QCOMPARE(manager->currentSession()->serverName, newYork);
}

// One row for each state that has timers pending: 1000 ms is halfway through the attempt, 4000 ms
// is 2 s into the session.
void TestVPNManager::managerGoneLeavesNothingRunning_data()
{
    QTest::addColumn<int>("goneAtMs");
    QTest::addColumn<bool>("disconnecting");

    QTest::newRow("while connecting") << 1000 << false;
    QTest::newRow("while connected") << 4000 << false;
    QTest::newRow("while disconnecting") << 4000 << true;
}

void TestVPNManager::managerGoneLeavesNothingRunning()
{
    QFETCH(int, goneAtMs);
    QFETCH(bool, disconnecting);

    ManualTimeSource time;
    ConsoleCapture console;
    auto manager = std::make_unique<VPNManager>(time);
    manager->connect();
    time.advance(goneAtMs);
    if (disconnecting) {
        manager->disconnect();
        // Lets the disconnecting state take effect, so the manager goes with a disconnection under
        // way.
        time.advance(0);
    }
    // Taken before the reset, so a line printed by the destructor would fail the last comparison
    // as well.
    const QStringList before = console.lines();

    manager.reset();
    // Checked before the clock moves again: a timer left behind would fire into a manager that no
    // longer exists.
    QCOMPARE(time.pendingTimers(), 0);
    // A minute is far longer than the 1 s and 2 s delays and the ticks, so anything still
    // scheduled would have run by then.
    time.advance(60000);
    QCOMPARE(console.lines(), before);
}

VENDRAKE_TEST_MAIN_CORE(TestVPNManager)
#include "tst_vpnmanager.moc"
