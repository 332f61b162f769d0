// The Wi-Fi layer against NetworkManager's stand-in on a private system bus, with the kernel's
// tables as fixture files: every kind of access point, the joined network's figures, the
// "not found" cases, the VPN check and how an interface got its address.
#include "NetworkManagerStandIn.h"
#include "TestMain.h"

#include "platform/WifiInterface.h"

#include <QHash>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// The table opens with two heading lines, and both contain "|" separators instead of an interface
// name with a colon. A reader has to get past them before it meets the first interface row.
const QByteArray wirelessHeader = "Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\n"
                                  " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n";
const QByteArray routeHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// A destination and mask of zero match every address, which makes this a default route. Its metric
// of 600 is what the tunnel routes in vpnActive are weighed against.
const QByteArray defaultViaWlan = "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";
// Also a default route, but with metric 50. The lower metric wins, so beside the wlan0 row this
// one carries the traffic.
const QByteArray defaultViaTun = "tun0\t00000000\t00000000\t0001\t0\t0\t50\t00000000\t0\t0\t0\n";

// The kernel's tables for one test, in a folder of its own.
class KernelTables {
public:
    // The arguments are only the rows below the headings; an empty one leaves a table that exists
    // but lists nothing. The interface folders are the same for each test.
    KernelTables(const QByteArray& wireless, const QByteArray& route)
    {
        writeTestFile(m_dir.filePath(u"proc/net/wireless"_qs), wirelessHeader + wireless);
        writeTestFile(m_dir.filePath(u"proc/net/route"_qs), routeHeader + route);
        writeTestFile(m_dir.filePath(u"sys/class/net/wlan0/type"_qs), "1\n");
        writeTestFile(m_dir.filePath(u"sys/class/net/wlx0/type"_qs), "1\n");
        // Writing a file is what brings the phy80211 folder into being; its content is empty.
        // wlan0 gets no such folder, so the "Wi-Fi device" row in interfaceSetup can't pass on the
        // folder alone, while "unmanaged radio" has it to go by.
        writeTestFile(m_dir.filePath(u"sys/class/net/wlx0/phy80211/.keep"_qs), "");
        writeTestFile(m_dir.filePath(u"sys/class/net/tun0/type"_qs), "65534\n");
    }
    // These are only paths. The folder is deleted along with this object, so it has to outlive the
    // Wi-Fi layer that reads through them; the tests hold it in a local variable for that.
    SystemRoots roots() const { return {m_dir.filePath(u"proc"_qs), m_dir.filePath(u"sys"_qs)}; }

private:
    QTemporaryDir m_dir;
};

struct Expected {
    // Raw bytes, because a network name need not be valid text: the scan test has one with bytes
    // that are not UTF-8 and one of four NULs.
    QByteArray ssid;
    WifiSecurity security;
    QString channel; // "36/5"; empty: none
};

// The band is part of the key because channel numbers repeat between bands: channel 1 appears in
// the scan both at 2.4 GHz (NETGEAR_24) and at 6 GHz (Lab192). No channel gives an empty string.
QString channelKey(const std::optional<WifiChannel>& channel)
{
    return channel ? QStringLiteral("%1/%2").arg(channel->number).arg(int(channel->band)) : QString();
}

} // namespace

// Both types are used as test columns, and the macro must stand at global scope, so it follows the
// anonymous namespace.
Q_DECLARE_METATYPE(AddressAssignment)
Q_DECLARE_METATYPE(std::optional<int>)

class TestNetworkManagerWifi : public QObject {
    Q_OBJECT

private slots:
    void scanWaitsForTheRadioAndListsEveryKind();
    void scanFailureCarriesTheServiceWords();
    void stoppedScanEndsAtOnce_data();
    void stoppedScanEndsAtOnce();
    void notFound_data();
    void notFound();
    void joinedNetworkFigures_data();
    void joinedNetworkFigures();
    void joinedToNothing();
    void vpnActive_data();
    void vpnActive();
    void interfaceSetup_data();
    void interfaceSetup();
};

void TestNetworkManagerWifi::scanWaitsForTheRadioAndListsEveryKind()
{
    // The strings name the scenes the service is to play. It has to be ready before the Wi-Fi
    // layer asks for it, or the answer would be that of a machine without the service.
    NetworkManagerStandIn service({u"wifi"_qs});
    QVERIFY(service.isReady());
    KernelTables tables("", defaultViaWlan);
    // The empty braces make a stop token without a source, so this scan can't be cancelled and
    // runs to its end.
    const auto result = makeNetworkManagerWifi(tables.roots())->scanForNetworks({});
    QVERIFY(std::holds_alternative<QList<WifiNetwork>>(result));

    const int ghz24 = int(WifiBand::ghz2_4), ghz5 = int(WifiBand::ghz5), ghz6 = int(WifiBand::ghz6);
    // Looked up by hardware address, since the order of the results is not fixed. The entry with
    // an empty key is the access point that comes without one. The four NULs are built with an
    // explicit length because a string literal would end at the first of them.
    const QHash<QString, Expected> expected{
        {u"02:00:00:00:00:01"_qs, {"HomeNet", WifiSecurity::wpa3, QStringLiteral("36/%1").arg(ghz5)}},
        {u"02:00:00:00:00:02"_qs, {"CorpNet", WifiSecurity::wpa2, QStringLiteral("6/%1").arg(ghz24)}},
        {u"02:00:00:00:00:03"_qs, {"NETGEAR_24", WifiSecurity::wpa2, QStringLiteral("1/%1").arg(ghz24)}},
        {u"02:00:00:00:00:04"_qs, {"OldRouter", WifiSecurity::wpa, QStringLiteral("11/%1").arg(ghz24)}},
        {u"02:00:00:00:00:05"_qs, {"Legacy", WifiSecurity::wep, QStringLiteral("3/%1").arg(ghz24)}},
        {u"02:00:00:00:00:06"_qs, {"CafeGuest", WifiSecurity::open, QStringLiteral("149/%1").arg(ghz5)}},
        {u"02:00:00:00:00:07"_qs, {"Airport", WifiSecurity::owe, QStringLiteral("33/%1").arg(ghz6)}},
        {u"02:00:00:00:00:08"_qs, {"Lab192", WifiSecurity::wpa3, QStringLiteral("1/%1").arg(ghz6)}},
        {u"02:00:00:00:00:09"_qs, {"Mystery", WifiSecurity::unknown, QStringLiteral("2/%1").arg(ghz24)}},
        {u"02:00:00:00:00:0a"_qs, {"", WifiSecurity::wpa2, QStringLiteral("100/%1").arg(ghz5)}},
        {u"02:00:00:00:00:0b"_qs, {QByteArray(4, '\0'), WifiSecurity::wpa2, QStringLiteral("8/%1").arg(ghz24)}},
        {u"02:00:00:00:00:0c"_qs, {"<b>Free</b> & <i>Co</i>", WifiSecurity::open, QStringLiteral("9/%1").arg(ghz24)}},
        {QString(), {"Caf\xe9\xff", WifiSecurity::wpa2, QStringLiteral("10/%1").arg(ghz24)}},
        // Appears only when the scan has ended: a result read before that would miss it.
        {u"02:00:00:00:00:99"_qs, {"LateComer", WifiSecurity::open, QStringLiteral("40/%1").arg(ghz5)}},
    };
    const QList<WifiNetwork> networks = std::get<QList<WifiNetwork>>(result);
    // The loop below only visits what was reported, so an access point that is missing would go
    // unnoticed without this count.
    QCOMPARE(networks.size(), expected.size());
    for (const WifiNetwork& network : networks) {
        // Has to come before the lookup: on a const QHash, an unknown key yields a default-made
        // value, and the comparisons would then fail with misleading figures.
        QVERIFY2(expected.contains(network.bssid), qPrintable(network.bssid));
        const Expected& want = expected[network.bssid];
        QCOMPARE(network.ssid, want.ssid);
        QCOMPARE(network.security, want.security);
        QCOMPARE(channelKey(network.channel), want.channel);
    }
    const auto home = std::find_if(networks.cbegin(), networks.cend(), [](const WifiNetwork& n) { return n.ssid == "HomeNet"; });
    // The expected level is converted from a strength of 90 with the layer's own function, so this
    // checks which strength was used, not the formula.
    QCOMPARE(home->rssi, rssiFromStrength(90));
}

void TestNetworkManagerWifi::scanFailureCarriesTheServiceWords()
{
    NetworkManagerStandIn service({u"scanfails"_qs});
    QVERIFY(service.isReady());
    const auto result = makeNetworkManagerWifi()->scanForNetworks({});
    QVERIFY(std::holds_alternative<WifiError>(result));
    QCOMPARE(std::get<WifiError>(result).kind, WifiError::Kind::scanFailed);
    // The message must be the service's text and nothing else, with no prefix or error name around
    // it.
    QCOMPARE(std::get<WifiError>(result).message, u"The radio is switched off"_qs);
}

void TestNetworkManagerWifi::stoppedScanEndsAtOnce_data()
{
    QTest::addColumn<bool>("stopWhileWaiting");
    QTest::addColumn<int>("requests");
    // The request has already gone out when the stop comes, so it is counted once. In the next row
    // the stop comes first, and the radio must not be bothered at all.
    QTest::newRow("while it waits for the radio") << true << 1;
    QTest::newRow("before it starts") << false << 0;
}

void TestNetworkManagerWifi::stoppedScanEndsAtOnce()
{
    QFETCH(bool, stopWhileWaiting);
    QFETCH(int, requests);
    // A radio that takes the request and never reports a finished scan.
    NetworkManagerStandIn service({u"silentscan"_qs});
    QVERIFY(service.isReady());
    const auto wifi = makeNetworkManagerWifi();
    std::stop_source stop;
    // Done before the thread starts, so the scan finds the stop already requested when it first
    // looks at its token.
    if (!stopWhileWaiting)
        stop.request_stop();
    // Starts out as an empty list of networks, so a scan that wrote no result would fail the check
    // for a WifiError. The scan thread writes it and this thread reads it only after join, so it
    // needs no lock.
    std::variant<QList<WifiNetwork>, WifiError> result;
    std::atomic<bool> ended = false;
    // scanForNetworks blocks until it has a result, so it runs on a thread of its own while this
    // one watches the service and requests the stop.
    std::thread scan([&] {
        result = wifi->scanForNetworks(stop.get_token());
        ended = true;
    });
    if (stopWhileWaiting) {
        // Waits until the request has reached the service. Stopping sooner could catch the scan
        // before it starts, which is the other row's case.
        QTRY_COMPARE(service.wifiDeviceCalls(u"RequestScan"_qs), 1);
        stop.request_stop();
    }
    // Well before the 8 s the scan gives a radio that is still scanning.
    const bool endedSoon = QTest::qWaitFor([&] { return ended.load(); }, 3000);
    // A failing QVERIFY returns from the function, and destroying a thread that has not been
    // joined ends the process. The verdict is therefore kept in a variable and checked only after
    // the join.
    scan.join();
    QVERIFY(endedSoon);
    QVERIFY(std::holds_alternative<WifiError>(result));
    QCOMPARE(std::get<WifiError>(result).kind, WifiError::Kind::cancelled);
    QCOMPARE(service.wifiDeviceCalls(u"RequestScan"_qs), requests);
    // A cancelled scan must not go on to fetch the list of access points.
    QCOMPARE(service.wifiDeviceCalls(u"GetAllAccessPoints"_qs), 0);
}

void TestNetworkManagerWifi::notFound_data()
{
    QTest::addColumn<QStringList>("scenes");
    QTest::newRow("no NetworkManager") << QStringList{};
    QTest::newRow("Ethernet only") << QStringList{u"ethernet"_qs};
}

void TestNetworkManagerWifi::notFound()
{
    QFETCH(QStringList, scenes);
    // Optional, so that the row without scenes runs with no service on the bus at all, while the
    // other keeps its service until the test ends.
    std::optional<NetworkManagerStandIn> service;
    if (!scenes.isEmpty()) {
        service.emplace(scenes);
        QVERIFY(service->isReady());
    }
    const auto wifi = makeNetworkManagerWifi();
    const auto scan = wifi->scanForNetworks({});
    QVERIFY(std::holds_alternative<WifiError>(scan));
    QCOMPARE(std::get<WifiError>(scan).kind, WifiError::Kind::noInterface);
    const auto link = wifi->currentLink();
    QVERIFY(std::holds_alternative<WifiError>(link));
    QCOMPARE(std::get<WifiError>(link).kind, WifiError::Kind::noInterface);
    QVERIFY(!wifi->vpnActive());
    // With no service to ask, or none that knows of a Wi-Fi device, the answer is a plain
    // "unknown" and not an error.
    QCOMPARE(int(wifi->interfaceSetup(u"eth0"_qs).assignment), int(AddressAssignment::unknown));
}

void TestNetworkManagerWifi::joinedNetworkFigures_data()
{
    QTest::addColumn<QByteArray>("wireless");
    QTest::addColumn<int>("rssi");
    QTest::addColumn<std::optional<int>>("noise");

    // Level and noise are the second and third figures after the status. The kernel may end them
    // with a dot, which must not spoil the number.
    QTest::newRow("driver reports level and noise") << QByteArray(" wlan0: 0000   54.  -56.  -92.  0 0 0 0 0 0\n") << -56 << std::optional(-92);
    // A noise of -256 means that the driver has no figure, so it must come out as none and not as
    // a very quiet channel.
    QTest::newRow("driver reports no noise") << QByteArray(" wlan0: 0000   54.  -61.  -256  0 0 0 0 0 0\n") << -61 << std::optional<int>();
    // Without a row for wlan0 the level falls back to the service's strength of 90, converted;
    // there is no substitute for the noise.
    QTest::newRow("interface not in the table") << QByteArray() << rssiFromStrength(90) << std::optional<int>();
}

void TestNetworkManagerWifi::joinedNetworkFigures()
{
    QFETCH(QByteArray, wireless);
    QFETCH(int, rssi);
    QFETCH(std::optional<int>, noise);
    NetworkManagerStandIn service({u"wifi"_qs});
    QVERIFY(service.isReady());
    KernelTables tables(wireless, defaultViaWlan);
    const auto result = makeNetworkManagerWifi(tables.roots())->currentLink();
    QVERIFY(std::holds_alternative<WifiLink>(result));
    const WifiLink link = std::get<WifiLink>(result);
    QCOMPARE(link.interfaceName, u"wlan0"_qs);
    QCOMPARE(link.network.ssid, QByteArray("HomeNet"));
    QCOMPARE(link.network.security, WifiSecurity::wpa3);
    QCOMPARE(link.network.channel, std::optional(WifiChannel{36, WifiBand::ghz5}));
    QCOMPARE(link.transmitRate, 866.0);
    QCOMPARE(link.network.rssi, rssi);
    QCOMPARE(link.noise, noise);
}

void TestNetworkManagerWifi::joinedToNothing()
{
    NetworkManagerStandIn service({u"disconnected"_qs});
    QVERIFY(service.isReady());
    const auto result = makeNetworkManagerWifi()->currentLink();
    QVERIFY(std::holds_alternative<WifiError>(result));
    // A Wi-Fi device is present but has joined no network, which must stay distinct from the
    // noInterface error that notFound expects.
    QCOMPARE(std::get<WifiError>(result).kind, WifiError::Kind::notConnected);
}

void TestNetworkManagerWifi::vpnActive_data()
{
    QTest::addColumn<QStringList>("scenes");
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<bool>("active");

    QTest::newRow("plain Wi-Fi, a wired connection") << QStringList{u"wifi"_qs, u"wired"_qs} << defaultViaWlan << false;
    // The default route still runs through wlan0, so only the service can give the answer here.
    QTest::newRow("service runs a VPN") << QStringList{u"wifi"_qs, u"vpn"_qs} << defaultViaWlan << true;
    // The service reports no VPN here; the tunnel counts because its metric of 50 beats the 600 of
    // wlan0.
    QTest::newRow("default route through a tunnel") << QStringList{u"wifi"_qs} << (defaultViaWlan + defaultViaTun) << true;
    // With metric 900 the tunnel loses to wlan0 at 600, so its mere presence doesn't count. The
    // tabs in the search text confine the change to the metric column.
    QTest::newRow("tunnel route behind the Wi-Fi's") << QStringList{u"wifi"_qs}
                                                     << (defaultViaWlan + QByteArray(defaultViaTun).replace("\t50\t", "\t900\t")) << false;
}

void TestNetworkManagerWifi::vpnActive()
{
    QFETCH(QStringList, scenes);
    QFETCH(QByteArray, route);
    QFETCH(bool, active);
    NetworkManagerStandIn service(scenes);
    QVERIFY(service.isReady());
    KernelTables tables("", route);
    QCOMPARE(makeNetworkManagerWifi(tables.roots())->vpnActive(), active);
}

void TestNetworkManagerWifi::interfaceSetup_data()
{
    QTest::addColumn<QString>("interfaceName");
    QTest::addColumn<bool>("wireless");
    QTest::addColumn<AddressAssignment>("assignment");

    QTest::newRow("DHCP") << u"eth0"_qs << false << AddressAssignment::dhcp;
    QTest::newRow("set by hand") << u"eth1"_qs << false << AddressAssignment::manual;
    QTest::newRow("neither") << u"eth2"_qs << false << AddressAssignment::unknown;
    // The service handles this device, yet how it got its address stays unknown: being wireless
    // and having an assignment are separate answers.
    QTest::newRow("Wi-Fi device") << u"wlan0"_qs << true << AddressAssignment::unknown;
    QTest::newRow("unmanaged radio") << u"wlx0"_qs << true << AddressAssignment::unknown;
    QTest::newRow("unknown to the service") << u"eth9"_qs << false << AddressAssignment::unknown;
}

void TestNetworkManagerWifi::interfaceSetup()
{
    QFETCH(QString, interfaceName);
    QFETCH(bool, wireless);
    QFETCH(AddressAssignment, assignment);
    // Both scenes are needed, as the rows ask about wired and wireless devices alike.
    NetworkManagerStandIn service({u"wifi"_qs, u"wired"_qs});
    QVERIFY(service.isReady());
    KernelTables tables("", defaultViaWlan);
    const InterfaceSetup setup = makeNetworkManagerWifi(tables.roots())->interfaceSetup(interfaceName);
    QCOMPARE(setup.wireless, wireless);
    QCOMPARE(setup.assignment, assignment);
}

VENDRAKE_TEST_MAIN_CORE(TestNetworkManagerWifi)
#include "tst_networkmanagerwifi.moc"
