// The RAM monitor's model over fixture meminfo files: the figures in GB, the percentage cut
// towards zero, the pressure bands, the failure line that changes nothing, and the 2-second
// monitoring on a clock moved by hand.
#include "FixtureTree.h"
#include "ManualTimeSource.h"
#include "TestMain.h"

#include "platform/Console.h"
#include "tools/system/model/RAMMonitorViewModel.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// A proc folder whose meminfo the test rewrites; used is total − available.
class FixtureProc {
public:
    // m_tree is declared before m_statistics, so it is built first and its path exists when the
    // reader is created; on destruction the reader goes before the folder it reads.
    FixtureProc() : m_statistics(HostStatistics::createSystem(m_tree.path())) {}

    void set(quint64 totalKiB, quint64 availableKiB)
    {
        // MemFree stays at 1 kB whatever the arguments, so a reading that took free instead of
        // available memory would miss the expected figures: total 1000 with 491 available has to
        // give 509 in use, not 999.
        write(QStringLiteral("MemTotal:  %1 kB\nMemFree:  1 kB\nMemAvailable:  %2 kB").arg(totalKiB).arg(availableKiB).toLatin1());
    }
    // QVERIFY in a helper returns from the helper alone: a failed write marks the test as failed,
    // but the calling test runs on.
    void write(const QByteArray& content) { QVERIFY(m_tree.write(QStringLiteral("meminfo"), content)); }
    void remove() { m_tree.remove(QStringLiteral("meminfo")); }
    HostStatistics& statistics() { return *m_statistics; }

private:
    FixtureTree m_tree;
    std::unique_ptr<HostStatistics> m_statistics;
};

const QString errorLine = QStringLiteral("Error getting VM statistics");

} // namespace

// QtTest runs each private slot as a test in the order declared, except bands_data, which supplies
// the rows for bands. Q_OBJECT in a .cpp needs the .moc include at the end of the file.
class TestRAMMonitor : public QObject {
    Q_OBJECT

private slots:
    void bands_data();
    void bands();
    void figuresArriveATurnLaterInGigabytes();
    void percentageIsCutNotRounded();
    void failedReadPrintsAndKeepsEverything();
    void monitoringReadsEveryTwoSecondsUntilStopped();
};

void TestRAMMonitor::bands_data()
{
    QTest::addColumn<int>("percentage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tone");

    // The rows stand on both sides of each limit (49 and 50, 74 and 75, 89 and 90), so a limit
    // moved by one fails a row.
    QTest::newRow("49") << 49 << "Normal" << int(SystemTone::successGreen);
    QTest::newRow("50") << 50 << "Moderate" << int(SystemTone::accentBlue);
    QTest::newRow("74") << 74 << "Moderate" << int(SystemTone::accentBlue);
    QTest::newRow("75") << 75 << "High" << int(SystemTone::warningAmber);
    QTest::newRow("89") << 89 << "High" << int(SystemTone::warningAmber);
    QTest::newRow("90") << 90 << "Critical" << int(SystemTone::dangerRed);
    QTest::newRow("100") << 100 << "Critical" << int(SystemTone::dangerRed);
}

void TestRAMMonitor::bands()
{
    QFETCH(int, percentage);
    QFETCH(QString, text);
    QFETCH(int, tone);

    // Through a reading: 1,000 KiB of which `percentage` tenths of a percent are in use.
    FixtureProc proc;
    // For 49 the available part is 1000 − 490 = 510 KiB, which leaves 490 in use, exactly 49 %;
    // for 100 nothing is available.
    proc.set(1000, quint64(1000 - percentage * 10));
    ManualTimeSource time;
    RAMMonitorViewModel model(proc.statistics(), time);
    // The first reading is published on a later turn of the event loop, so the test polls. The
    // starting 0 cannot pass by accident, as the lowest row is 49.
    QTRY_COMPARE(model.usagePercentage(), percentage);
    QCOMPARE(model.memoryPressure(), text);
    QCOMPARE(int(model.memoryPressureTone()), tone);
}

void TestRAMMonitor::figuresArriveATurnLaterInGigabytes()
{
    FixtureProc proc;
    // In KiB, 16 × 1024 × 1024 is 16 GB and 4 × 1024 × 1024 is 4 GB, which leaves 12 GB, or 75 %,
    // in use.
    proc.set(16ull * 1024 * 1024, 4ull * 1024 * 1024);
    ManualTimeSource time;
    RAMMonitorViewModel model(proc.statistics(), time);
    // The spy is attached before the event loop turns, so it sees the first publication; the
    // checks before the wait rely on nothing having run the loop yet.
    QSignalSpy changed(&model, &RAMMonitorViewModel::figuresChanged);
    // The first frame: zeros, 0 % and "Normal" in green.
    QCOMPARE(model.totalMemoryGB(), 0.0);
    QCOMPARE(model.usagePercentage(), 0);
    QCOMPARE(model.memoryPressure(), QStringLiteral("Normal"));
    QCOMPARE(model.memoryPressureTone(), SystemTone::successGreen);
    QVERIFY(changed.wait(1000));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.totalMemoryGB(), 16.0);
    QCOMPARE(QString::asprintf("%.2f GB", model.totalMemoryGB()), QStringLiteral("16.00 GB"));
    QCOMPARE(model.usedMemoryGB(), 12.0);
    QCOMPARE(model.freeMemoryGB(), 4.0);
    QCOMPARE(model.usagePercentage(), 75);
    QCOMPARE(model.memoryPressure(), QStringLiteral("High"));
}

void TestRAMMonitor::percentageIsCutNotRounded()
{
    FixtureProc proc;
    proc.set(1000, 491); // 50.9 % in use
    ManualTimeSource time;
    RAMMonitorViewModel model(proc.statistics(), time);
    // Rounding would give 51, which is "Moderate" too, so this number and not the band below tells
    // the two apart.
    QTRY_COMPARE(model.usagePercentage(), 50);
    QCOMPARE(model.memoryPressure(), QStringLiteral("Moderate"));
}

void TestRAMMonitor::failedReadPrintsAndKeepsEverything()
{
    FixtureProc proc;
    proc.set(1000, 100);
    ManualTimeSource time;
    RAMMonitorViewModel model(proc.statistics(), time);
    QTRY_COMPARE(model.usagePercentage(), 90);
    // Starting publishes a reading of its own without the clock moving. It is waited for here, or
    // it would arrive after the file is gone and upset the count of changes below.
    QSignalSpy firstRead(&model, &RAMMonitorViewModel::figuresChanged);
    model.startMonitoring();
    QVERIFY(firstRead.wait(1000));

    ConsoleCapture capture;
    proc.remove();
    QSignalSpy changed(&model, &RAMMonitorViewModel::figuresChanged);
    // Two separate steps of one interval each make two failed readings, hence two lines.
    time.advance(2000);
    time.advance(2000);
    // Lets anything still queued be delivered before the test claims that no change was signalled.
    QCoreApplication::processEvents();
    QCOMPARE(capture.lines(), QStringList({errorLine, errorLine}));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(model.usagePercentage(), 90);
    QCOMPARE(model.memoryPressure(), QStringLiteral("Critical"));
    // A failed reading leaves the timer running, so monitoring can recover once the file is back.
    QVERIFY(model.hasTimer());

    // A meminfo without the figures fails the same way.
    proc.write("MemTotal: 1000 kB");
    capture.clear();
    // Called directly with the clock standing still, so the single line comes from this call and
    // is printed before it returns.
    model.updateMemoryInfo();
    QCOMPARE(capture.lines(), QStringList({errorLine}));
}

void TestRAMMonitor::monitoringReadsEveryTwoSecondsUntilStopped()
{
    FixtureProc proc;
    proc.set(1000, 900);
    ManualTimeSource time;
    RAMMonitorViewModel model(proc.statistics(), time);
    QTRY_COMPARE(model.usagePercentage(), 10);
    model.startMonitoring();
    QVERIFY(model.isMonitoring());

    proc.set(1000, 400);
    // One millisecond short of the interval. The file already says 60 %, so a reading taken too
    // early would show.
    time.advance(1999);
    QCoreApplication::processEvents();
    QCOMPARE(model.usagePercentage(), 10);
    time.advance(1);
    QTRY_COMPARE(model.usagePercentage(), 60);

    model.stopMonitoring();
    QVERIFY(!model.isMonitoring());
    QCOMPARE(time.pendingTimers(), 0);
    proc.set(1000, 50);
    // Five intervals pass over a file that now says 95 %; staying at 60 shows that no reading took
    // place after the stop.
    time.advance(10000);
    QCoreApplication::processEvents();
    QCOMPARE(model.usagePercentage(), 60);
}

VENDRAKE_TEST_MAIN_CORE(TestRAMMonitor)
#include "tst_rammonitor.moc"
