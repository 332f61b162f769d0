// The battery checker's model: levels and their tones, the rated rows, the failure that keeps
// what was shown, and the 5-second monitoring on a clock moved by hand. The power sources are
// the sysfs implementation over a fixture tree where the kernel's attributes can say it, and a
// scripted source for what only UPower or an unreadable machine gives.
#include "FixtureTree.h"
#include "ManualTimeSource.h"
#include "ModelRows.h"
#include "TestMain.h"

#include "tools/system/model/BatteryCheckerViewModel.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Power sources as the test scripts them; nullopt is "cannot be read".
class ScriptedPowerSources final : public PowerSources {
public:
    // Starts as a successful reading that found no sources, which the model treats differently
    // from nullopt.
    std::optional<QList<PowerSourceDescription>> next = QList<PowerSourceDescription>{};
    // Counts the calls of read(), failed ones included; the monitoring tests tell from it when the
    // model polled.
    int reads = 0;
    std::optional<QList<PowerSourceDescription>> read() override
    {
        ++reads;
        // The script is not used up: the same answer is given on every read until the test assigns
        // another.
        return next;
    }
};

// Sets the two capacities and nothing else. Such a source changes the level but adds no rows, so a
// test sees only the rows for the fields it fills in itself.
PowerSourceDescription battery(qint64 current, qint64 max)
{
    PowerSourceDescription source;
    source.currentCapacity = current;
    source.maxCapacity = max;
    return source;
}

// Reads one role from all rows as text. A key that a row lacks gives an empty string, which then
// shows up as a mismatch in the comparison.
QStringList column(const QVariantList& rows, const char* key)
{
    QStringList values;
    for (const QVariant& row : rows)
        values << row.toMap().value(QString::fromLatin1(key)).toString();
    return values;
}

// Expected when read() gives nullopt. A successful reading with an empty list leaves the error
// message empty.
const QString noBattery = QStringLiteral("No battery found (Desktop Mac or external power)");

} // namespace

// The model reads its sources once in its constructor, so each test scripts the first reading
// before making the model. Sources and clock are declared ahead of the model and so outlive it.
// Nothing here waits for real time: a further reading comes from updateBatteryInfo, from
// startMonitoring or from advancing the clock.
class TestBatteryChecker : public QObject {
    Q_OBJECT

private slots:
    void levelAndTone_data();
    void levelAndTone();
    void ratings_data();
    void ratings();
    void timeRowIsToEmptyElseToFull_data();
    void timeRowIsToEmptyElseToFull();
    void sysfsBatteryOnMainsGivesChargingRows();
    void twoSourcesListBothAndKeepTheSecondLevel();
    void failureKeepsWhatWasShownUntilAReadingSucceeds();
    void emptyListIsNoFailure();
    void maxCapacityBelowOneLeavesTheLevel();
    void monitoringReadsEveryFiveSecondsUntilStopped();
    void aDiscardedModelLeavesNoTimer();
};

// The rows sit on both sides of each tone border: red up to 20, amber from 21 to 50, green from
// 51.
void TestBatteryChecker::levelAndTone_data()
{
    QTest::addColumn<qint64>("current");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("tone");

    QTest::newRow("20 red") << qint64(20) << qint64(100) << 20 << int(SystemTone::dangerRed);
    QTest::newRow("21 amber") << qint64(21) << qint64(100) << 21 << int(SystemTone::warningAmber);
    QTest::newRow("50 amber") << qint64(50) << qint64(100) << 50 << int(SystemTone::warningAmber);
    QTest::newRow("51 green") << qint64(51) << qint64(100) << 51 << int(SystemTone::successGreen);
    // The percentage is cut, not rounded: 4999 * 100 / 10000 is 49.99 and gives 49.
    QTest::newRow("4999 of 10000 is 49") << qint64(4999) << qint64(10000) << 49 << int(SystemTone::warningAmber);
    // A reported charge of 0 is red, whereas a model that has no source at all shows level 0 in
    // green.
    QTest::newRow("0 red") << qint64(0) << qint64(5000) << 0 << int(SystemTone::dangerRed);
}

void TestBatteryChecker::levelAndTone()
{
    QFETCH(qint64, current);
    QFETCH(qint64, max);
    QFETCH(int, level);
    QFETCH(int, tone);

    ScriptedPowerSources sources;
    // Has to be set before the model is made, because the values checked below come from the
    // constructor's reading.
    sources.next = QList{battery(current, max)};
    ManualTimeSource time;
    BatteryCheckerViewModel model(sources, time);
    QCOMPARE(model.batteryLevel(), level);
    QCOMPARE(int(model.batteryTone()), tone);
}

// The cycle counts lie on the borders of the ratings: 299 is the last low one, 300 the first
// moderate one, 799 the last moderate one and 800 the first high one.
void TestBatteryChecker::ratings_data()
{
    QTest::addColumn<QString>("health");  // empty: not reported
    QTest::addColumn<qint64>("cycles");   // -1: not reported
    QTest::addColumn<qint64>("millivolts");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QList<int>>("tones");

    // The tones are kept as int because that is how the rows' tone role is read back and compared.
    const int green = SystemTone::successGreen, amber = SystemTone::warningAmber, red = SystemTone::dangerRed,
              blue = SystemTone::accentBlue, cyan = SystemTone::accentCyan;
    const QStringList hc{"Battery Health", "Cycle Count"};
    QTest::newRow("good, 299") << "Good" << qint64(299) << qint64(-1) << hc << QStringList{"Good", "299"}
                               << QStringList{"✅ Good", "✅ Low"} << QList<int>{green, green};
    // Health is recognised whatever its case and shown in a fixed spelling: "fair" becomes "Fair".
    QTest::newRow("fair, 300") << "fair" << qint64(300) << qint64(-1) << hc << QStringList{"Fair", "300"}
                               << QStringList{"⚠️ Fair", "⚠️ Moderate"} << QList<int>{amber, amber};
    QTest::newRow("poor, 799") << "POOR" << qint64(799) << qint64(-1) << hc << QStringList{"Poor", "799"}
                               << QStringList{"❌ Poor", "⚠️ Moderate"} << QList<int>{red, amber};
    // Both words get their capital back, and the condition is rated like "Poor" although its value
    // keeps its own text.
    QTest::newRow("check battery in mixed case, 800")
        << "cHECK bAttery" << qint64(800) << qint64(-1) << hc << QStringList{"Check Battery", "800"}
        << QStringList{"❌ Poor", "❌ High"} << QList<int>{red, red};
    // A health text outside the known ones is passed through unchanged with a neutral blue tone.
    // The absent cycle count gives no row, so just one is left.
    QTest::newRow("unknown health kept as reported")
        << "Overheat" << qint64(-1) << qint64(-1) << QStringList{"Battery Health"} << QStringList{"Overheat"}
        << QStringList{"ℹ️ Overheat"} << QList<int>{blue};
    // 12600 mV / 1000 is shown with two decimals, as 12.60 V. Voltage is not rated, so its status
    // is only a symbol.
    QTest::newRow("voltage 12600 mV") << "" << qint64(-1) << qint64(12600) << QStringList{"Voltage"} << QStringList{"12.60 V"}
                                      << QStringList{"⚡️"} << QList<int>{cyan};
}

void TestBatteryChecker::ratings()
{
    QFETCH(QString, health);
    QFETCH(qint64, cycles);
    QFETCH(qint64, millivolts);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, values);
    QFETCH(QStringList, statuses);
    QFETCH(QList<int>, tones);

    PowerSourceDescription source;
    // The table's "not reported" markers are turned into fields left unset. Passing on -1 itself
    // would test a reported negative value instead of a missing one.
    if (!health.isEmpty())
        source.batteryHealth = health;
    if (cycles >= 0)
        source.cycleCount = cycles;
    if (millivolts >= 0)
        source.voltageMillivolts = millivolts;
    ScriptedPowerSources sources;
    sources.next = QList{source};
    ManualTimeSource time;
    BatteryCheckerViewModel model(sources, time);
    const QVariantList rows = rowsOf(model.batteryInfoItemsModel());
    // Whole lists are compared, so an extra row, a missing one or a changed order fails as well as
    // a wrong text.
    QCOMPARE(column(rows, "label"), labels);
    QCOMPARE(column(rows, "value"), values);
    QCOMPARE(column(rows, "status"), statuses);
    QList<int> readTones;
    for (const QVariant& row : rows)
        readTones << row.toMap().value(QStringLiteral("tone")).toInt();
    QCOMPARE(readTones, tones);
}

// At most one time row appears: the time to empty if it is above zero, otherwise the time to full
// if that is above zero, otherwise none.
void TestBatteryChecker::timeRowIsToEmptyElseToFull_data()
{
    QTest::addColumn<qint64>("toEmpty"); // -1: not reported
    QTest::addColumn<qint64>("toFull");
    QTest::addColumn<QStringList>("rows"); // "label=value"

    QTest::newRow("to empty 90") << qint64(90) << qint64(-1) << QStringList{"Time Remaining=1h 30m"};
    // 125 minutes is 2 * 60 + 5, shown as 2h 5m; the 30 minutes to full are ignored because the
    // time to empty is usable.
    QTest::newRow("to empty wins") << qint64(125) << qint64(30) << QStringList{"Time Remaining=2h 5m"};
    QTest::newRow("to empty 0, to full 90") << qint64(0) << qint64(90) << QStringList{"Time to Full=1h 30m"};
    // Unlike the marker -1, this -5 does reach the model, as a reported but unusable time.
    QTest::newRow("to empty negative, to full 90") << qint64(-5) << qint64(90) << QStringList{"Time to Full=1h 30m"};
    QTest::newRow("both 0") << qint64(0) << qint64(0) << QStringList{};
    // The hours are written even when they are zero.
    QTest::newRow("under an hour") << qint64(59) << qint64(-1) << QStringList{"Time Remaining=0h 59m"};
}

void TestBatteryChecker::timeRowIsToEmptyElseToFull()
{
    QFETCH(qint64, toEmpty);
    QFETCH(qint64, toFull);
    QFETCH(QStringList, rows);

    PowerSourceDescription source;
    // Compares with -1 exactly, not with "below zero", so that the -5 row is handed to the model.
    if (toEmpty != -1)
        source.timeToEmptyMinutes = toEmpty;
    if (toFull != -1)
        source.timeToFullMinutes = toFull;
    ScriptedPowerSources sources;
    sources.next = QList{source};
    ManualTimeSource time;
    BatteryCheckerViewModel model(sources, time);
    QStringList read;
    // Label and value are joined so that one comparison shows both which time was chosen and how
    // it was written.
    for (const QVariant& row : rowsOf(model.batteryInfoItemsModel()))
        read << row.toMap().value(QStringLiteral("label")).toString() + QLatin1Char('=') + row.toMap().value(QStringLiteral("value")).toString();
    QCOMPARE(read, rows);
}

// Runs the real sysfs reader on a fixture tree, first on mains and charging, then unplugged, with
// the same model kept across the change.
void TestBatteryChecker::sysfsBatteryOnMainsGivesChargingRows()
{
    FixtureTree root;
    const auto write = [&root](const QString& path, const QByteArray& value) { QVERIFY(root.write(path, value)); };
    write(QStringLiteral("AC/type"), "Mains");
    write(QStringLiteral("AC/online"), "1");
    write(QStringLiteral("BAT0/type"), "Battery");
    write(QStringLiteral("BAT0/status"), "Charging");
    // 4999000 of 10000000 is 49.99 percent, cut to 49, the same cut as for scripted sources.
    write(QStringLiteral("BAT0/energy_now"), "4999000");
    write(QStringLiteral("BAT0/energy_full"), "10000000");
    write(QStringLiteral("BAT0/cycle_count"), "42");
    // The fixture root stands in for the folder that holds the supplies, so AC and BAT0 lie
    // directly below it.
    const auto sources = PowerSources::createSystem(root.path());
    ManualTimeSource time;
    BatteryCheckerViewModel model(*sources, time);

    QCOMPARE(model.batteryLevel(), 49);
    QCOMPARE(model.batteryState(), QStringLiteral("Charging"));
    QVERIFY(model.isCharging());
    // value(0) gives an empty QVariant when there are no rows, so a missing row fails the
    // comparisons below instead of reading past the end.
    const QVariantMap first = rowsOf(model.batteryInfoItemsModel()).value(0).toMap();
    QCOMPARE(first.value(QStringLiteral("label")).toString(), QStringLiteral("Power Source"));
    QCOMPARE(first.value(QStringLiteral("value")).toString(), QStringLiteral("AC Power"));
    QCOMPARE(first.value(QStringLiteral("status")).toString(), QStringLiteral("🔌"));
    QCOMPARE(first.value(QStringLiteral("tone")).toInt(), int(SystemTone::successGreen));
    // The tree has no health, voltage or time attributes, and none of them may leave an empty row
    // behind.
    QCOMPARE(column(rowsOf(model.batteryInfoItemsModel()), "label"), QStringList({"Power Source", "Cycle Count"}));

    // Both attributes change together, as they do when a charger is unplugged. The model shows
    // nothing of it until updateBatteryInfo reads again.
    write(QStringLiteral("AC/online"), "0");
    write(QStringLiteral("BAT0/status"), "Discharging");
    model.updateBatteryInfo();
    // The kernel's "Discharging" is not shown as such: the state text is "On Battery".
    QCOMPARE(model.batteryState(), QStringLiteral("On Battery"));
    const QVariantMap onBattery = rowsOf(model.batteryInfoItemsModel()).value(0).toMap();
    QCOMPARE(onBattery.value(QStringLiteral("value")).toString(), QStringLiteral("Battery"));
    QCOMPARE(onBattery.value(QStringLiteral("status")).toString(), QStringLiteral("🔋"));
    QCOMPARE(onBattery.value(QStringLiteral("tone")).toInt(), int(SystemTone::accentBlue));
    // Every reading builds new rows.
    QVERIFY(onBattery.value(QStringLiteral("id")) != first.value(QStringLiteral("id")));
}

// Rows are gathered from all sources in order, but there is a single level, and the last source
// sets it: 15 replaces 90, and the tone follows to red.
void TestBatteryChecker::twoSourcesListBothAndKeepTheSecondLevel()
{
    PowerSourceDescription first = battery(90, 100);
    first.cycleCount = 10;
    PowerSourceDescription second = battery(15, 100);
    second.cycleCount = 900;
    ScriptedPowerSources sources;
    sources.next = QList{first, second};
    ManualTimeSource time;
    BatteryCheckerViewModel model(sources, time);
    QCOMPARE(model.batteryLevel(), 15);
    QCOMPARE(model.batteryTone(), SystemTone::dangerRed);
    QCOMPARE(column(rowsOf(model.batteryInfoItemsModel()), "value"), QStringList({"10", "900"}));
}

void TestBatteryChecker::failureKeepsWhatWasShownUntilAReadingSucceeds()
{
    PowerSourceDescription source = battery(30, 100);
    source.isCharging = true;
    source.cycleCount = 5;
    ScriptedPowerSources sources;
    sources.next = QList{source};
    ManualTimeSource time;
    BatteryCheckerViewModel model(sources, time);
    // These rows include their ids, and every successful reading creates new ids. Finding them
    // equal later proves that the failed reading did not rebuild the list.
    const QVariantList rows = rowsOf(model.batteryInfoItemsModel());

    sources.next = std::nullopt;
    // The spy is attached after the constructor has filled the rows, so the count covers only what
    // the failed reading does.
    QSignalSpy itemsChanged(model.batteryInfoItemsModel(), &QAbstractItemModel::modelReset);
    model.updateBatteryInfo();
    QCOMPARE(model.errorMessage(), noBattery);
    QCOMPARE(rowsOf(model.batteryInfoItemsModel()), rows);
    QCOMPARE(itemsChanged.count(), 0);
    QCOMPARE(model.batteryLevel(), 30);
    QCOMPARE(model.batteryState(), QStringLiteral("Charging"));

    // The next successful reading has to clear the error message, or it would stay beside current
    // values.
    sources.next = QList{source};
    model.updateBatteryInfo();
    QCOMPARE(model.errorMessage(), QString());
}

void TestBatteryChecker::emptyListIsNoFailure()
{
    ScriptedPowerSources sources;
    sources.next = QList<PowerSourceDescription>{};
    ManualTimeSource time;
    BatteryCheckerViewModel model(sources, time);
    QCOMPARE(model.errorMessage(), QString());
    QVERIFY(rowsOf(model.batteryInfoItemsModel()).isEmpty());
    // With no source to compute from, the level is 0 and the tone green, so an absent battery does
    // not look like an empty one.
    QCOMPARE(model.batteryLevel(), 0);
    QCOMPARE(model.batteryTone(), SystemTone::successGreen);
    QCOMPARE(model.batteryState(), QStringLiteral("Unknown"));
}

void TestBatteryChecker::maxCapacityBelowOneLeavesTheLevel()
{
    ScriptedPowerSources sources;
    sources.next = QList{battery(70, 100)};
    ManualTimeSource time;
    BatteryCheckerViewModel model(sources, time);
    // A maximum of 0 cannot be divided by, so this source must leave the level alone: 70 and its
    // green tone stay from the first reading.
    sources.next = QList{battery(10, 0)};
    model.updateBatteryInfo();
    QCOMPARE(model.batteryLevel(), 70);
    QCOMPARE(model.batteryTone(), SystemTone::successGreen);
}

void TestBatteryChecker::monitoringReadsEveryFiveSecondsUntilStopped()
{
    ScriptedPowerSources sources;
    ManualTimeSource time;
    BatteryCheckerViewModel model(sources, time);
    // This one reading comes from the constructor; no timer is involved yet.
    QCOMPARE(sources.reads, 1);
    model.startMonitoring();
    QVERIFY(model.isMonitoring());
    // Starting reads at once, so the first values do not have to wait for a full period.
    QCOMPARE(sources.reads, 2);
    // One millisecond short of the period nothing may happen; the next millisecond completes the
    // 5000.
    time.advance(4999);
    QCOMPARE(sources.reads, 2);
    time.advance(1);
    QCOMPARE(sources.reads, 3);
    // The refresh button reads at once and leaves the timer's rhythm as it was.
    time.advance(2000);
    model.updateBatteryInfo();
    QCOMPARE(sources.reads, 4);
    // 2000 + 3000 completes the period that began at the last tick. Had the manual reading
    // restarted the timer, the next one would be due only 2000 ms later.
    time.advance(3000);
    QCOMPARE(sources.reads, 5);
    // A second start keeps one timer.
    model.startMonitoring();
    QCOMPARE(time.pendingTimers(), 1);

    model.stopMonitoring();
    QVERIFY(!model.isMonitoring());
    QVERIFY(!model.hasTimer());
    // Taken after stopping, so the check does not depend on whether the second start made a
    // reading of its own.
    const int reads = sources.reads;
    // A minute is twelve periods, so a timer that was still running would show in the count.
    time.advance(60000);
    QCOMPARE(sources.reads, reads);
}

void TestBatteryChecker::aDiscardedModelLeavesNoTimer()
{
    ScriptedPowerSources sources;
    // Sources and clock live outside the inner block, so they can still be asked about the model
    // after it is gone.
    ManualTimeSource time;
    {
        BatteryCheckerViewModel model(sources, time);
        model.startMonitoring();
        QCOMPARE(time.pendingTimers(), 1);
    }
    // The destructor has to cancel the timer, since nobody called stopMonitoring. A timer left
    // behind would fire into a destroyed model.
    QCOMPARE(time.pendingTimers(), 0);
    const int reads = sources.reads;
    time.advance(20000);
    QCOMPARE(sources.reads, reads);
}

VENDRAKE_TEST_MAIN_CORE(TestBatteryChecker)
#include "tst_batterychecker.moc"
