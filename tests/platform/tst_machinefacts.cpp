// Memory figures and device facts as the kernel's files give them: fixture trees written by the
// test, and this machine's own /proc/meminfo checked against free(1).
#include "FixtureTree.h"
#include "TestMain.h"

#include "platform/DeviceInfo.h"
#include "platform/HostStatistics.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {

// A root folder with the given files (relative path → content).
class FixtureRoot : public FixtureTree {
public:
    explicit FixtureRoot(const QMap<QString, QByteArray>& files)
    {
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            write(it.key(), it.value(), true);
    }
};

const QByteArray meminfo16GB = "MemTotal:       16777216 kB\n"
                               "MemFree:         1048576 kB\n"
                               "MemAvailable:    4194304 kB\n"
                               "Buffers:          262144 kB\n"
                               "HugePages_Total:       0\n";

} // namespace

class TestMachineFacts : public QObject {
    Q_OBJECT

private slots:
    void memoryIsUsedAndAvailableOfTheTotal_data();
    void memoryIsUsedAndAvailableOfTheTotal();
    void thisMachinesMemoryAgreesWithFree();
    void deviceFactsComeFromTheirFiles();
    void osVersionIsPaddedToThreeParts_data();
    void osVersionIsPaddedToThreeParts();
    void missingFilesGiveEmptyFactsAndNoScreenWithoutAGui();
};

void TestMachineFacts::memoryIsUsedAndAvailableOfTheTotal_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<bool>("readable");
    QTest::addColumn<quint64>("physical");
    QTest::addColumn<quint64>("used");

    QTest::newRow("16 GB") << meminfo16GB << true << quint64(16) * 1024 * 1024 * 1024 << quint64(12) * 1024 * 1024 * 1024;
    QTest::newRow("keys in another order") << QByteArray("MemAvailable: 491 kB\nSwapTotal: 0 kB\nMemTotal: 1000 kB\n") << true
                                           << quint64(1000 * 1024) << quint64(509 * 1024);
    QTest::newRow("no MemAvailable") << QByteArray("MemTotal: 1000 kB\nMemFree: 10 kB\n") << false << quint64(0) << quint64(0);
    QTest::newRow("garbled total") << QByteArray("MemTotal: many kB\nMemAvailable: 10 kB\n") << false << quint64(0) << quint64(0);
    QTest::newRow("available above total") << QByteArray("MemTotal: 10 kB\nMemAvailable: 20 kB\n") << false << quint64(0) << quint64(0);
    QTest::newRow("no file") << QByteArray() << false << quint64(0) << quint64(0);
}

void TestMachineFacts::memoryIsUsedAndAvailableOfTheTotal()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, readable);
    QFETCH(quint64, physical);
    QFETCH(quint64, used);

    FixtureRoot proc(content.isEmpty() ? QMap<QString, QByteArray>{} : QMap<QString, QByteArray>{{QStringLiteral("meminfo"), content}});
    const auto memory = HostStatistics::createSystem(proc.path())->memory();
    QCOMPARE(bool(memory), readable);
    if (!memory)
        return;
    QCOMPARE(memory->physicalBytes, physical);
    QCOMPARE(memory->usedBytes, used);
    QCOMPARE(memory->freeBytes, physical - used);
}

void TestMachineFacts::thisMachinesMemoryAgreesWithFree()
{
    const QString free = QStandardPaths::findExecutable(QStringLiteral("free"));
    if (free.isEmpty())
        QSKIP("free(1) is not installed");
    QProcess process;
    process.start(free, {QStringLiteral("-b")});
    QVERIFY(process.waitForFinished(10000));
    // "Mem:  total used free shared buff/cache available"
    QStringList mem;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
        if (line.startsWith("Mem:"))
            mem = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
    QCOMPARE(mem.size(), 7);
    const auto memory = HostStatistics::createSystem()->memory();
    QVERIFY(memory);
    QCOMPARE(memory->physicalBytes, mem.at(1).toULongLong());
    // Both read the kernel's figures a moment apart: available memory may move a little.
    const double available = mem.at(6).toDouble();
    QVERIFY2(std::abs(double(memory->freeBytes) - available) < 64.0 * 1024 * 1024,
             qPrintable(QStringLiteral("%1 against %2").arg(memory->freeBytes).arg(mem.at(6))));
    QCOMPARE(memory->usedBytes + memory->freeBytes, memory->physicalBytes);
}

void TestMachineFacts::deviceFactsComeFromTheirFiles()
{
    FixtureRoot root({{QStringLiteral("proc/sys/kernel/hostname"), "studio-7\n"},
                      {QStringLiteral("proc/sys/kernel/arch"), "aarch64\n"},
                      {QStringLiteral("proc/uptime"), "90061.87 350000.12\n"},
                      {QStringLiteral("proc/meminfo"), meminfo16GB},
                      {QStringLiteral("etc/os-release"), "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n"},
                      {QStringLiteral("sys/devices/system/cpu/online"), "0-5,7\n"},
                      {QStringLiteral("sys/devices/system/cpu/present"), "0-7\n"}});
    const auto device = DeviceInfo::createSystem(root.path());
    QCOMPARE(device->hostName(), QStringLiteral("studio-7"));
    QCOMPARE(device->machine(), QStringLiteral("aarch64"));
    const DeviceInfo::Version version = device->osVersion();
    QCOMPARE(QList<int>({version.major, version.minor, version.patch}), QList<int>({12, 0, 0}));
    QCOMPARE(device->activeProcessorCount(), 7);
    QCOMPARE(device->processorCount(), 8);
    QCOMPARE(device->uptimeSeconds(), 90061.87);
    QCOMPARE(device->physicalMemory(), quint64(16) * 1024 * 1024 * 1024);
}

void TestMachineFacts::osVersionIsPaddedToThreeParts_data()
{
    QTest::addColumn<QByteArray>("osRelease");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QList<int>>("version");

    QTest::newRow("quoted major") << QByteArray("VERSION_ID=\"12\"\n") << "etc/os-release" << QList<int>{12, 0, 0};
    QTest::newRow("bare two parts") << QByteArray("VERSION_ID=22.04\n") << "etc/os-release" << QList<int>{22, 4, 0};
    QTest::newRow("three parts, single quotes") << QByteArray("VERSION_ID='3.19.1'\n") << "etc/os-release" << QList<int>{3, 19, 1};
    QTest::newRow("vendor copy only") << QByteArray("VERSION_ID=40\n") << "usr/lib/os-release" << QList<int>{40, 0, 0};
    QTest::newRow("rolling release without a version") << QByteArray("NAME=Arch\n") << "etc/os-release" << QList<int>{0, 0, 0};
}

void TestMachineFacts::osVersionIsPaddedToThreeParts()
{
    QFETCH(QByteArray, osRelease);
    QFETCH(QString, where);
    QFETCH(QList<int>, version);

    FixtureRoot root({{where, osRelease}});
    const DeviceInfo::Version read = DeviceInfo::createSystem(root.path())->osVersion();
    QCOMPARE(QList<int>({read.major, read.minor, read.patch}), version);
}

void TestMachineFacts::missingFilesGiveEmptyFactsAndNoScreenWithoutAGui()
{
    FixtureRoot root({});
    const auto device = DeviceInfo::createSystem(root.path());
    QCOMPARE(device->hostName(), QString());
    QCOMPARE(device->machine(), QString());
    QCOMPARE(device->uptimeSeconds(), 0.0);
    QCOMPARE(device->physicalMemory(), quint64(0));
    // The processor counts fall back to the running system's.
    QVERIFY(device->processorCount() >= device->activeProcessorCount());
    QVERIFY(device->activeProcessorCount() >= 1);
    // A QCoreApplication has no screens.
    QVERIFY(!device->mainScreen());
}

VENDRAKE_TEST_MAIN_CORE(TestMachineFacts)
#include "tst_machinefacts.moc"
