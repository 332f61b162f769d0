// The wireless tools' models. The scanner and the security analyser read NetworkManager's
// stand-in on a private system bus; the rating tables are checked on the analysis itself; the
// signal monitor's timer runs on a clock moved by hand over a radio the test scripts.
#include "ManualTimeSource.h"
#include "NetworkManagerStandIn.h"
#include "TestMain.h"

#include "tools/wireless/model/RouterInfoViewModel.h"
#include "tools/wireless/model/SignalStrengthViewModel.h"
#include "tools/wireless/model/WiFiScanningViewModel.h"
#include "tools/wireless/model/WiFiSecurityViewModel.h"

#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <atomic>

namespace {

// A radio whose joined network the test sets; it counts the readings and can hold one back
// until the test lets it go.
class ScriptedWifi final : public WifiInterface {
public:
    // Finds nothing, at once: the tests that use this radio are about the joined network.
    std::variant<QList<WifiNetwork>, WifiError> scanForNetworks(std::stop_token) override { return QList<WifiNetwork>{}; }
    std::variant<WifiLink, WifiError> currentLink() override
    {
        // Counted before the hold, so a test can wait for the count to rise and know that a
        // reading is under way while it is still blocked.
        ++readings;
        if (holdReadings)
            gate.acquire();
        // Taken after the gate, so setLink() isn't blocked by a reading that is being held. A held
        // reading returns the link as it stands when it is let go.
        const QMutexLocker lock(&mutex);
        return link;
    }
    bool vpnActive() override { return false; }
    InterfaceSetup interfaceSetup(const QString&) override { return {}; }

    // Unlike a plain field this can be changed while the monitor is running, since reader and
    // writer share the lock.
    void setLink(std::variant<WifiLink, WifiError> next)
    {
        const QMutexLocker lock(&mutex);
        link = std::move(next);
    }

    // Atomic, as holdReadings is, because the test reads and sets them while a reading runs on
    // another thread.
    std::atomic<int> readings = 0;
    std::atomic<bool> holdReadings = false;
    // Starts empty, so a held reading blocks until the test releases once for it. Each held
    // reading needs its own release, or its thread never ends.
    QSemaphore gate;

private:
    QMutex mutex;
    std::variant<WifiLink, WifiError> link = WifiError{WifiError::Kind::noInterface, {}};
};

// The defaults describe a good 5 GHz link with every figure present, so that all six metrics can
// be built. Passing no noise or no channel takes away what depends on them.
WifiLink joined(int rssi, std::optional<int> noise = -95, double rate = 866, std::optional<WifiChannel> channel = WifiChannel{36, WifiBand::ghz5})
{
    WifiLink link;
    link.network.ssid = "HomeNet";
    link.network.rssi = rssi;
    link.network.security = WifiSecurity::wpa3;
    link.network.channel = channel;
    link.interfaceName = u"wlan0"_qs;
    link.noise = noise;
    link.transmitRate = rate;
    return link;
}

// Finds a row by whichever string field the caller names, so the same search serves network names,
// access point addresses and check names. It returns the first match or null. The pointer leads
// into the list passed in, which has to stay alive and unchanged while it is used.
template <class Row>
const Row* rowNamed(const QList<Row>& rows, const QString& name, QString Row::*field)
{
    for (const Row& row : rows)
        if (row.*field == name)
            return &row;
    return nullptr;
}

} // namespace

// Test data columns are stored by metatype, so the types used as columns are declared here, before
// the class and outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<WifiChannel>)
Q_DECLARE_METATYPE(ToolColour)
Q_DECLARE_METATYPE(WifiSecurity)

class TestWirelessModels : public QObject {
    Q_OBJECT

private slots:
    void scannerListsStrongestFirstAsPlainText();
    void rescanEmptiesAndGivesNewIds();
    void scannerShowsNamesAsTheyRead_data();
    void scannerShowsNamesAsTheyRead();
    void scannerNotFound_data();
    void scannerNotFound();
    void scannerReportsScanFailure();
    void scanEndsWithItsModel();

    void securityOfJoinedNetwork_data();
    void securityOfJoinedNetwork();
    void failedAnalysisKeepsEarlierScore();
    void securityRatings_data();
    void securityRatings();
    void securityLevels();

    void routerRows_data();
    void routerRows();

    void signalQualityAndPercentage_data();
    void signalQualityAndPercentage();
    void signalMetrics_data();
    void signalMetrics();
    void monitorReadsEveryTwoSeconds();
    void errorStopsTheTimerAndStartResumesOnce();
    void pauseDropsReadingInFlight();
    void monitorReadsJoinedNetworkFromService();
};

// ---- Wi-Fi network scanner ------------------------------------------------------------------

void TestWirelessModels::scannerListsStrongestFirstAsPlainText()
{
    NetworkManagerStandIn service({u"wifi"_qs});
    QVERIFY(service.isReady());
    StandInKernelTables tables;
    WiFiScanningViewModel model(tables.wifi());
    model.scanNetworks();
    // scanNetworks() returns with the scan still running, so the flag has to be set before it
    // does. The result arrives later, through the event loop that the next line keeps going.
    QVERIFY(model.isScanning());
    QTRY_VERIFY_WITH_TIMEOUT(!model.isScanning(), 15000);
    QCOMPARE(model.errorMessage(), QString());

    const QList<ScannedNetwork>& rows = model.networks();
    QCOMPARE(rows.size(), 14);
    // Equal levels may stand next to each other; only a stronger network after a weaker one is
    // wrong.
    for (qsizetype i = 1; i < rows.size(); ++i)
        QVERIFY(rows[i - 1].rssi >= rows[i].rssi);

    // ssid → security, channel, bssid
    const QList<std::tuple<QString, QString, QString, QString>> expected{
        {u"HomeNet"_qs, u"WPA3"_qs, u"36 (5GHz)"_qs, u"02:00:00:00:00:01"_qs},
        {u"CorpNet"_qs, u"WPA2"_qs, u"6 (2.4GHz)"_qs, u"02:00:00:00:00:02"_qs},
        {u"OldRouter"_qs, u"WPA"_qs, u"11 (2.4GHz)"_qs, u"02:00:00:00:00:04"_qs},
        {u"Legacy"_qs, u"WEP"_qs, u"3 (2.4GHz)"_qs, u"02:00:00:00:00:05"_qs},
        {u"CafeGuest"_qs, u"Open"_qs, u"149 (5GHz)"_qs, u"02:00:00:00:00:06"_qs},
        {u"Airport"_qs, u"OWE"_qs, u"33 (6GHz)"_qs, u"02:00:00:00:00:07"_qs},
        {u"Lab192"_qs, u"WPA3"_qs, u"1 (6GHz)"_qs, u"02:00:00:00:00:08"_qs},
        {u"Mystery"_qs, u"Unknown"_qs, u"2 (2.4GHz)"_qs, u"02:00:00:00:00:09"_qs},
        {u"<b>Free</b> & <i>Co</i>"_qs, u"Open"_qs, u"9 (2.4GHz)"_qs, u"02:00:00:00:00:0c"_qs},
        {u"Caf\ufffd\ufffd"_qs, u"WPA2"_qs, u"10 (2.4GHz)"_qs, u"Unknown"_qs},
    };
    // Rows are looked up by name, so this table says nothing about order. Its last entry has bytes
    // that aren't valid UTF-8, shown as one replacement character each, and an address that wasn't
    // reported.
    for (const auto& [ssid, security, channel, bssid] : expected) {
        const ScannedNetwork* row = rowNamed(rows, ssid, &ScannedNetwork::ssid);
        QVERIFY2(row, qPrintable(ssid));
        QCOMPARE(row->security, security);
        QCOMPARE(row->channel, channel);
        QCOMPARE(row->bssid, bssid);
    }
    // Networks that send no name share one label but stay separate rows. They are counted because
    // a search by name would find only the first.
    const auto hidden = std::count_if(rows.cbegin(), rows.cend(), [](const ScannedNetwork& row) { return row.ssid == u"Hidden Network"_qs; });
    QCOMPARE(hidden, 2);
    QCOMPARE(rows.first().ssid, u"LateComer"_qs);
}

void TestWirelessModels::rescanEmptiesAndGivesNewIds()
{
    NetworkManagerStandIn service({u"wifi"_qs});
    QVERIFY(service.isReady());
    WiFiScanningViewModel model(makeNetworkManagerWifi());
    model.scanNetworks();
    QTRY_VERIFY_WITH_TIMEOUT(!model.isScanning(), 15000);
    // A copy, since the next scan empties the model's own list.
    const QList<ScannedNetwork> first = model.networks();
    QVERIFY(!first.isEmpty());

    model.scanNetworks();
    // Both checks come straight after the call: the old rows go when a scan starts, not when its
    // results arrive.
    QVERIFY(model.isScanning());
    QVERIFY(model.networks().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!model.isScanning(), 15000);
    QCOMPARE(model.networks().size(), first.size());
    // The same access points, each with an id of this scan alone.
    QSet<QString> ids;
    for (const ScannedNetwork& row : first)
        ids.insert(row.id);
    QCOMPARE(ids.size(), first.size());
    for (const ScannedNetwork& row : model.networks()) {
        QCOMPARE(row.id.size(), 36);
        // The set grows with each row, so an id is compared with the first scan's and also with
        // those already seen in this one.
        QVERIFY2(!ids.contains(row.id), qPrintable(row.ssid));
        // The address ties a row to the first scan. A row whose address is "Unknown" has nothing
        // to match by and is let through.
        QVERIFY(row.bssid == u"Unknown"_qs || rowNamed(first, row.bssid, &ScannedNetwork::bssid));
        ids.insert(row.id);
    }
    // With 14 networks a scan this comes to 28 different ids.
    QCOMPARE(ids.size(), 2 * first.size());
    // The list model that QML reads has to agree with the plain list, so one row is read back
    // through its roles.
    GadgetListModel& rows = *model.networksModel();
    QCOMPARE(rows.data(rows.index(0), rows.roleOf("ssid")).toString(), model.networks().first().ssid);
    QCOMPARE(rows.data(rows.index(0), rows.roleOf("id")).toString(), model.networks().first().id);
}

void TestWirelessModels::scannerShowsNamesAsTheyRead_data()
{
    // The raw bytes as broadcast, next to the text the list has to show. Characters that are
    // invisible or turn the reading direction are dropped, so that a name can't look like another
    // one.
    QTest::addColumn<QByteArray>("ssid");
    QTest::addColumn<QString>("shown");
    // Broadcast as UTF-8, as names of other scripts and emoji are.
    QTest::newRow("right-to-left override") << QStringLiteral("\u202eevil\u202c FreeWiFi").toUtf8() << u"evil FreeWiFi"_qs;
    // Covers the direction isolates and the two direction marks, which have no visible shape of
    // their own.
    QTest::newRow("isolate and marks") << QStringLiteral("Home\u2067Net\u2069\u200f\u061c").toUtf8() << u"HomeNet"_qs;
    QTest::newRow("zero-width space") << QStringLiteral("NET\u200bGEAR\ufeff").toUtf8() << u"NETGEAR"_qs;
    // These characters lie beyond U+FFFF and take two UTF-16 units each, so they are caught only
    // if the name is read by whole code points.
    QTest::newRow("tag characters") << QStringLiteral("Cafe\U000E0041\U000E007F").toUtf8() << u"Cafe"_qs;
    // Control characters are replaced and not dropped, so the line break and the escape each leave
    // a visible mark. The "[2J" after the escape is ordinary text and stays.
    QTest::newRow("control characters") << QByteArray("two\nlines\x1b[2J") << u"two\ufffdlines\ufffd[2J"_qs;
    // The variation selector and the zero-width joiner are invisible too, but they are part of the
    // emoji. Without the joiner the pair would fall apart into two figures.
    QTest::newRow("emoji stay whole") << QStringLiteral("\u2764\ufe0f \U0001F468\u200D\U0001F469").toUtf8()
                                      << QStringLiteral("\u2764\ufe0f \U0001F468\u200D\U0001F469");
    // Nothing is left to show, and the name stays empty: it isn't given the label of a hidden
    // network.
    QTest::newRow("only an override") << QStringLiteral("\u202e").toUtf8() << QString();
}

void TestWirelessModels::scannerShowsNamesAsTheyRead()
{
    QFETCH(QByteArray, ssid);
    QFETCH(QString, shown);
    // The name travels in hexadecimal, so that line breaks, escapes and other bytes survive inside
    // the scene string. It adds one access point to the 14 of the plain scene.
    NetworkManagerStandIn service({u"wifi"_qs, u"ssid="_qs + QString::fromLatin1(ssid.toHex())});
    QVERIFY(service.isReady());
    WiFiScanningViewModel model(makeNetworkManagerWifi());
    model.scanNetworks();
    QTRY_VERIFY_WITH_TIMEOUT(!model.isScanning(), 15000);
    // The network is still listed, under the name it reads as.
    QCOMPARE(model.networks().size(), 15);
    // Found by its address, because the name is the very thing under test.
    const ScannedNetwork* row = rowNamed(model.networks(), u"02:00:00:00:01:00"_qs, &ScannedNetwork::bssid);
    QVERIFY(row);
    QCOMPARE(row->ssid, shown);
    QCOMPARE(row->security, u"WPA2"_qs);
}

void TestWirelessModels::scannerNotFound_data()
{
    // An empty list stands for no service on the bus at all. The other row has a service whose
    // only device is wired.
    QTest::addColumn<QStringList>("scenes");
    QTest::newRow("no NetworkManager") << QStringList{};
    QTest::newRow("no Wi-Fi device") << QStringList{u"ethernet"_qs};
}

void TestWirelessModels::scannerNotFound()
{
    QFETCH(QStringList, scenes);
    // Stays empty when the row wants no service, and is built in place when it does. Declared
    // before the model, so the service is still there when the model goes.
    std::optional<NetworkManagerStandIn> service;
    if (!scenes.isEmpty()) {
        service.emplace(scenes);
        QVERIFY(service->isReady());
    }
    WiFiScanningViewModel model(makeNetworkManagerWifi());
    model.scanNetworks();
    QTRY_VERIFY_WITH_TIMEOUT(!model.isScanning(), 10000);
    QCOMPARE(model.errorMessage(), u"WiFi Interface not found"_qs);
    QVERIFY(model.networks().isEmpty());
}

void TestWirelessModels::scannerReportsScanFailure()
{
    NetworkManagerStandIn service({u"scanfails"_qs});
    QVERIFY(service.isReady());
    WiFiScanningViewModel model(makeNetworkManagerWifi());
    model.scanNetworks();
    QTRY_VERIFY_WITH_TIMEOUT(!model.isScanning(), 10000);
    // The text after the prefix is the reason the scan was refused, passed on so that the user
    // learns more than that it failed.
    QCOMPARE(model.errorMessage(), u"Scan failed: The radio is switched off"_qs);
    QVERIFY(model.networks().isEmpty());
}

void TestWirelessModels::scanEndsWithItsModel()
{
    // A radio that takes the request and never reports a finished scan.
    NetworkManagerStandIn service({u"silentscan"_qs});
    QVERIFY(service.isReady());
    {
        // The model lives in this inner block only, so leaving the block destroys it with its scan
        // still open.
        WiFiScanningViewModel model(makeNetworkManagerWifi());
        model.scanNetworks();
        // The request must have reached the radio before the model goes; otherwise there might be
        // no running scan to end.
        QTRY_COMPARE(service.wifiDeviceCalls(u"RequestScan"_qs), 1);
    }
    // The app's exit waits for the pool's threads: the scan has let its thread go well before the
    // 8 s it gives a radio that is still scanning.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(3000));
    // An ended scan must not carry on and fetch the access points for a model that no longer
    // exists.
    QCOMPARE(service.wifiDeviceCalls(u"GetAllAccessPoints"_qs), 0);
}

// ---- Wi-Fi security analyser ----------------------------------------------------------------

void TestWirelessModels::securityOfJoinedNetwork_data()
{
    // The two rows differ only in the VPN, which is worth 20 points: 70 becomes 90, and the level
    // moves from "Good" to "Excellent".
    QTest::addColumn<QStringList>("scenes");
    QTest::addColumn<QString>("vpnStatus");
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("level");

    QTest::newRow("no VPN") << QStringList{u"wifi"_qs} << u"⚠️ Inactive"_qs << 70 << u"Good"_qs;
    QTest::newRow("VPN") << QStringList{u"wifi"_qs, u"vpn"_qs} << u"✅ Active"_qs << 90 << u"Excellent"_qs;
}

void TestWirelessModels::securityOfJoinedNetwork()
{
    QFETCH(QStringList, scenes);
    QFETCH(QString, vpnStatus);
    QFETCH(int, score);
    QFETCH(QString, level);
    NetworkManagerStandIn service(scenes);
    QVERIFY(service.isReady());
    StandInKernelTables tables;
    WiFiSecurityViewModel model(tables.wifi());
    model.analyzeSecurity();
    QVERIFY(model.isAnalyzing());
    QTRY_VERIFY_WITH_TIMEOUT(!model.isAnalyzing(), 10000);
    QCOMPARE(model.errorMessage(), QString());

    QStringList statuses;
    // Name and status are joined into one string so that a single comparison covers the text, the
    // number and the order of the checks.
    for (const SecurityCheck& check : model.securityChecks())
        statuses << check.name + u": "_qs + check.status;
    QCOMPARE(statuses, (QStringList{u"Encryption: ✅ WPA3"_qs, u"Signal Strength: ✅ Excellent"_qs, u"Network Name: ✅ Custom"_qs,
                                    u"Frequency Band: ✅ 5GHz"_qs, u"VPN Protection: "_qs + vpnStatus, u"DNS Security: ⚠️ Standard"_qs}));
    QCOMPARE(model.overallSecurityScore(), score);
    QCOMPARE(model.securityLevel(), level);
}

void TestWirelessModels::failedAnalysisKeepsEarlierScore()
{
    StandInKernelTables tables;
    // Made before any service is on the bus and used with two of them in turn, so the radio has to
    // look for NetworkManager at each analysis and not once when it is made.
    WiFiSecurityViewModel model(tables.wifi());
    {
        // The block ends this service before the next one starts, so that the second can take its
        // place on the bus.
        NetworkManagerStandIn service({u"wifi"_qs, u"vpn"_qs});
        QVERIFY(service.isReady());
        model.analyzeSecurity();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isAnalyzing(), 10000);
        // The joined network's 70 points plus 20 for the VPN. A score this high makes it plain
        // below that the old value was kept.
        QCOMPARE(model.overallSecurityScore(), 90);
    }
    NetworkManagerStandIn service({u"disconnected"_qs});
    QVERIFY(service.isReady());
    model.analyzeSecurity();
    // The old rows go as soon as an analysis starts, as in the scanner.
    QVERIFY(model.securityChecks().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!model.isAnalyzing(), 10000);
    QCOMPARE(model.errorMessage(), u"Not connected to WiFi or Permission missing"_qs);
    QVERIFY(model.securityChecks().isEmpty());
    // Only the rows and the message change on a failure. The score and its level stay until
    // another analysis succeeds.
    QCOMPARE(model.overallSecurityScore(), 90);
    QCOMPARE(model.securityLevel(), u"Excellent"_qs);
}

void TestWirelessModels::securityRatings_data()
{
    // Each row changes one thing from a common starting point, except the last, which combines
    // several. The check column names the row whose status and colour are looked at; the score is
    // that of the whole analysis.
    QTest::addColumn<WifiSecurity>("security");
    QTest::addColumn<int>("rssi");
    QTest::addColumn<QByteArray>("ssid");
    QTest::addColumn<std::optional<WifiChannel>>("channel");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("status"); // empty: no such row
    QTest::addColumn<ToolColour>("colour");
    QTest::addColumn<int>("score");

    // Against WPA3, -40 dBm, a custom name, 5 GHz and no VPN: 70 points.
    const auto wpa3 = WifiSecurity::wpa3;
    const QByteArray home = "HomeNet";
    const std::optional<WifiChannel> ch36 = WifiChannel{36, WifiBand::ghz5};
    // Encryption moves the score most. Compared with WPA3, WPA2 costs 5 points, OWE 15, WPA and
    // WEP 20, and an open network 25.
    QTest::newRow("WPA2") << WifiSecurity::wpa2 << -40 << home << ch36 << u"Encryption"_qs << u"⚠️ WPA2"_qs << ToolColour::warningAmber << 65;
    QTest::newRow("WPA") << WifiSecurity::wpa << -40 << home << ch36 << u"Encryption"_qs << u"❌ WPA"_qs << ToolColour::dangerRed << 50;
    QTest::newRow("OWE") << WifiSecurity::owe << -40 << home << ch36 << u"Encryption"_qs << u"⚠️ OWE"_qs << ToolColour::warningAmber << 55;
    QTest::newRow("WEP") << WifiSecurity::wep << -40 << home << ch36 << u"Encryption"_qs << u"❌ WEP"_qs << ToolColour::dangerRed << 50;
    QTest::newRow("open") << WifiSecurity::open << -40 << home << ch36 << u"Encryption"_qs << u"❌ Open"_qs << ToolColour::dangerRed << 45;
    // Costs the same 25 points as an open network, but is shown in amber as "Unknown", since
    // nothing proves that the network is open.
    QTest::newRow("undetermined is not open") << WifiSecurity::unknown << -40 << home << ch36 << u"Encryption"_qs << u"⚠️ Unknown"_qs
                                              << ToolColour::warningAmber << 45;
    // This row and the three after it stand on either side of the two bounds. -50 still counts as
    // excellent, -51 to -70 cost 5 points and -71 costs 10.
    QTest::newRow("-50 dBm") << wpa3 << -50 << home << ch36 << u"Signal Strength"_qs << u"✅ Excellent"_qs << ToolColour::successGreen << 70;
    QTest::newRow("-51 dBm") << wpa3 << -51 << home << ch36 << u"Signal Strength"_qs << u"⚠️ Fair"_qs << ToolColour::warningAmber << 65;
    QTest::newRow("-70 dBm") << wpa3 << -70 << home << ch36 << u"Signal Strength"_qs << u"⚠️ Fair"_qs << ToolColour::warningAmber << 65;
    QTest::newRow("-71 dBm") << wpa3 << -71 << home << ch36 << u"Signal Strength"_qs << u"❌ Weak"_qs << ToolColour::dangerRed << 60;
    // An empty name counts as hidden and loses nothing, the same as a custom one.
    QTest::newRow("hidden name") << wpa3 << -40 << QByteArray() << ch36 << u"Network Name"_qs << u"✅ Hidden"_qs << ToolColour::successGreen << 70;
    QTest::newRow("maker's name") << wpa3 << -40 << QByteArray("NETGEAR_5G") << ch36 << u"Network Name"_qs << u"⚠️ Default"_qs
                                  << ToolColour::warningAmber << 60;
    // The match is made anywhere in the name, so a name the owner chose can be rated as a default
    // one. It costs 10 points like a real maker's name.
    QTest::newRow("att inside a word") << wpa3 << -40 << QByteArray("Matt's Wi-Fi") << ch36 << u"Network Name"_qs << u"⚠️ Default"_qs
                                       << ToolColour::warningAmber << 60;
    QTest::newRow("6 GHz rates like 5 GHz") << wpa3 << -40 << home << std::optional(WifiChannel{37, WifiBand::ghz6}) << u"Frequency Band"_qs
                                            << u"✅ 6GHz"_qs << ToolColour::successGreen << 70;
    QTest::newRow("2.4 GHz") << wpa3 << -40 << home << std::optional(WifiChannel{6, WifiBand::ghz2_4}) << u"Frequency Band"_qs
                             << u"⚠️ 2.4GHz"_qs << ToolColour::warningAmber << 65;
    // Without a channel the band can't be rated. Its row is left out and its 10 points are lost,
    // against 5 for 2.4 GHz. The colour given here isn't compared, as there is no row to compare
    // it with.
    QTest::newRow("no channel") << wpa3 << -40 << home << std::optional<WifiChannel>() << u"Frequency Band"_qs << QString()
                                << ToolColour::gray << 60;
    // The losses add up: 5 for WPA2, 5 for the signal, 10 for the name and 5 for the band take 70
    // down to 45. The DNS row is looked at because it stays the same whatever the link.
    QTest::newRow("WPA2, fair, default, 2.4 GHz") << WifiSecurity::wpa2 << -60 << QByteArray("Linksys")
                                                  << std::optional(WifiChannel{1, WifiBand::ghz2_4}) << u"DNS Security"_qs
                                                  << u"⚠️ Standard"_qs << ToolColour::warningAmber << 45;
}

void TestWirelessModels::securityRatings()
{
    QFETCH(WifiSecurity, security);
    QFETCH(int, rssi);
    QFETCH(QByteArray, ssid);
    QFETCH(std::optional<WifiChannel>, channel);
    QFETCH(QString, check);
    QFETCH(QString, status);
    QFETCH(ToolColour, colour);
    QFETCH(int, score);
    // Noise and rate play no part in this table, so they are left out.
    WifiLink link = joined(rssi, std::nullopt, 0, channel);
    link.network.security = security;
    link.network.ssid = ssid;
    // Called directly on a link, with no service and no thread, so each rating can be checked by
    // itself. The second argument says that no VPN is active.
    const auto analysis = WiFiSecurityViewModel::analyse(link, false);
    QCOMPARE(analysis.score, score);
    // The count catches a check that is missing or added, which looking up a single row by name
    // would not.
    QCOMPARE(analysis.checks.size(), channel ? 6 : 5);
    const SecurityCheck* row = rowNamed(analysis.checks, check, &SecurityCheck::name);
    // A missing row is compared as an empty string, which is how the table writes that there
    // should be none.
    QCOMPARE(row ? row->status : QString(), status);
    if (row)
        QCOMPARE(row->color, colour);
}

void TestWirelessModels::securityLevels()
{
    // Each level is tested at its lowest score and one below it: "Excellent" starts at 85, "Good"
    // at 70 and "Fair" at 50.
    const QList<std::pair<int, QString>> levels{{90, u"Excellent"_qs}, {85, u"Excellent"_qs}, {84, u"Good"_qs}, {70, u"Good"_qs},
                                                {69, u"Fair"_qs},      {50, u"Fair"_qs},      {49, u"Poor"_qs}, {0, u"Poor"_qs}};
    for (const auto& [score, level] : levels)
        QCOMPARE(WiFiSecurityViewModel::securityLevelFor(score), level);
}

// ---- Router information ----------------------------------------------------------------------

void TestWirelessModels::routerRows_data()
{
    QTest::addColumn<std::optional<QString>>("address");
    QTest::addColumn<std::optional<QString>>("gateway");
    QTest::addColumn<bool>("wireless");
    // Carried as a plain int and turned back into the enum in the test, so the enum needs no
    // metatype of its own.
    QTest::addColumn<int>("assignment");
    QTest::addColumn<QStringList>("rows");

    // A column accepts only its declared type, so a missing value has to be an empty optional of
    // that type; std::nullopt would not do.
    const std::optional<QString> none;
    // The gateway ends in 254 so that it can't be mistaken for the estimate, which ends in 1.
    QTest::newRow("router known, DHCP, Wi-Fi") << std::optional(u"192.168.1.37"_qs) << std::optional(u"192.168.1.254"_qs) << true
                                               << int(AddressAssignment::dhcp)
                                               << QStringList{u"Device IP=192.168.1.37"_qs, u"Subnet Mask=255.255.255.0"_qs,
                                                              u"Gateway (Router)=192.168.1.254"_qs, u"Interface=eth0 (WiFi)"_qs,
                                                              u"Assignment=DHCP (Dynamic)"_qs};
    QTest::newRow("estimated gateway, static, wired") << std::optional(u"10.0.0.23"_qs) << none << false << int(AddressAssignment::manual)
                                                      << QStringList{u"Device IP=10.0.0.23"_qs, u"Subnet Mask=255.255.255.0"_qs,
                                                                     u"Gateway (Estimated)=10.0.0.1"_qs, u"Interface=eth0"_qs,
                                                                     u"Assignment=Static (Manual)"_qs};
    // Without an address a single status row replaces address, mask and gateway, while interface
    // and assignment stay and read "Unknown".
    QTest::newRow("not connected") << none << none << false << int(AddressAssignment::unknown)
                                   << QStringList{u"Status=Not Connected"_qs, u"Interface=Unknown"_qs, u"Assignment=Unknown"_qs};
}

void TestWirelessModels::routerRows()
{
    QFETCH(std::optional<QString>, address);
    QFETCH(std::optional<QString>, gateway);
    QFETCH(bool, wireless);
    QFETCH(int, assignment);
    QFETCH(QStringList, rows);
    LocalNetworkInfo info;
    info.address = address;
    info.gateway = gateway;
    // Mask and interface name are filled in only with an address, so the row for no connection
    // leaves them unset.
    if (address) {
        info.mask = u"255.255.255.0"_qs;
        info.interfaceName = u"eth0"_qs;
    }
    QStringList built;
    // The rows are built from given facts and not from the machine's interfaces, so the exact text
    // and order can be compared.
    for (const RouterInfoItem& row : RouterInfoViewModel::buildRows(info, {wireless, AddressAssignment(assignment)}))
        built << row.label + u"="_qs + row.value;
    QCOMPARE(built, rows);
}

// ---- Signal-strength monitor -------------------------------------------------------------------

void TestWirelessModels::signalQualityAndPercentage_data()
{
    // The percentage is 2 * (rssi + 100), kept within 0 and 100: -61 gives 78, -30 would give 140
    // and -120 would give -40. Quality and colour are rated by separate steps, so "Good" and
    // "Fair" can share amber.
    QTest::addColumn<int>("rssi");
    QTest::addColumn<int>("percentage");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<ToolColour>("colour");

    QTest::newRow("-30") << -30 << 100 << u"Excellent"_qs << ToolColour::successGreen;
    QTest::newRow("-50") << -50 << 100 << u"Excellent"_qs << ToolColour::successGreen;
    QTest::newRow("-51") << -51 << 98 << u"Very Good"_qs << ToolColour::successGreen;
    QTest::newRow("-61") << -61 << 78 << u"Good"_qs << ToolColour::warningAmber;
    QTest::newRow("-66") << -66 << 68 << u"Good"_qs << ToolColour::warningAmber;
    QTest::newRow("-68") << -68 << 64 << u"Fair"_qs << ToolColour::warningAmber;
    QTest::newRow("-71") << -71 << 58 << u"Weak"_qs << ToolColour::dangerRed;
    QTest::newRow("-81") << -81 << 38 << u"Very Weak"_qs << ToolColour::dangerRed;
    QTest::newRow("-99") << -99 << 2 << u"Very Weak"_qs << ToolColour::dangerRed;
    QTest::newRow("-100") << -100 << 0 << u"Very Weak"_qs << ToolColour::dangerRed;
    QTest::newRow("-120") << -120 << 0 << u"Very Weak"_qs << ToolColour::dangerRed;
}

void TestWirelessModels::signalQualityAndPercentage()
{
    QFETCH(int, rssi);
    QFETCH(int, percentage);
    QFETCH(QString, quality);
    QFETCH(ToolColour, colour);
    QCOMPARE(SignalStrengthViewModel::percentageFor(rssi), percentage);
    // Text and colour are compared as one value, so a right word in a wrong colour fails as well.
    QCOMPARE(SignalStrengthViewModel::signalQualityFor(rssi), (SignalStrengthViewModel::Quality{quality, colour}));
}

void TestWirelessModels::signalMetrics_data()
{
    // A row lists every metric in order as text, which fixes the number of metrics as well as
    // their wording and colours.
    QTest::addColumn<int>("rssi");
    QTest::addColumn<std::optional<int>>("noise");
    QTest::addColumn<double>("rate");
    QTest::addColumn<std::optional<WifiChannel>>("channel");
    QTest::addColumn<QStringList>("rows"); // label=value status colour

    const std::optional<WifiChannel> ch36 = WifiChannel{36, WifiBand::ghz5};
    // The signal-to-noise ratio is the signal minus the noise: -45 - (-90) = 45 dB. A noise of
    // exactly -90 is already "Moderate"; the last row shows -91 as "Low".
    QTest::newRow("strong, quiet, fast") << -45 << std::optional(-90) << 866.0 << ch36
                                         << QStringList{u"RSSI=-45 dBm Excellent successGreen"_qs, u"Signal=100% Excellent successGreen"_qs,
                                                        u"Noise=-90 dBm Moderate warningAmber"_qs, u"SNR=45 dB Excellent successGreen"_qs,
                                                        u"Tx Rate=866.0 Mbps Excellent successGreen"_qs, u"Channel=36 (5GHz) 5GHz successGreen"_qs};
    // A rate of exactly 500 is still "Good", so "Excellent" begins above it. The ratio here is -70
    // - (-95) = 25 dB.
    QTest::newRow("boundaries, 6 GHz") << -70 << std::optional(-95) << 500.0 << std::optional(WifiChannel{37, WifiBand::ghz6})
                                       << QStringList{u"RSSI=-70 dBm Fair warningAmber"_qs, u"Signal=60% Fair warningAmber"_qs,
                                                      u"Noise=-95 dBm Low successGreen"_qs, u"SNR=25 dB Fair dangerRed"_qs,
                                                      u"Tx Rate=500.0 Mbps Good warningAmber"_qs, u"Channel=37 (6GHz) 6GHz successGreen"_qs};
    // The status of the channel is its band, and 2.4 GHz is set apart by blue and not by a warning
    // colour. The ratio is -60 - (-75) = 15 dB.
    QTest::newRow("loud, slow, 2.4 GHz") << -60 << std::optional(-75) << 144.5 << std::optional(WifiChannel{6, WifiBand::ghz2_4})
                                         << QStringList{u"RSSI=-60 dBm Very Good successGreen"_qs, u"Signal=80% Very Good successGreen"_qs,
                                                        u"Noise=-75 dBm High dangerRed"_qs, u"SNR=15 dB Poor dangerRed"_qs,
                                                        u"Tx Rate=144.5 Mbps Fair dangerRed"_qs, u"Channel=6 (2.4GHz) 2.4GHz accentBlue"_qs};
    // The two missing values are handled differently. Without noise, its row and the ratio that
    // depends on it stay and read "Unknown"; without a channel that row is left out, which makes
    // five rows. A rate of exactly 100 is "Poor".
    QTest::newRow("no noise figure, no channel") << -66 << std::optional<int>() << 100.0 << std::optional<WifiChannel>()
                                                 << QStringList{u"RSSI=-66 dBm Good warningAmber"_qs, u"Signal=68% Good warningAmber"_qs,
                                                                u"Noise=Unknown Unknown gray"_qs, u"SNR=Unknown Unknown gray"_qs,
                                                                u"Tx Rate=100.0 Mbps Poor dangerRed"_qs};
    // Exactly 200 is still "Fair", so "Good" begins above it, as the other rate steps do with
    // their bounds.
    QTest::newRow("rate 200") << -50 << std::optional(-91) << 200.0 << ch36
                              << QStringList{u"RSSI=-50 dBm Excellent successGreen"_qs, u"Signal=100% Excellent successGreen"_qs,
                                             u"Noise=-91 dBm Low successGreen"_qs, u"SNR=41 dB Excellent successGreen"_qs,
                                             u"Tx Rate=200.0 Mbps Fair dangerRed"_qs, u"Channel=36 (5GHz) 5GHz successGreen"_qs};
}

void TestWirelessModels::signalMetrics()
{
    QFETCH(int, rssi);
    QFETCH(std::optional<int>, noise);
    QFETCH(double, rate);
    QFETCH(std::optional<WifiChannel>, channel);
    QFETCH(QStringList, rows);
    QStringList built;
    // All four parts go into one arg() call, which fills the places in a single pass. A percent
    // sign inside a value, as in "100%", is then never taken for a place marker.
    for (const SignalMetric& metric : SignalStrengthViewModel::metricsFor(joined(rssi, noise, rate, channel)))
        built << QStringLiteral("%1=%2 %3 %4").arg(metric.label, metric.value, metric.status, colourName(metric.color));
    QCOMPARE(built, rows);
}

void TestWirelessModels::monitorReadsEveryTwoSeconds()
{
    ManualTimeSource clock;
    auto wifi = std::make_shared<ScriptedWifi>();
    wifi->setLink(joined(-61));
    SignalStrengthViewModel model(wifi, clock);
    // Before a first reading there is no rating, so the model answers with a neutral word and
    // colour and doesn't rate its starting level.
    QCOMPARE(model.signalQuality(), u"Unknown"_qs);
    QCOMPARE(model.signalColor(), ToolColour::gray);

    model.startMonitoring();
    QVERIFY(model.isMonitoring());
    // The clock hasn't moved yet, so this reading comes from the start itself and not from the
    // timer. It is waited for because it is taken on another thread.
    QTRY_COMPARE(model.rssi(), -61);
    QCOMPARE(model.signalPercentage(), 78);
    QCOMPARE(model.signalQuality(), u"Good"_qs);
    QCOMPARE(model.signalColor(), ToolColour::warningAmber);
    QCOMPARE(wifi->readings.load(), 1);

    wifi->setLink(joined(-45));
    // One millisecond short of the interval nothing may happen; the single step after it completes
    // the two seconds and brings the second reading.
    clock.advance(1999);
    QCOMPARE(wifi->readings.load(), 1);
    clock.advance(1);
    QTRY_COMPARE(model.rssi(), -45);
    // Six seconds hold three more intervals, so the count goes from 2 to 5. One jump of the clock
    // has to fire each of them.
    clock.advance(6000);
    QTRY_COMPARE(wifi->readings.load(), 5);

    model.stopMonitoring();
    QVERIFY(!model.isMonitoring());
    QCOMPARE(clock.pendingTimers(), 0);
    // Time for five more readings, had a timer been left.
    clock.advance(10000);
    QCOMPARE(wifi->readings.load(), 5);
    // Stopping keeps the last values: the rating is still that of -45 dBm.
    QCOMPARE(model.signalQuality(), u"Excellent"_qs);
}

void TestWirelessModels::errorStopsTheTimerAndStartResumesOnce()
{
    ManualTimeSource clock;
    auto wifi = std::make_shared<ScriptedWifi>();
    wifi->setLink(joined(-61));
    SignalStrengthViewModel model(wifi, clock);
    model.startMonitoring();
    QTRY_COMPARE(model.signalMetrics().size(), 6);
    // A copy to compare with later, since the point is that the failure leaves the model's own
    // list alone.
    const QList<SignalMetric> before = model.signalMetrics();

    wifi->setLink(WifiError{WifiError::Kind::notConnected, {}});
    // Sets off the second reading, the one that fails.
    clock.advance(2000);
    QTRY_COMPARE(model.errorMessage(), u"Not connected or Permission Denied"_qs);
    QVERIFY(!model.isMonitoring());
    QCOMPARE(clock.pendingTimers(), 0);
    QCOMPARE(model.signalMetrics(), before);
    wifi->setLink(joined(-45));
    clock.advance(10000);
    // A stray reading would run on another thread and needs a moment to show up in the count, so
    // the test waits a little in real time.
    QTest::qWait(20);
    // One reading from the start and one that failed. The link is good again by now, but the model
    // doesn't try by itself.
    QCOMPARE(wifi->readings.load(), 2);

    model.startMonitoring();
    QVERIFY(model.isMonitoring());
    // Starting again clears the old message at once, before the new reading has come in.
    QCOMPARE(model.errorMessage(), QString());
    QCOMPARE(clock.pendingTimers(), 1);
    QTRY_COMPARE(model.rssi(), -45);
    // Two intervals take the count from 3 to 5. Had the restart left two timers running, it would
    // go to 7.
    clock.advance(4000);
    QTRY_COMPARE(wifi->readings.load(), 5);

    wifi->setLink(WifiError{WifiError::Kind::noInterface, {}});
    clock.advance(2000);
    // A missing interface has its own message, different from that for a lost connection, but
    // stops the timer in the same way.
    QTRY_COMPARE(model.errorMessage(), u"WiFi Interface not found (Check Permissions)"_qs);
    QVERIFY(!model.isMonitoring());
    QCOMPARE(clock.pendingTimers(), 0);
}

void TestWirelessModels::pauseDropsReadingInFlight()
{
    ManualTimeSource clock;
    auto wifi = std::make_shared<ScriptedWifi>();
    wifi->setLink(joined(-61));
    // Set before the start, because the first reading begins straight away.
    wifi->holdReadings = true;
    SignalStrengthViewModel model(wifi, clock);
    // Watches the rows themselves, so even a result that was put in and taken out again would be
    // noticed.
    QSignalSpy metrics(model.signalMetricsModel(), &GadgetListModel::countChanged);
    model.startMonitoring();
    // The count rises before the reading blocks, so from here on it is known to be in flight.
    QTRY_COMPARE(wifi->readings.load(), 1);
    // Stopped first and released after, so the result arrives at a model that no longer wants it.
    model.stopMonitoring();
    wifi->gate.release();
    // Gives the late result time to be delivered through the event loop; without the wait the
    // checks would pass before it could arrive.
    QTest::qWait(50);
    QCOMPARE(metrics.size(), 0);
    // The value the model starts with, so the -61 of the held reading was dropped.
    QCOMPARE(model.rssi(), -100);

    // Released with its reading still under way: the reading ends harmlessly.
    wifi->holdReadings = false;
    {
        // Shares the radio and the clock with the first model, so both counts carry on from there
        // and this model's reading is the second.
        SignalStrengthViewModel gone(wifi, clock);
        wifi->holdReadings = true;
        gone.startMonitoring();
        // The block ends while this reading is still blocked. The gate opens only after it, so a
        // destructor that waited for the reading would hang here.
        QTRY_COMPARE(wifi->readings.load(), 2);
    }
    // Destroying a model that is still monitoring has to take its timer off the clock, as stopping
    // does.
    QCOMPARE(clock.pendingTimers(), 0);
    // Lets the blocked thread finish. The radio outlives the model, so the reading still has
    // something to read from.
    wifi->gate.release();
    QTest::qWait(50);
}

void TestWirelessModels::monitorReadsJoinedNetworkFromService()
{
    NetworkManagerStandIn service({u"wifi"_qs});
    QVERIFY(service.isReady());
    StandInKernelTables tables;
    // No clock is given, so this model runs on its default one. The test doesn't depend on that,
    // since the first reading comes with the start.
    SignalStrengthViewModel model(tables.wifi());
    model.startMonitoring();
    QTRY_COMPARE_WITH_TIMEOUT(model.signalMetrics().size(), 6, 10000);
    QStringList values;
    for (const SignalMetric& metric : model.signalMetrics())
        values << metric.value;
    // The ratio follows from the other two figures: -45 - (-92) = 47 dB. Six values mean that
    // noise and channel were both found.
    QCOMPARE(values, (QStringList{u"-45 dBm"_qs, u"100%"_qs, u"-92 dBm"_qs, u"47 dB"_qs, u"866.0 Mbps"_qs, u"36 (5GHz)"_qs}));
    GadgetListModel& rows = *model.signalMetricsModel();
    // Row 5 is the channel, the last of the six. QML gets the colour as its name and not as a
    // number.
    QCOMPARE(rows.data(rows.index(5), rows.roleOf("color")).toString(), u"successGreen"_qs);
    // Stopped before the service goes, so no further reading is started while the test is being
    // taken down.
    model.stopMonitoring();
}

// Supplies the main function for a test that opens no windows. The moc output has to follow
// because the Q_OBJECT class is declared in this .cpp file.
VENDRAKE_TEST_MAIN_CORE(TestWirelessModels)
#include "tst_wirelessmodels.moc"
