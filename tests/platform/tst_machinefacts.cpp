// Memory figures and device facts as the kernel's files give them: fixture trees written by the
// test, and this machine's own /proc/meminfo checked against free(1).
#include "FixtureTree.h"
#include "TestMain.h"

#include "platform/DeviceInfo.h"
#include "platform/HostStatistics.h"
#include "platform/linux/ProcFiles.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A root folder with the given files (relative path → content).
class FixtureRoot : public FixtureTree {
public:
    // One file is written for each map entry, with the key as its place below the root, such as
    // "proc/uptime". An empty map gives a root in which none of the kernel's files exist, which
    // the tests for missing files and FIFOs start from.
    explicit FixtureRoot(const QMap<QString, QByteArray>& files)
    {
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            write(it.key(), it.value(), true);
    }
};

// 16777216 kB is 16 GiB and 4194304 kB is 4 GiB, so the used figure expected from this is 12 GiB.
// MemFree is only 1 GiB: a reader that took it for the available memory would arrive at 15 GiB and
// fail. The last line has no unit, so a reader can't count on "kB" everywhere.
const QByteArray meminfo16GB = "MemTotal:       16777216 kB\n"
                               "MemFree:         1048576 kB\n"
                               "MemAvailable:    4194304 kB\n"
                               "Buffers:          262144 kB\n"
                               "HugePages_Total:       0\n";

} // namespace

// Lets the type serve as a column in cpuLists. The macro specialises a Qt template, so it has to
// stay outside the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<int>)

class TestMachineFacts : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a test with its rows by name: the slot with the "_data" suffix runs first and
    // fills the table, then the test runs once per row. Rename both together, or QFETCH finds no
    // data.
    void memoryIsUsedAndAvailableOfTheTotal_data();
    void memoryIsUsedAndAvailableOfTheTotal();
    void thisMachinesMemoryAgreesWithFree();
    void deviceFactsComeFromTheirFiles();
    void osVersionIsPaddedToThreeParts_data();
    void osVersionIsPaddedToThreeParts();
    void missingFilesGiveEmptyFactsAndNoScreenWithoutAGui();
    void uptimeOutsideAClockReadsAsNone_data();
    void uptimeOutsideAClockReadsAsNone();
    void cpuLists_data();
    void cpuLists();
    void fifosInPlaceOfKernelFilesReadAsMissing();
};

// Rows with readable set to false expect no reading at all. Their two zeros only fill the columns,
// since the test returns before comparing them.
void TestMachineFacts::memoryIsUsedAndAvailableOfTheTotal_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<bool>("readable");
    QTest::addColumn<quint64>("physical");
    QTest::addColumn<quint64>("used");

    QTest::newRow("16 GB") << meminfo16GB << true << quint64(16) * 1024 * 1024 * 1024 << quint64(12) * 1024 * 1024 * 1024;
    // 1000 - 491 = 509 kB used. The total comes last, behind a key that plays no part, so lines
    // have to be found by key and not by position.
    QTest::newRow("keys in another order") << QByteArray("MemAvailable: 491 kB\nSwapTotal: 0 kB\nMemTotal: 1000 kB\n") << true
                                           << quint64(1000 * 1024) << quint64(509 * 1024);
    // MemFree must not stand in for the absent MemAvailable: without the latter there is no
    // reading.
    QTest::newRow("no MemAvailable") << QByteArray("MemTotal: 1000 kB\nMemFree: 10 kB\n") << false << quint64(0) << quint64(0);
    QTest::newRow("garbled total") << QByteArray("MemTotal: many kB\nMemAvailable: 10 kB\n") << false << quint64(0) << quint64(0);
    // Used memory is the total less the available. 10 - 20 in unsigned arithmetic would wrap round
    // to a huge figure, so such a pair has to be refused before the subtraction.
    QTest::newRow("available above total") << QByteArray("MemTotal: 10 kB\nMemAvailable: 20 kB\n") << false << quint64(0) << quint64(0);
    // Floating-point parsers commonly accept "nan" and "inf" as numbers; neither can become a byte
    // count.
    QTest::newRow("total nan") << QByteArray("MemTotal: nan kB\nMemAvailable: 10 kB\n") << false << quint64(0) << quint64(0);
    QTest::newRow("total inf") << QByteArray("MemTotal: inf\nMemAvailable: 10 kB\n") << false << quint64(0) << quint64(0);
    // 2^53 + 1 KiB is a byte past the largest signed 64-bit figure.
    QTest::newRow("total beyond a byte count") << QByteArray("MemTotal: 9007199254740993 kB\nMemAvailable: 10 kB\n") << false
                                               << quint64(0) << quint64(0);
    // The figure is 2^64, one more than a quint64 holds, so it must be refused and not wrap round
    // to 0.
    QTest::newRow("total beyond 64 bits") << QByteArray("MemTotal: 18446744073709551616\nMemAvailable: 10 kB\n") << false
                                          << quint64(0) << quint64(0);
    QTest::newRow("no file") << QByteArray() << false << quint64(0) << quint64(0);
}

void TestMachineFacts::memoryIsUsedAndAvailableOfTheTotal()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, readable);
    QFETCH(quint64, physical);
    QFETCH(quint64, used);

    // The root plays the proc folder itself here, so the file is plain "meminfo". DeviceInfo is
    // given the folder above that and finds the same file as "proc/meminfo".
    FixtureRoot proc(content.isEmpty() ? QMap<QString, QByteArray>{} : QMap<QString, QByteArray>{{QStringLiteral("meminfo"), content}});
    const auto memory = HostStatistics::createSystem(proc.path())->memory();
    QCOMPARE(bool(memory), readable);
    // Refused rows are done at this point; going on would dereference an empty optional.
    if (!memory)
        return;
    QCOMPARE(memory->physicalBytes, physical);
    QCOMPARE(memory->usedBytes, used);
    // Free here means available, not MemFree: in the 16 GB row it is 16 - 12 = 4 GiB, the
    // MemAvailable figure.
    QCOMPARE(memory->freeBytes, physical - used);
}

void TestMachineFacts::thisMachinesMemoryAgreesWithFree()
{
    const QString free = QStandardPaths::findExecutable(QStringLiteral("free"));
    if (free.isEmpty())
        QSKIP("free(1) is not installed");
    QProcess process;
    // With -b the figures are in bytes, the unit of HostStatistics, so the totals can be compared
    // without rounding.
    process.start(free, {QStringLiteral("-b")});
    // This also fails when the program could not be started, not just when it takes over ten
    // seconds.
    QVERIFY(process.waitForFinished(10000));
    // "Mem:  total used free shared buff/cache available"
    QStringList mem;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
        if (line.startsWith("Mem:"))
            mem = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
    // The label and six figures. Checking the count first keeps at(1) and at(6) within the list;
    // output without a "Mem:" line fails here with a size of 0.
    QCOMPARE(mem.size(), 7);
    const auto memory = HostStatistics::createSystem()->memory();
    QVERIFY(memory);
    QCOMPARE(memory->physicalBytes, mem.at(1).toULongLong());
    // Both read the kernel's figures a moment apart: available memory may move a little.
    const double available = mem.at(6).toDouble();
    QVERIFY2(std::abs(double(memory->freeBytes) - available) < 64.0 * 1024 * 1024,
             qPrintable(QStringLiteral("%1 against %2").arg(memory->freeBytes).arg(mem.at(6))));
    // No tolerance is needed here: both parts come from the same reading, so they must add up to
    // the total exactly.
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
    // "0-5,7" holds 6 + 1 = 7 processors and "0-7" holds 8. The two lists differ, so reading one
    // in place of the other would show.
    QCOMPARE(device->activeProcessorCount(), 7);
    QCOMPARE(device->processorCount(), 8);
    // The first number in proc/uptime is the uptime; the second is idle time summed over the
    // processors, which can be the larger of the two.
    QCOMPARE(device->uptimeSeconds(), 90061.87);
    QCOMPARE(device->physicalMemory(), quint64(16) * 1024 * 1024 * 1024);
}

void TestMachineFacts::osVersionIsPaddedToThreeParts_data()
{
    QTest::addColumn<QByteArray>("osRelease");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QList<int>>("version");

    QTest::newRow("quoted major") << QByteArray("VERSION_ID=\"12\"\n") << "etc/os-release" << QList<int>{12, 0, 0};
    // Parts are read as decimal numbers, so "04" becomes 4, and the absent third part becomes 0.
    QTest::newRow("bare two parts") << QByteArray("VERSION_ID=22.04\n") << "etc/os-release" << QList<int>{22, 4, 0};
    QTest::newRow("three parts, single quotes") << QByteArray("VERSION_ID='3.19.1'\n") << "etc/os-release" << QList<int>{3, 19, 1};
    // There is no etc/os-release in this tree, so the version has to come from the copy below
    // usr/lib.
    QTest::newRow("vendor copy only") << QByteArray("VERSION_ID=40\n") << "usr/lib/os-release" << QList<int>{40, 0, 0};
    QTest::newRow("rolling release without a version") << QByteArray("NAME=Arch\n") << "etc/os-release" << QList<int>{0, 0, 0};
}

void TestMachineFacts::osVersionIsPaddedToThreeParts()
{
    QFETCH(QByteArray, osRelease);
    QFETCH(QString, where);
    QFETCH(QList<int>, version);

    // The tree holds just this one file, so a version can't come from the other location by
    // accident.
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
    // Qt compares doubles with a tolerance relative to the smaller operand, which shrinks to
    // nothing at zero: this has to be exactly 0.0.
    QCOMPARE(device->uptimeSeconds(), 0.0);
    QCOMPARE(device->physicalMemory(), quint64(0));
    // The processor counts fall back to the running system's.
    QVERIFY(device->processorCount() >= device->activeProcessorCount());
    QVERIFY(device->activeProcessorCount() >= 1);
    // A QCoreApplication has no screens.
    QVERIFY(!device->mainScreen());
}

void TestMachineFacts::uptimeOutsideAClockReadsAsNone_data()
{
    QTest::addColumn<QByteArray>("uptime");
    QTest::addColumn<double>("seconds");
    QTest::newRow("a day and a bit") << QByteArray("90061.87 350000.12") << 90061.87;
    QTest::newRow("nan") << QByteArray("nan 1.0") << 0.0;
    QTest::newRow("inf") << QByteArray("inf 1.0") << 0.0;
    QTest::newRow("negative") << QByteArray("-5.00 1.0") << 0.0;
    // Past what a 64-bit count of seconds holds.
    QTest::newRow("1e300") << QByteArray("1e300 1.0") << 0.0;
}

void TestMachineFacts::uptimeOutsideAClockReadsAsNone()
{
    QFETCH(QByteArray, uptime);
    QFETCH(double, seconds);
    // The rows leave out the line end that the kernel's file has, so it is added here.
    FixtureRoot root({{QStringLiteral("proc/uptime"), uptime + '\n'}});
    QCOMPARE(DeviceInfo::createSystem(root.path())->uptimeSeconds(), seconds);
}

void TestMachineFacts::cpuLists_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<std::optional<int>>("count");
    // 0-3 gives 4, 6 gives 1 and 8-9 gives 2, since both ends of a range count: 7 in all.
    QTest::newRow("ranges and singles") << "0-3,6,8-9" << std::optional(7);
    QTest::newRow("one processor") << "0" << std::optional(1);
    QTest::newRow("many processors") << "0-4095" << std::optional(4096);
    // An empty list yields no count, which is not the same as a count of zero.
    QTest::newRow("empty") << "" << std::optional<int>();
    QTest::newRow("reversed range") << "3-1" << std::optional<int>();
    QTest::newRow("negative") << "-1" << std::optional<int>();
    QTest::newRow("three ends") << "0-1-2" << std::optional<int>();
    // Counted in an int, these wrapped round to a negative number of processors.
    QTest::newRow("0-2147483647") << "0-2147483647" << std::optional<int>();
    // 2^32 as a single processor number: cut to 32 bits it would turn into 0 and pass as one
    // processor.
    QTest::newRow("beyond 32 bits") << "4294967296" << std::optional<int>();
    QTest::newRow("beyond 64 bits") << "0-18446744073709551616" << std::optional<int>();
    // Each range has 40001 entries, 80002 together. That fits an int easily, so the refusal rests
    // on an upper limit and not on overflow; the row above with 4096 must stay within that limit.
    QTest::newRow("repeated up past any kernel") << "0-40000,0-40000" << std::optional<int>();
}

void TestMachineFacts::cpuLists()
{
    QFETCH(QString, list);
    QFETCH(std::optional<int>, count);
    // The optionals are compared whole, so a refused list and a count of 0 can't be confused.
    QCOMPARE(procfiles::cpuListCount(list), count);
}

void TestMachineFacts::fifosInPlaceOfKernelFilesReadAsMissing()
{
    // Nobody ever writes to these: opened as plain files, each read would wait for ever.
    FixtureRoot root({});
    const QStringList files{"proc/meminfo", "proc/uptime", "proc/sys/kernel/hostname", "proc/sys/kernel/arch", "etc/os-release",
                            "sys/devices/system/cpu/online", "sys/devices/system/cpu/present"};
    for (const QString& file : files) {
        // mkfifo creates no parent folders, so they have to exist first. Files that share a folder
        // are no problem: mkpath succeeds when it is already there.
        QVERIFY(QDir().mkpath(QFileInfo(root.path(file)).path()));
        QCOMPARE(::mkfifo(QFile::encodeName(root.path(file)).constData(), 0600), 0);
    }
    // HostStatistics takes the proc folder and DeviceInfo the root above it, so both readers meet
    // the same FIFO at proc/meminfo.
    QVERIFY(!HostStatistics::createSystem(root.path(QStringLiteral("proc")))->memory());
    const auto device = DeviceInfo::createSystem(root.path());
    QCOMPARE(device->hostName(), QString());
    QCOMPARE(device->machine(), QString());
    const DeviceInfo::Version version = device->osVersion();
    QCOMPARE(QList<int>({version.major, version.minor, version.patch}), QList<int>({0, 0, 0}));
    QCOMPARE(device->uptimeSeconds(), 0.0);
    QCOMPARE(device->physicalMemory(), quint64(0));
    // As for missing lists, the running system's counts.
    QCOMPARE(device->processorCount(), int(sysconf(_SC_NPROCESSORS_CONF)));
    // Configured and online processors are separate sysconf figures and may differ, so each count
    // is checked against its own.
    QCOMPARE(device->activeProcessorCount(), int(sysconf(_SC_NPROCESSORS_ONLN)));
}

VENDRAKE_TEST_MAIN_CORE(TestMachineFacts)
#include "tst_machinefacts.moc"
