// What the Wi-Fi layer makes of the service's and the kernel's raw figures: channels and bands of
// frequencies, security labels of access-point flags, names that are not plain text, and the
// kernel's wireless and routing tables.
#include "TestMain.h"

#include "platform/LocalNetwork.h"
#include "platform/WifiInterface.h"

#include <QtTest>

// Test data cells are stored by meta-type, so the level and noise columns of wirelessTable_data()
// need this type declared to Qt. The macro has to stand at global scope, ahead of its first use.
Q_DECLARE_METATYPE(std::optional<int>)

class TestWifiInterface : public QObject {
    Q_OBJECT

private slots:
    void channelForFrequency_data();
    void channelForFrequency();
    void securityFromFlags_data();
    void securityFromFlags();
    void ssidText_data();
    void ssidText();
    void strengthRoundTripsThroughPercent();
    void wirelessTable_data();
    void wirelessTable();
    void routeTable();
};

void TestWifiInterface::channelForFrequency_data()
{
    QTest::addColumn<int>("megahertz");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("band"); // WifiBand; -1: none

    // The ordinary 2.4 GHz rows lie on a 5 MHz grid: 2407 + 5 * 1 = 2412 and 2407 + 5 * 13 = 2472.
    QTest::newRow("2.4 GHz channel 1") << 2412 << 1 << int(WifiBand::ghz2_4);
    QTest::newRow("2.4 GHz channel 13") << 2472 << 13 << int(WifiBand::ghz2_4);
    // Channel 14 is off that grid, 12 MHz above channel 13: (2484 - 2407) / 5 gives 15.4, so it
    // needs a case of its own.
    QTest::newRow("2.4 GHz channel 14") << 2484 << 14 << int(WifiBand::ghz2_4);
    QTest::newRow("5 GHz channel 36") << 5180 << 36 << int(WifiBand::ghz5);
    QTest::newRow("5 GHz channel 165") << 5825 << 165 << int(WifiBand::ghz5);
    // Counted from 4000 here, not from 5000 as for channel 36: 4000 + 5 * 184 = 4920. The band is
    // still the 5 GHz one.
    QTest::newRow("4.9 GHz Japan") << 4920 << 184 << int(WifiBand::ghz5);
    QTest::newRow("6 GHz channel 1") << 5955 << 1 << int(WifiBand::ghz6);
    // Channel 2 lies below channel 1. The grid of the other 6 GHz rows, 5950 + 5 * n, would put it
    // at 5960, so 5935 has to be matched by itself.
    QTest::newRow("6 GHz channel 2") << 5935 << 2 << int(WifiBand::ghz6);
    QTest::newRow("6 GHz channel 233") << 7115 << 233 << int(WifiBand::ghz6);
    // A band of -1 makes the test expect an empty result. The channel 0 beside it is then not
    // compared.
    QTest::newRow("unreported") << 0 << 0 << -1;
    QTest::newRow("60 GHz") << 58320 << 0 << -1;
}

void TestWifiInterface::channelForFrequency()
{
    QFETCH(int, megahertz);
    QFETCH(int, channel);
    QFETCH(int, band);
    // The leading :: is needed: inside this class the bare name finds the test slot, which takes
    // no argument.
    const auto found = ::channelForFrequency(megahertz);
    QCOMPARE(found.has_value(), band >= 0);
    if (found) {
        QCOMPARE(found->number, channel);
        QCOMPARE(int(found->band), band);
    }
}

void TestWifiInterface::securityFromFlags_data()
{
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<unsigned>("wpa");
    QTest::addColumn<unsigned>("rsn");
    QTest::addColumn<WifiSecurity>("security");

    // The cipher values set two bits each and share none with one another or with the key
    // management bits, so each combination stays distinct: psk | ccmp is 0x188, psk | sae | ccmp
    // is 0x588.
    const unsigned privacy = 0x1, ccmp = 0x88, tkip = 0x44, psk = 0x100, eap = 0x200, sae = 0x400, owe = 0x800, oweTm = 0x1000,
                   suiteB = 0x2000;
    QTest::newRow("open") << 0u << 0u << 0u << WifiSecurity::open;
    QTest::newRow("WEP") << privacy << 0u << 0u << WifiSecurity::wep;
    QTest::newRow("WPA personal") << privacy << (psk | tkip) << 0u << WifiSecurity::wpa;
    QTest::newRow("WPA enterprise") << privacy << (eap | tkip) << 0u << WifiSecurity::wpa;
    QTest::newRow("WPA2 personal") << privacy << 0u << (psk | ccmp) << WifiSecurity::wpa2;
    QTest::newRow("WPA2 enterprise") << privacy << 0u << (eap | ccmp) << WifiSecurity::wpa2;
    // With both protocols on offer the stronger one names the network, so a non-zero wpa value
    // must not settle the label before rsn is looked at.
    QTest::newRow("WPA/WPA2 mixed") << privacy << (psk | tkip) << (psk | ccmp) << WifiSecurity::wpa2;
    QTest::newRow("WPA3 personal") << privacy << 0u << (sae | ccmp) << WifiSecurity::wpa3;
    // The same rule within rsn: sae decides although psk is set beside it.
    QTest::newRow("WPA2/WPA3 transition") << privacy << 0u << (psk | sae | ccmp) << WifiSecurity::wpa3;
    QTest::newRow("WPA3 enterprise 192") << privacy << 0u << suiteB << WifiSecurity::wpa3;
    QTest::newRow("OWE") << privacy << 0u << (owe | ccmp) << WifiSecurity::owe;
    // The privacy bit is clear here, yet the label is not open. The rsn value has to be examined
    // before flags alone is taken to mean an open network.
    QTest::newRow("OWE transition") << 0u << 0u << oweTm << WifiSecurity::owe;
    // A non-zero rsn value without any key management bit is neither WEP, despite the privacy bit,
    // nor WPA2, despite the cipher.
    QTest::newRow("ciphers without key management") << privacy << 0u << ccmp << WifiSecurity::unknown;
}

void TestWifiInterface::securityFromFlags()
{
    QFETCH(unsigned, flags);
    QFETCH(unsigned, wpa);
    QFETCH(unsigned, rsn);
    QFETCH(WifiSecurity, security);
    // The three figures are all unsigned, so swapping two of them would still compile. The order
    // is flags, wpa, rsn.
    QCOMPARE(::securityFromFlags(flags, wpa, rsn), security);
}

void TestWifiInterface::ssidText_data()
{
    QTest::addColumn<QByteArray>("ssid");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hidden");

    QTest::newRow("plain") << QByteArray("HomeNet") << u"HomeNet"_qs << false;
    QTest::newRow("UTF-8") << QByteArray("Caf\xc3\xa9 \xe2\x98\x95") << u"Café ☕"_qs << false;
    // 0xE9 opens a three-byte UTF-8 sequence that never follows, so it becomes one replacement
    // character.
    QTest::newRow("Latin-1 byte") << QByteArray("Caf\xe9") << u"Caf\ufffd"_qs << false;
    QTest::newRow("markup stays text") << QByteArray("<b>Free</b>") << u"<b>Free</b>"_qs << false;
    QTest::newRow("line break") << QByteArray("two\nlines") << u"two\ufffdlines"_qs << false;
    // The explicit length keeps the NUL and what follows it. Without it the array would end after
    // "a".
    QTest::newRow("NUL inside") << QByteArray("a\0b", 3) << u"a\ufffdb"_qs << false;
    // The literal is split because a hex escape takes in every hex digit that follows, and the e
    // of "evil" is one. The override character is dropped, not replaced as a line break is.
    QTest::newRow("right-to-left override") << QByteArray("\xe2\x80\xae" "evil") << u"evil"_qs << false;
    QTest::newRow("empty") << QByteArray() << QString() << true;
    QTest::newRow("NULs only") << QByteArray(4, '\0') << QString() << true;
}

void TestWifiInterface::ssidText()
{
    QFETCH(QByteArray, ssid);
    QFETCH(QString, text);
    QFETCH(bool, hidden);
    QCOMPARE(::ssidText(ssid), text);
    QCOMPARE(ssidIsHidden(ssid), hidden);
}

void TestWifiInterface::strengthRoundTripsThroughPercent()
{
    QCOMPARE(rssiFromStrength(100), -40);
    QCOMPARE(rssiFromStrength(0), -100);
    // The points lie on a straight line from -100 to -40, 0.6 for each percent: -100 + 50 * 0.6 =
    // -70.
    QCOMPARE(rssiFromStrength(50), -70);
    // Strengths above 100 are held at the top of the range. Carried on, the line would give +50.
    QCOMPARE(rssiFromStrength(250), -40);
}

void TestWifiInterface::wirelessTable_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("interfaceName");
    QTest::addColumn<bool>("found");
    QTest::addColumn<std::optional<int>>("level");
    QTest::addColumn<std::optional<int>>("noise");

    const QByteArray header = "Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\n"
                              " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n";
    // The figures end in a dot, which must not stop them from being read. The one before the
    // level, 54., is the link quality and is not part of the result.
    QTest::newRow("level and noise") << header + " wlan0: 0000   54.  -56.  -92.       0      0      0      0      0        0\n"
                                     << u"wlan0"_qs << true << std::optional(-56) << std::optional(-92);
    // A noise of -256 stands for no figure. The level of the same row is still reported.
    QTest::newRow("driver without noise") << header + " wlan0: 0000   70.  -40.  -256        0      0      0      0      0        0\n"
                                          << u"wlan0"_qs << true << std::optional(-40) << std::optional<int>();
    QTest::newRow("second interface") << header + " wlan0: 0000   70.  -40.  -256  0 0 0 0 0 0\n wlp3s0: 0000   40.  -71.  -95.  0 0 0 0 0 0\n"
                                      << u"wlp3s0"_qs << true << std::optional(-71) << std::optional(-95);
    // "wlan01" begins with the name asked for, so the whole name up to the colon has to be
    // compared.
    QTest::newRow("prefix is not a match") << header + " wlan01: 0000   70.  -40.  -90.  0 0 0 0 0 0\n" << u"wlan0"_qs << false
                                           << std::optional<int>() << std::optional<int>();
    QTest::newRow("header only") << header << u"wlan0"_qs << false << std::optional<int>() << std::optional<int>();
    // A row that ends before the level gives no reading at all, unlike the rows below, where a
    // reading is found but its figures are empty.
    QTest::newRow("cut short") << header + " wlan0: 0000 70." << u"wlan0"_qs << false << std::optional<int>() << std::optional<int>();
    // Not numbers a radio reports: read as no figure, never converted.
    QTest::newRow("nan level") << header + " wlan0: 0000   70.  nan.  -92.  0 0 0 0 0 0\n" << u"wlan0"_qs << true
                               << std::optional<int>() << std::optional(-92);
    QTest::newRow("infinities") << header + " wlan0: 0000   70.  -inf  inf.  0 0 0 0 0 0\n" << u"wlan0"_qs << true
                                << std::optional<int>() << std::optional<int>();
    // -1e300 is a valid double and the other value exceeds even 64 bits. Converting such a double
    // to int is undefined behaviour, so the range has to be checked first.
    QTest::newRow("huge numbers") << header + " wlan0: 0000   70.  -1e300  -99999999999999999999.  0 0 0 0 0 0\n" << u"wlan0"_qs
                                  << true << std::optional<int>() << std::optional<int>();
}

void TestWifiInterface::wirelessTable()
{
    QFETCH(QByteArray, table);
    QFETCH(QString, interfaceName);
    QFETCH(bool, found);
    QFETCH(std::optional<int>, level);
    QFETCH(std::optional<int>, noise);
    const auto reading = parseWirelessTable(table, interfaceName);
    QCOMPARE(reading.has_value(), found);
    if (reading) {
        QCOMPARE(reading->level, level);
        QCOMPARE(reading->noise, noise);
    }
}

void TestWifiInterface::routeTable()
{
    // Addresses are hexadecimal with the lowest byte first: 0101A8C0 holds the bytes C0 A8 01 01
    // from the right, which is 192.168.1.1.
    const QList<IPv4Route> routes = parseRouteTable("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                                                    "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                                                    "wlan0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"
                                                    "tun0\t00000000\t00000000\t0001\t0\t0\t50\t00000000\t0\t0\t0\n"
                                                    "broken line\n");
    // The heading and the broken line are left out. The routes keep the order of the table: tun0
    // stays last although its metric, 50, is the lowest.
    QCOMPARE(routes.size(), 3);
    QCOMPARE(routes[0].interfaceName, u"wlan0"_qs);
    QCOMPARE(routes[0].gateway, (192u << 24) | (168u << 16) | (1u << 8) | 1u);
    QVERIFY(routes[0].isDefault());
    QCOMPARE(routes[0].metric, 600);
    QVERIFY(!routes[1].isDefault());
    QCOMPARE(routes[1].mask, 0xFFFFFF00u);
    // A route without a gateway can still be a default route, as through a tunnel.
    QVERIFY(routes[2].isDefault());
    QCOMPARE(routes[2].gateway, 0u);
}

VENDRAKE_TEST_MAIN_CORE(TestWifiInterface)
#include "tst_wifiinterface.moc"
