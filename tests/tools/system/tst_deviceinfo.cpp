// Device information's model: the seven rows from a fixture root, published a main-loop turn
// later; the uptime and resolution texts; six rows without a screen (this test has no GUI).
#include "FixtureTree.h"
#include "ModelRows.h"
#include "TestMain.h"

#include "tools/system/model/DeviceInfoViewModel.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Turns one role of all rows into texts in row order, so labels, values, icons and ids can each be
// compared as a list.
QStringList column(const QVariantList& rows, const char* key)
{
    QStringList values;
    for (const QVariant& row : rows)
        values << row.toMap().value(QString::fromLatin1(key)).toString();
    return values;
}

} // namespace

// The two text functions are checked directly with numbers. The other tests run a model over a
// fixture root, which has to be filled before the model reads it in a later turn of the event
// loop.
class TestDeviceInfo : public QObject {
    Q_OBJECT

private slots:
    void uptimeTexts_data();
    void uptimeTexts();
    void resolutionIsInPixels_data();
    void resolutionIsInPixels();
    void rowsArriveATurnLaterWithoutAScreen();
    void eachModelReadsAfreshWithNewIdentities();
};

void TestDeviceInfo::uptimeTexts_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("59 s") << 59.0 << "0h 0m";
    QTest::newRow("3,661 s") << 3661.0 << "1h 1m";
    // Parts of a second are cut: rounding 86399.9 up to 86400 would already show a day.
    QTest::newRow("just under a day") << 86399.9 << "23h 59m";
    // The days appear from exactly 86400 seconds on, and the hours and minutes stay even when they
    // are zero.
    QTest::newRow("exactly a day") << 86400.0 << "1d 0h 0m";
    // 90061 is 86400 + 3600 + 60 + 1, one of each unit; the last second is dropped.
    QTest::newRow("90,061 s") << 90061.0 << "1d 1h 1m";
    QTest::newRow("40 days") << 40.0 * 86400 + 7260 << "40d 2h 1m";
}

void TestDeviceInfo::uptimeTexts()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(DeviceInfoViewModel::uptimeText(seconds), text);
}

void TestDeviceInfo::resolutionIsInPixels_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("text");

    QTest::newRow("1440 x 900 at 2") << 1440.0 << 900.0 << 2.0 << "2880 x 1800";
    QTest::newRow("1920 x 1080 at 1") << 1920.0 << 1080.0 << 1.0 << "1920 x 1080";
    // 1707 * 1.5 = 2560.5 and 1067 * 1.5 = 1600.5; both are cut, where rounding up would give 2561
    // x 1601.
    QTest::newRow("fractional scale cut") << 1707.0 << 1067.0 << 1.5 << "2560 x 1600";
    QTest::newRow("1280 x 720 at 1.25") << 1281.0 << 721.0 << 1.25 << "1601 x 901";
}

void TestDeviceInfo::resolutionIsInPixels()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, scale);
    QFETCH(QString, text);
    QCOMPARE(DeviceInfoViewModel::resolutionText(width, height, scale), text);
}

void TestDeviceInfo::rowsArriveATurnLaterWithoutAScreen()
{
    FixtureTree root;
    root.write(QStringLiteral("proc/sys/kernel/hostname"), "studio-7\n", true);
    root.write(QStringLiteral("proc/sys/kernel/arch"), "x86_64\n", true);
    // The uptime is the first number. 90061.5 seconds gives 1d 1h 1m, and the second number plays
    // no part.
    root.write(QStringLiteral("proc/uptime"), "90061.5 1.0\n", true);
    // 16777216 kB / 1024 / 1024 is 16, shown as 16 GB.
    root.write(QStringLiteral("proc/meminfo"), "MemTotal: 16777216 kB\nMemAvailable: 1 kB\n", true);
    // The quotes are removed and the missing parts filled with zeros, so "12" is shown as 12.0.0.
    root.write(QStringLiteral("etc/os-release"), "VERSION_ID=\"12\"\n", true);
    root.write(QStringLiteral("sys/devices/system/cpu/online"), "0-7\n", true);
    root.write(QStringLiteral("sys/devices/system/cpu/present"), "0-7\n", true);
    const auto device = DeviceInfo::createSystem(root.path());
    DeviceInfoViewModel model(*device);
    // Attached before the event loop runs again, so the reset that publishes the rows cannot be
    // missed.
    QSignalSpy changed(model.deviceDetailsModel(), &QAbstractItemModel::modelReset);
    // The constructor must return with no rows; they come only once wait() below runs the event
    // loop.
    QVERIFY(rowsOf(model.deviceDetailsModel()).isEmpty());
    QVERIFY(changed.wait(1000));

    const QVariantList rows = rowsOf(model.deviceDetailsModel());
    // Six labels and no resolution: without a screen that row is left out, not shown empty.
    QCOMPARE(column(rows, "label"), QStringList({"Device Name", "Model ID", "OS Version", "Processors", "System Uptime",
                                                 "Total Memory"}));
    QCOMPARE(column(rows, "value"), QStringList({"studio-7", "x86_64", "12.0.0", "8 Cores Active / 8 Total", "1d 1h 1m",
                                                 "16 GB"}));
    QCOMPARE(column(rows, "icon"), QStringList({"tag.fill", "iphone.gen3", "gearshape.fill", "cpu", "clock.fill", "memorychip"}));
}

void TestDeviceInfo::eachModelReadsAfreshWithNewIdentities()
{
    FixtureTree root; // nothing there: the fallbacks
    // A list of ranges has to be added up: 0-2 is three processors and 4 is one more, so 4 of the
    // 8 are active.
    root.write(QStringLiteral("sys/devices/system/cpu/online"), "0-2,4\n", true);
    root.write(QStringLiteral("sys/devices/system/cpu/present"), "0-7\n", true);
    const auto device = DeviceInfo::createSystem(root.path());
    DeviceInfoViewModel first(*device);
    DeviceInfoViewModel second(*device);
    QTRY_VERIFY(!rowsOf(first.deviceDetailsModel()).isEmpty() && !rowsOf(second.deviceDetailsModel()).isEmpty());
    QCOMPARE(column(rowsOf(first.deviceDetailsModel()), "value"), column(rowsOf(second.deviceDetailsModel()), "value"));
    // Only the first four values are fixed here; uptime and memory are compared just between the
    // two models.
    QCOMPARE(column(rowsOf(first.deviceDetailsModel()), "value").mid(0, 4),
             QStringList({"Mac", "Unknown", "0.0.0", "4 Cores Active / 8 Total"}));
    const QStringList firstIds = column(rowsOf(first.deviceDetailsModel()), "id");
    // Equal values must still get different ids, so rows of one model cannot be mistaken for rows
    // of the other.
    for (const QString& id : column(rowsOf(second.deviceDetailsModel()), "id"))
        QVERIFY(!firstIds.contains(id));
}

VENDRAKE_TEST_MAIN_CORE(TestDeviceInfo)
#include "tst_deviceinfo.moc"
