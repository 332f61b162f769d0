// The power sources as the kernel's sysfs tree describes them (a fixture tree per test) with the
// times from UPower, which python3-dbusmock's upower template serves on a private system bus.
#include "FixtureTree.h"
#include "TestMain.h"

#include "platform/PowerSources.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Destination of every mock call. The device interface and the object paths in addUPowerBattery
// are spelled out separately, so changing this alone does not move them.
const QString upower = QStringLiteral("org.freedesktop.UPower");
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// One supply folder of a sysfs power_supply tree, one file per attribute.
void addSupply(const FixtureTree& tree, const QString& supply, const QMap<QString, QString>& attributes)
{
    // A failing QVERIFY returns from this helper only: the test is marked failed, but its body
    // goes on with the files written so far.
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        QVERIFY(tree.write(supply + QLatin1Char('/') + it.key(), it.value().toUtf8()));
}

// Blocks for up to five seconds. A failed or timed-out call comes back as a message of another
// type, so callers compare the type with ReplyMessage.
QDBusMessage mockCall(const QString& path, const QString& method, const QVariantList& arguments)
{
    // The mock's control interface, not UPower's own, takes these calls, both on the manager
    // object (Reset, adding batteries) and on a device object (AddProperty).
    QDBusMessage call = QDBusMessage::createMethodCall(upower, path, mockInterface, method);
    call.setArguments(arguments);
    return QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
}

// A battery of UPower's, named after its sysfs folder as the real daemon names it.
void addUPowerBattery(const QString& name, bool charging, qint64 seconds, const QString& nativePath)
{
    // QtDBus marshals by C++ type: 55.0 travels as a double and seconds as a 64-bit integer.
    // Writing 55 or passing a plain int would change the signature of the call. The seconds are
    // the time to full for a charging battery and the time to empty for a discharging one.
    const QDBusMessage reply = mockCall(QStringLiteral("/org/freedesktop/UPower"),
                                        charging ? QStringLiteral("AddChargingBattery") : QStringLiteral("AddDischargingBattery"),
                                        {name, QStringLiteral("Fixture battery"), 55.0, seconds});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // With no native path the device stays as the template made it, which the "unnamed" row relies
    // on.
    if (nativePath.isEmpty())
        return;
    // The object path ends in the name passed above. The value is wrapped in a QDBusVariant so
    // that it is sent as a D-Bus variant; a bare QString would go out as a string argument.
    const QDBusMessage added = mockCall(QStringLiteral("/org/freedesktop/UPower/devices/") + name, QStringLiteral("AddProperty"),
                                        {QStringLiteral("org.freedesktop.UPower.Device"), QStringLiteral("NativePath"),
                                         QVariant::fromValue(QDBusVariant(nativePath))});
    QCOMPARE(added.type(), QDBusMessage::ReplyMessage);
}

// Amounts are in sysfs's millionths: 12600000 is 12.6 V. There is no charge_now or capacity here,
// so the capacity can only come from the energy pair, and 4999000 of 10000000 is 49.99 percent,
// which a rounded percentage would not reproduce.
const QMap<QString, QString> laptopBattery{
    {QStringLiteral("type"), QStringLiteral("Battery")},
    {QStringLiteral("status"), QStringLiteral("Discharging")},
    {QStringLiteral("energy_now"), QStringLiteral("4999000")},
    {QStringLiteral("energy_full"), QStringLiteral("10000000")},
    {QStringLiteral("cycle_count"), QStringLiteral("312")},
    {QStringLiteral("voltage_now"), QStringLiteral("12600000")},
    {QStringLiteral("health"), QStringLiteral("Good")},
};

} // namespace

// Tests write a fixture tree, read it through createSystem() and read(), and compare the
// descriptions. The result of read() is tested for presence before its list is touched. Slots
// ending in _data supply the rows of the slot they are named after.
class TestPowerSources : public QObject {
    Q_OBJECT

private slots:
    void init();
    void batteryReadingsComeFromItsAttributes();
    void mainsDecidesThePowerSourceState_data();
    void mainsDecidesThePowerSourceState();
    void capacityFallsBackToChargeThenPercent();
    void unreadableOrMissingValuesAreLeftOut_data();
    void unreadableOrMissingValuesAreLeftOut();
    void attachedDeviceBatteriesAreNotTheMachines();
    void noFolderIsAFailureAndNoBatteryIsNone();
    void upowerGivesTheTimeOfTheMatchingBattery_data();
    void upowerGivesTheTimeOfTheMatchingBattery();
    void twoBatteriesEachGetTheirOwnTime();
};

// QtTest runs this before each test and each data row. The mock is a separate process that keeps
// its batteries between tests, so without the reset a battery added for one row would lend its
// time to the next.
void TestPowerSources::init()
{
    QCOMPARE(mockCall(QStringLiteral("/org/freedesktop/UPower"), QStringLiteral("Reset"), {}).type(),
             QDBusMessage::ReplyMessage);
}

void TestPowerSources::batteryReadingsComeFromItsAttributes()
{
    FixtureTree tree;
    addSupply(tree, QStringLiteral("BAT0"), laptopBattery);
    const auto sources = PowerSources::createSystem(tree.path())->read();
    QVERIFY(sources);
    // The size is settled before constFirst(), which must not be called on an empty list.
    QCOMPARE(sources->size(), 1);
    const PowerSourceDescription& battery = sources->constFirst();
    QCOMPARE(battery.currentCapacity, 4999000);
    QCOMPARE(battery.maxCapacity, 10000000);
    QCOMPARE(battery.isCharging, false);
    // There is no mains supply in this tree, so the state has to follow from the "Discharging"
    // status.
    QCOMPARE(battery.powerSourceState, QStringLiteral("Battery Power"));
    QCOMPARE(battery.batteryHealth, QStringLiteral("Good"));
    QCOMPARE(battery.cycleCount, 312);
    // Voltage is converted from microvolts, 12600000 / 1000 = 12600, while the capacities above
    // keep the figures of their files.
    QCOMPARE(battery.voltageMillivolts, 12600);
    // No UPower battery: no times.
    QVERIFY(!battery.timeToEmptyMinutes);
    QVERIFY(!battery.timeToFullMinutes);
}

// Status alone gives the state when there is no mains folder: only "Discharging" means battery
// power there, and "Not charging" still counts as AC.
void TestPowerSources::mainsDecidesThePowerSourceState_data()
{
    QTest::addColumn<QString>("mains"); // "" : no mains supply in the tree
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("charging"); // -1: not reported

    QTest::newRow("mains online, charging") << "1" << "Charging" << "AC Power" << 1;
    QTest::newRow("mains online, full") << "1" << "Full" << "AC Power" << 0;
    QTest::newRow("mains offline") << "0" << "Discharging" << "Battery Power" << 0;
    QTest::newRow("no mains folder, charging") << "" << "Charging" << "AC Power" << 1;
    QTest::newRow("no mains folder, not charging") << "" << "Not charging" << "AC Power" << 0;
    QTest::newRow("no mains folder, discharging") << "" << "Discharging" << "Battery Power" << 0;
    // An unknown status leaves charging unreported, yet the state is still given, from the mains
    // supply.
    QTest::newRow("status unknown") << "1" << "Unknown" << "AC Power" << -1;
}

void TestPowerSources::mainsDecidesThePowerSourceState()
{
    QFETCH(QString, mains);
    QFETCH(QString, status);
    QFETCH(QString, state);
    QFETCH(int, charging);

    FixtureTree tree;
    // An empty value writes no AC folder at all, which is a different case from a mains supply
    // with online at 0.
    if (!mains.isEmpty())
        addSupply(tree, QStringLiteral("AC"), {{QStringLiteral("type"), QStringLiteral("Mains")}, {QStringLiteral("online"), mains}});
    // Works on a copy, since the other tests share laptopBattery.
    auto battery = laptopBattery;
    battery[QStringLiteral("status")] = status;
    addSupply(tree, QStringLiteral("BAT0"), battery);
    const auto sources = PowerSources::createSystem(tree.path())->read();
    QVERIFY(sources && sources->size() == 1);
    QCOMPARE(sources->constFirst().powerSourceState, state);
    // isCharging is optional: the negation tests that it holds no value, not that it is false. A
    // battery reported as not charging would fail here.
    if (charging < 0)
        QVERIFY(!sources->constFirst().isCharging);
    else
        QCOMPARE(sources->constFirst().isCharging, charging == 1);
}

// BAT0 offers both sources with figures that disagree: 2100000 of 4200000 is half, while capacity
// says 77. The result therefore shows that the charge pair wins. BAT1 has only the percentage,
// read as 77 out of 100.
void TestPowerSources::capacityFallsBackToChargeThenPercent()
{
    FixtureTree tree;
    addSupply(tree, QStringLiteral("BAT0"), {{QStringLiteral("type"), QStringLiteral("Battery")},
                                      {QStringLiteral("charge_now"), QStringLiteral("2100000")},
                                      {QStringLiteral("charge_full"), QStringLiteral("4200000")},
                                      {QStringLiteral("capacity"), QStringLiteral("77")}});
    addSupply(tree, QStringLiteral("BAT1"), {{QStringLiteral("type"), QStringLiteral("Battery")},
                                      {QStringLiteral("capacity"), QStringLiteral("77")}});
    const auto sources = PowerSources::createSystem(tree.path())->read();
    QVERIFY(sources && sources->size() == 2);
    // Indexing relies on read() listing BAT0 before BAT1.
    QCOMPARE(sources->at(0).currentCapacity, 2100000);
    QCOMPARE(sources->at(0).maxCapacity, 4200000);
    QCOMPARE(sources->at(1).currentCapacity, 77);
    QCOMPARE(sources->at(1).maxCapacity, 100);
}

void TestPowerSources::unreadableOrMissingValuesAreLeftOut_data()
{
    QTest::addColumn<QString>("energyNow");
    QTest::addColumn<QString>("cycleCount");
    QTest::addColumn<QString>("voltageNow");
    QTest::addColumn<bool>("fifos");
    // Covers text, an empty file and a decimal fraction; "12.6" must not be cut down to 12.
    QTest::newRow("garbled") << "lots" << "" << "12.6" << false;
    QTest::newRow("nan") << "nan" << "nan" << "nan" << false;
    QTest::newRow("inf") << "inf" << "-inf" << "inf" << false;
    // The kernel keeps these figures in an int.
    QTest::newRow("past an int") << "2147483648" << "2147483648" << "2147483648" << false;
    // The figure in the file is what must fit. 2147483648 microvolts would be 2147483 millivolts,
    // well inside an int, so a range check made after the division would let it through.
    QTest::newRow("below an int") << "-2147483649" << "-2147483649" << "-2147483649" << false;
    // Parses as a 64-bit number, but cutting it down to 32 bits would give -1 instead of a missing
    // value.
    QTest::newRow("largest 64-bit") << "9223372036854775807" << "9223372036854775807" << "9223372036854775807" << false;
    // Never written to: opened as plain files, they would hold the reader for ever.
    QTest::newRow("FIFOs") << "" << "" << "" << true;
}

void TestPowerSources::unreadableOrMissingValuesAreLeftOut()
{
    QFETCH(QString, energyNow);
    QFETCH(QString, cycleCount);
    QFETCH(QString, voltageNow);
    QFETCH(bool, fifos);
    FixtureTree tree;
    // The type stays a plain readable file in every row, so the battery is still recognised.
    // Leaving out charge_now and capacity keeps the fallback from filling in the current capacity.
    addSupply(tree, QStringLiteral("BAT0"), {{QStringLiteral("type"), QStringLiteral("Battery")},
                                      {QStringLiteral("energy_full"), QStringLiteral("100")}});
    const QMap<QString, QString> values{{QStringLiteral("energy_now"), energyNow},
                                        {QStringLiteral("cycle_count"), cycleCount},
                                        {QStringLiteral("voltage_now"), voltageNow}};
    if (fifos) {
        // mkfifo does not create folders, so BAT0 must already exist from the call above. Status
        // and health become FIFOs too; in the other rows these two files are simply absent.
        for (const QString& attribute : values.keys() + QStringList{QStringLiteral("status"), QStringLiteral("health")})
            QCOMPARE(::mkfifo(QFile::encodeName(tree.path(QStringLiteral("BAT0/") + attribute)).constData(), 0600), 0);
    } else {
        addSupply(tree, QStringLiteral("BAT0"), values);
    }
    const auto sources = PowerSources::createSystem(tree.path())->read();
    QVERIFY(sources && sources->size() == 1);
    const PowerSourceDescription& battery = sources->constFirst();
    // One bad attribute empties its own field and does not drop the battery. With neither status
    // nor mains there is nothing to derive the state from either.
    QVERIFY(!battery.currentCapacity);
    QVERIFY(!battery.cycleCount);
    QVERIFY(!battery.voltageMillivolts);
    QVERIFY(!battery.batteryHealth);
    QVERIFY(!battery.powerSourceState);
    QVERIFY(!battery.isCharging);
}

void TestPowerSources::attachedDeviceBatteriesAreNotTheMachines()
{
    FixtureTree tree;
    auto mouse = laptopBattery;
    // Only the scope differs from the laptop battery that other tests expect to be listed.
    mouse[QStringLiteral("scope")] = QStringLiteral("Device");
    addSupply(tree, QStringLiteral("hidpp_battery_0"), mouse);
    addSupply(tree, QStringLiteral("AC"), {{QStringLiteral("type"), QStringLiteral("Mains")}, {QStringLiteral("online"), QStringLiteral("1")}});
    const auto sources = PowerSources::createSystem(tree.path())->read();
    QVERIFY(sources);
    // An empty list, not a failure. The mains supply does not appear as a source of its own.
    QVERIFY(sources->isEmpty());
}

// Callers can tell the two cases apart: a missing folder gives no result, an existing folder
// without batteries gives an empty list. createSystem() still returns an object for the missing
// folder; the failure shows in read().
void TestPowerSources::noFolderIsAFailureAndNoBatteryIsNone()
{
    FixtureTree tree;
    QVERIFY(!PowerSources::createSystem(tree.path() + QStringLiteral("/missing"))->read());
    const auto empty = PowerSources::createSystem(tree.path())->read();
    QVERIFY(empty && empty->isEmpty());
}

void TestPowerSources::upowerGivesTheTimeOfTheMatchingBattery_data()
{
    QTest::addColumn<bool>("charging");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("nativePath");
    QTest::addColumn<int>("toEmpty"); // -1: absent
    QTest::addColumn<int>("toFull");

    QTest::newRow("discharging, 1h 30m") << false << qint64(5400) << "BAT0" << 90 << -1;
    // 7530 / 60 is 125.5, so the part minute is dropped; rounding would give 126.
    QTest::newRow("charging, 2h 5m") << true << qint64(7530) << "BAT0" << -1 << 125;
    // Only the last part of the path, BAT0, has to match the sysfs folder.
    QTest::newRow("native path as a full path") << false << qint64(600) << "/sys/devices/LNXSYSTM:00/PNP0C0A:00/power_supply/BAT0"
                                                << 10 << -1;
    QTest::newRow("the only battery, unnamed") << false << qint64(600) << "" << 10 << -1;
    // Being the only UPower battery is not enough once its native path names another one.
    QTest::newRow("another battery's time") << false << qint64(600) << "BAT9" << -1 << -1;
    // UPower uses zero for a time it does not know, so it must not appear as 0 minutes.
    QTest::newRow("zero seconds") << false << qint64(0) << "BAT0" << -1 << -1;
}

void TestPowerSources::upowerGivesTheTimeOfTheMatchingBattery()
{
    QFETCH(bool, charging);
    QFETCH(qint64, seconds);
    QFETCH(QString, nativePath);
    QFETCH(int, toEmpty);
    QFETCH(int, toFull);

    addUPowerBattery(QStringLiteral("battery_BAT0"), charging, seconds, nativePath);
    FixtureTree tree;
    // The status file says "Discharging" even in the charging row, so which of the two times is
    // filled in has to follow UPower.
    addSupply(tree, QStringLiteral("BAT0"), laptopBattery);
    const auto sources = PowerSources::createSystem(tree.path())->read();
    QVERIFY(sources && sources->size() == 1);
    const PowerSourceDescription& battery = sources->constFirst();
    // -1 stands for an absent time, so a reported 0 would not pass as absent.
    QCOMPARE(battery.timeToEmptyMinutes.value_or(-1), toEmpty);
    QCOMPARE(battery.timeToFullMinutes.value_or(-1), toFull);
}

void TestPowerSources::twoBatteriesEachGetTheirOwnTime()
{
    // Added in the opposite order to the folders: pairing by position would give BAT0 the 20
    // minutes to empty that belong to BAT1.
    addUPowerBattery(QStringLiteral("battery_BAT1"), false, 1200, QStringLiteral("BAT1"));
    addUPowerBattery(QStringLiteral("battery_BAT0"), true, 3600, QStringLiteral("BAT0"));
    FixtureTree tree;
    addSupply(tree, QStringLiteral("BAT0"), laptopBattery);
    addSupply(tree, QStringLiteral("BAT1"), laptopBattery);
    const auto sources = PowerSources::createSystem(tree.path())->read();
    QVERIFY(sources && sources->size() == 2);
    QCOMPARE(sources->at(0).timeToFullMinutes, 60);
    QVERIFY(!sources->at(0).timeToEmptyMinutes);
    QCOMPARE(sources->at(1).timeToEmptyMinutes, 20);
}

VENDRAKE_TEST_MAIN_CORE(TestPowerSources)
#include "tst_powersources.moc"
