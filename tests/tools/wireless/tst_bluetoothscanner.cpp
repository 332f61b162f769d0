/*
 * Tests the Bluetooth scanning model in two ways: against a FixtureCentral whose states and
 * advertisements the test sets, and against the system radio with a mock BlueZ process on the bus.
 * With the fixture, a state report takes effect at once, while advertisements are filed only after
 * runQueuedBlocks(). With the mock, news crosses between processes, so the checks wait for it with
 * QTRY macros. The mock has its own order of steps: wait until it is up, add the adapter, then add
 * devices.
 */
#include "MainLoop.h"
#include "TestMain.h"
#include "WirelessFixtures.h"
#include "tools/wireless/model/BluetoothScanningViewModel.h"

#include <QAbstractItemModelTester>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

using State = BluetoothCentral::State;

// The model owns the radio through the unique_ptr; central is a plain pointer kept for driving it.
// It has to be declared before model, as members are initialised in declaration order and model's
// initialiser takes over what central points to.
struct Fixture {
    FixtureCentral* central = new FixtureCentral;
    BluetoothScanningViewModel model{std::unique_ptr<BluetoothCentral>(central)};
};

// Keeps the model's own order, so one comparison covers sorting, name, strength and distance.
QStringList rows(const BluetoothScanningViewModel& model)
{
    QStringList rows;
    for (const ScannedBLEDevice& device : model.discoveredDevices())
        rows.append(QStringLiteral("%1 %2 dBm %3").arg(device.name).arg(device.rssi).arg(device.distanceText()));
    return rows;
}

// BlueZ as python-dbusmock's template plays it, on the test's private system bus.
class BluezMock {
public:
    // Returns without waiting for the process, so waitUntilUp() has to succeed before any call is
    // made.
    BluezMock()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"), QStringLiteral("--template"), QStringLiteral("bluez5")});
    }
    ~BluezMock()
    {
        // A killed process cannot tidy up, but the bus drops its name once the connection closes.
        // Waiting for the exit keeps the QProcess from being destroyed while its process runs.
        m_process.kill();
        m_process.waitForFinished();
        // The name is gone before the next test function's mock takes it.
        QTRY_VERIFY(!QDBusConnection::systemBus().interface()->isServiceRegistered(QStringLiteral("org.bluez")));
    }

    bool waitUntilUp()
    {
        QDBusConnectionInterface* bus = QDBusConnection::systemBus().interface();
        // qWaitFor runs the event loop between polls and gives false after 10 seconds. A failed
        // bus query yields false too and so counts as not up yet.
        return QTest::qWaitFor([bus] { return bus->isServiceRegistered(QStringLiteral("org.bluez")).value(); }, 10000);
    }

    // Blocks until a reply arrives. A failure comes back as a message of type ErrorMessage, which
    // the caller has to look for.
    QDBusMessage call(const QString& path, const QString& interface, const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), path, interface, method);
        message.setArguments(arguments);
        return QDBusConnection::systemBus().call(message);
    }

    // An adapter whose discovery only flips its Discovering flag.
    bool addAdapter()
    {
        if (call(QStringLiteral("/org/bluez"), QStringLiteral("org.bluez.Mock"), QStringLiteral("AddAdapter"),
                {QStringLiteral("hci0"), QStringLiteral("vendrake-test")}).type() == QDBusMessage::ErrorMessage)
            return false;
        // Each method is defined as Python code that the mock runs when the method is called:
        // StartDiscovery sets Discovering to dbus.Boolean(True), StopDiscovery to
        // dbus.Boolean(False). The code adds and removes no devices, so what is found is up to the
        // test.
        for (const auto& [method, flag] : {std::pair{"StartDiscovery", "True"}, std::pair{"StopDiscovery", "False"}}) {
            const QString code = QStringLiteral("self.UpdateProperties('org.bluez.Adapter1', {'Discovering': dbus.Boolean(%1)})").arg(QLatin1String(flag));
            if (call(adapter, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddMethod"),
                    {QStringLiteral("org.bluez.Adapter1"), QLatin1String(method), QString(), QString(), code}).type() == QDBusMessage::ErrorMessage)
                return false;
        }
        return true;
    }

    // The device's object path.
    QString addDevice(const QString& address, const QString& name)
    {
        const QDBusMessage reply = call(QStringLiteral("/org/bluez"), QStringLiteral("org.bluez.Mock"), QStringLiteral("AddDevice"),
            {QStringLiteral("hci0"), address, name});
        return reply.arguments().value(0).toString();
    }

    // Sets the properties and has the mock announce the change. The reply is not looked at; the
    // tests judge an update by what the model shows afterwards.
    void update(const QString& path, const QString& interface, const QVariantMap& properties)
    {
        call(path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("UpdateProperties"), {interface, properties});
    }

    // Has to match the name hci0 given to AddAdapter.
    const QString adapter = QStringLiteral("/org/bluez/hci0");

private:
    QProcess m_process;
};

} // namespace

// QTest runs the slots in declaration order, those with a _data partner once for each row. Each
// test builds its own objects; what the BlueZ tests share is the name org.bluez on the bus, which
// has to be free again before the next one starts.
class BluetoothScannerTest : public QObject {
    Q_OBJECT

private slots:
    void stateReports_data();
    void stateReports();
    void startingWithoutPowerDoesNotScan();
    void advertisements_data();
    void advertisements();
    void aDeviceHeardAgainKeepsItsRow();
    void pausingKeepsTheListAndPowerRestartsTheScan();
    void distanceText_data();
    void distanceText();

    void noAdapterIsUnsupported();
    void bluezDevicesAppearAndFollowTheirStrength();
    void bluezPoweredOffStopsTheScan();
    void bluezNamesShowAsTheyRead();
};

void BluetoothScannerTest::stateReports_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("scanning");
    QTest::addColumn<bool>("permission");

    QTest::newRow("unsupported") << State::unsupported << "Bluetooth Unsupported" << false << false;
    QTest::newRow("unauthorised") << State::unauthorized << "Permission Denied" << false << false;
    QTest::newRow("powered off") << State::poweredOff << "Bluetooth is Off" << false << false;
    QTest::newRow("powered on starts the scan") << State::poweredOn << "Scanning spectrum..." << true << true;
    QTest::newRow("unknown") << State::unknown << "Unknown State" << false << false;
    QTest::newRow("resetting") << State::resetting << "Unknown State" << false << false;
}

void BluetoothScannerTest::stateReports()
{
    QFETCH(State, state);
    Fixture f;
    QCOMPARE(f.model.statusMessage(), QStringLiteral("Initializing..."));
    // The signal is handled before report() returns, so the checks need no turn of the main loop.
    f.central->report(state);
    QTEST(f.model.statusMessage(), "status");
    QTEST(f.model.isScanning(), "scanning");
    QTEST(f.model.permissionGranted(), "permission");
    QCOMPARE(f.central->starts, state == State::poweredOn ? 1 : 0);
}

void BluetoothScannerTest::startingWithoutPowerDoesNotScan()
{
    Fixture f;
    f.model.startScanning();
    QCOMPARE(f.model.statusMessage(), QStringLiteral("Bluetooth is not powered on."));
    QVERIFY(!f.model.isScanning());
    QCOMPARE(f.central->starts, 0);
}

void BluetoothScannerTest::advertisements_data()
{
    QTest::addColumn<std::function<void(FixtureCentral&)>>("heard");
    QTest::addColumn<QStringList>("rows");

    // 127 stands for no strength. The whole report is dropped, so even its name makes no row.
    QTest::newRow("no strength changes nothing") << std::function([](FixtureCentral& c) { c.advertise(QStringLiteral("a"), 127, QStringLiteral("Tag")); })
                                                  << QStringList();
    QTest::newRow("advertised name wins") << std::function([](FixtureCentral& c) {
        c.advertise(QStringLiteral("a"), -59, QStringLiteral("Advertised"), QStringLiteral("Known"));
    }) << QStringList{QStringLiteral("Advertised -59 dBm 1 m")};
    QTest::newRow("known name without an advertised one")
        << std::function([](FixtureCentral& c) { c.advertise(QStringLiteral("a"), -59, std::nullopt, QStringLiteral("Known")); })
        << QStringList{QStringLiteral("Known -59 dBm 1 m")};
    QTest::newRow("no name at all") << std::function([](FixtureCentral& c) { c.advertise(QStringLiteral("a"), -59); })
                                    << QStringList{QStringLiteral("Unknown Device -59 dBm 1 m")};
    QTest::newRow("markup stays text") << std::function([](FixtureCentral& c) { c.advertise(QStringLiteral("a"), -59, QStringLiteral("<b>x</b>")); })
                                       << QStringList{QStringLiteral("<b>x</b> -59 dBm 1 m")};
    // Direction marks, zero-width characters, the soft hyphen and the tag character vanish from
    // advertised and known names alike. The ordinary space stays, which leaves "Watch Pro".
    QTest::newRow("invisible characters left out") << std::function([](FixtureCentral& c) {
        c.advertise(QStringLiteral("a"), -59, QStringLiteral("\u202eWatch\u202c \u2066Pro\u2069\u200b\u00ad"));
        c.advertise(QStringLiteral("b"), -79, std::nullopt, QStringLiteral("Head\u200dphones\u200e\U000E0041"));
    }) << QStringList{QStringLiteral("Watch Pro -59 dBm 1 m"), QStringLiteral("Headphones -79 dBm 10 m")};
    // The line feed and the escape character each become one U+FFFD; the printable [2J after the
    // escape is kept.
    QTest::newRow("controls shown as such") << std::function([](FixtureCentral& c) {
        c.advertise(QStringLiteral("a"), -59, QString::fromUtf8("Tag\nTwo\x1b[2J"));
    }) << QStringList{QStringLiteral("Tag\ufffdTwo\ufffd[2J -59 dBm 1 m")};
    // Both reports are waiting when the queue runs, and the later one decides both name and
    // strength.
    QTest::newRow("one row per device, latest values") << std::function([](FixtureCentral& c) {
        c.advertise(QStringLiteral("a"), -70, QStringLiteral("Old"));
        c.advertise(QStringLiteral("a"), -65, QStringLiteral("New"));
    }) << QStringList{QStringLiteral("New -65 dBm 2 m")};
    QTest::newRow("strongest first") << std::function([](FixtureCentral& c) {
        c.advertise(QStringLiteral("far"), -85, QStringLiteral("Far"));
        c.advertise(QStringLiteral("near"), -40, QStringLiteral("Near"));
        c.advertise(QStringLiteral("mid"), -60, QStringLiteral("Mid"));
    }) << QStringList{QStringLiteral("Near -40 dBm 0.1 m"), QStringLiteral("Mid -60 dBm 1 m"), QStringLiteral("Far -85 dBm 20 m")};
}

void BluetoothScannerTest::advertisements()
{
    QFETCH(std::function<void(FixtureCentral&)>, heard);
    Fixture f;
    f.central->report(State::poweredOn);
    heard(*f.central);
    // Each advertisement is filed on a later turn of the main loop.
    QVERIFY(f.model.discoveredDevices().isEmpty());
    QVERIFY(runQueuedBlocks());
    QTEST(rows(f.model), "rows");
}

void BluetoothScannerTest::aDeviceHeardAgainKeepsItsRow()
{
    // A device is its address: the list shown moves and changes its row, it never drops it and
    // makes another.
    Fixture f;
    QAbstractItemModelTester tester(f.model.discoveredDevicesModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    f.central->report(State::poweredOn);
    f.central->advertise(QStringLiteral("a"), -70, QStringLiteral("Watch"));
    f.central->advertise(QStringLiteral("b"), -60, QStringLiteral("Tag"));
    QVERIFY(runQueuedBlocks());
    QCOMPARE(rows(f.model), (QStringList{QStringLiteral("Tag -60 dBm 1 m"), QStringLiteral("Watch -70 dBm 4 m")}));

    // The spies are made after the first fill, so the insertions of a and b are not counted.
    QSignalSpy inserted(f.model.discoveredDevicesModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(f.model.discoveredDevicesModel(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(f.model.discoveredDevicesModel(), &QAbstractItemModel::rowsMoved);
    // Going from -70 to -50 passes Tag at -60, so the row moves from second to first place. This
    // has to be a single move: with a removal and an insertion, a view would lose its selection on
    // that row.
    f.central->advertise(QStringLiteral("a"), -50, QStringLiteral("Watch"));
    QVERIFY(runQueuedBlocks());
    QCOMPARE(rows(f.model), (QStringList{QStringLiteral("Watch -50 dBm 0.4 m"), QStringLiteral("Tag -60 dBm 1 m")}));
    QCOMPARE(moved.size(), 1);
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(removed.size(), 0);
}

void BluetoothScannerTest::pausingKeepsTheListAndPowerRestartsTheScan()
{
    Fixture f;
    f.central->report(State::poweredOn);
    f.central->advertise(QStringLiteral("a"), -50, QStringLiteral("Watch"));
    QVERIFY(runQueuedBlocks());

    f.model.stopScanning();
    QCOMPARE(f.model.statusMessage(), QStringLiteral("Scan paused"));
    QVERIFY(!f.model.isScanning());
    QCOMPARE(f.central->stops, 1);
    QCOMPARE(f.model.discoveredDevices().size(), 1);

    f.central->report(State::poweredOff);
    QCOMPARE(f.model.statusMessage(), QStringLiteral("Bluetooth is Off"));
    // A pause does not outlast a power cycle: when power returns, the model scans again without
    // being asked, which takes starts from 1 to 2.
    f.central->report(State::poweredOn);
    QCOMPARE(f.model.statusMessage(), QStringLiteral("Scanning spectrum..."));
    QVERIFY(f.model.isScanning());
    QCOMPARE(f.central->starts, 2);

    f.central->report(State::poweredOff);
    QVERIFY(!f.model.isScanning());
    QCOMPARE(rows(f.model), QStringList{QStringLiteral("Watch -50 dBm 0.4 m")});
}

// The expected texts fit 10^((-59 - rssi) / 20) metres, with one decimal below a metre and none
// from there on. For -55 that is 10^(-0.2) = 0.63, shown as 0.6 m; for -79 it is 10^1 = 10 m.
void BluetoothScannerTest::distanceText_data()
{
    QTest::addColumn<int>("rssi");
    QTest::addColumn<QString>("text");
    QTest::newRow("one metre") << -59 << "1 m";
    QTest::newRow("closer than a metre") << -55 << "0.6 m";
    QTest::newRow("two metres") << -65 << "2 m";
    QTest::newRow("ten metres") << -79 << "10 m";
    QTest::newRow("no strength") << 127 << "?";
}

void BluetoothScannerTest::distanceText()
{
    QFETCH(int, rssi);
    ScannedBLEDevice device;
    device.rssi = rssi;
    QTEST(device.distanceText(), "text");
}

// The system radio through BlueZ: with no BlueZ on the bus, as on a machine without an adapter.
// A machine without Bluetooth is no fault: nothing is printed about it.
void BluetoothScannerTest::noAdapterIsUnsupported()
{
    // Set before the model exists, so that a warning during its construction fails the test too.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    BluetoothScanningViewModel model(BluetoothCentral::createSystem());
    QTRY_COMPARE(model.statusMessage(), QStringLiteral("Bluetooth Unsupported"));
    model.startScanning();
    QCOMPARE(model.statusMessage(), QStringLiteral("Bluetooth is not powered on."));
    QVERIFY(!model.isScanning());
}

void BluetoothScannerTest::bluezDevicesAppearAndFollowTheirStrength()
{
    BluezMock bluez;
    QVERIFY(bluez.waitUntilUp());
    QVERIFY(bluez.addAdapter());
    // Watch is on the bus before the model is made, so it covers devices already known at the
    // start; Tag, added later, covers one that appears during the scan.
    const QString watch = bluez.addDevice(QStringLiteral("11:22:33:44:55:66"), QStringLiteral("Watch"));
    QVERIFY(!watch.isEmpty());

    BluetoothScanningViewModel model(BluetoothCentral::createSystem());
    QTRY_COMPARE(model.statusMessage(), QStringLiteral("Scanning spectrum..."));
    QVERIFY(model.permissionGranted());
    QTRY_COMPARE(rows(model), QStringList{QStringLiteral("Watch -79 dBm 10 m")});

    // RSSI is a signed 16-bit integer on D-Bus, hence qint16; a plain int would be sent as another
    // type.
    bluez.update(watch, QStringLiteral("org.bluez.Device1"), {{QStringLiteral("RSSI"), QVariant::fromValue(qint16(-45))}});
    QTRY_COMPARE(rows(model), QStringList{QStringLiteral("Watch -45 dBm 0.2 m")});

    // A report without a strength changes nothing; the next device's report comes after it.
    bluez.update(watch, QStringLiteral("org.bluez.Device1"), {{QStringLiteral("RSSI"), QVariant::fromValue(qint16(127))}});
    const QString tag = bluez.addDevice(QStringLiteral("AA:BB:CC:DD:EE:FF"), QStringLiteral("Tag"));
    bluez.update(tag, QStringLiteral("org.bluez.Device1"), {{QStringLiteral("RSSI"), QVariant::fromValue(qint16(-30))}});
    // Messages from one sender arrive in order, so Tag at -30 shows that the report of 127 was
    // handled before it, and Watch still at -45 that it changed nothing. At -30 the distance is
    // 10^(-1.45) = 0.035, which one decimal turns into 0.0 m.
    QTRY_COMPARE(rows(model), (QStringList{QStringLiteral("Tag -30 dBm 0.0 m"), QStringLiteral("Watch -45 dBm 0.2 m")}));
}

void BluetoothScannerTest::bluezPoweredOffStopsTheScan()
{
    BluezMock bluez;
    QVERIFY(bluez.waitUntilUp());
    QVERIFY(bluez.addAdapter());
    bluez.addDevice(QStringLiteral("11:22:33:44:55:66"), QStringLiteral("Watch"));

    BluetoothScanningViewModel model(BluetoothCentral::createSystem());
    QTRY_VERIFY(model.isScanning());
    // The row has to be there before power goes, or the last check would have no list to find
    // kept.
    QTRY_COMPARE(model.discoveredDevices().size(), 1);

    bluez.update(bluez.adapter, QStringLiteral("org.bluez.Adapter1"), {{QStringLiteral("Powered"), false}});
    QTRY_COMPARE(model.statusMessage(), QStringLiteral("Bluetooth is Off"));
    QVERIFY(!model.isScanning());
    QCOMPARE(model.discoveredDevices().size(), 1);
}

void BluetoothScannerTest::bluezNamesShowAsTheyRead()
{
    BluezMock bluez;
    QVERIFY(bluez.waitUntilUp());
    QVERIFY(bluez.addAdapter());
    // Under the right-to-left override the letters hctaW would be displayed as Watch. With the
    // invisible characters taken out, they show in the order they were sent.
    QVERIFY(!bluez.addDevice(QStringLiteral("11:22:33:44:55:66"), QStringLiteral("\u202ehctaW\u202c\u200b Pro")).isEmpty());

    BluetoothScanningViewModel model(BluetoothCentral::createSystem());
    QTRY_COMPARE(rows(model), QStringList{QStringLiteral("hctaW Pro -79 dBm 10 m")});
}

VENDRAKE_TEST_MAIN_CORE(BluetoothScannerTest)
#include "tst_bluetoothscanner.moc"
