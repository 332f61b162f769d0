// The storage analyser's model: its arithmetic on given readings, and its walk of a fixture
// home (hidden entries, links and hard links) and of this machine's volume.
#include "ModelRows.h"
#include "TestMain.h"

#include "platform/FileTree.h"
#include "tools/system/model/PackageDatabase.h"
#include "tools/system/model/StorageAnalyzerViewModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <unistd.h>

namespace {

// The top of the signed 64-bit range, for rows where a plain sum or difference would overflow.
constexpr qint64 largest = std::numeric_limits<qint64>::max();

void writeFile(const QString& path, qint64 size)
{
    // QFile does not create missing folders, so the parents are made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Resizing sets the logical size without writing any data, which is enough for code that adds
    // up file sizes.
    QVERIFY(out.resize(size));
}

// Writes each row as "category bytes share%", so that one list comparison covers content, rounding
// and order. The model's rows go through another overload, which yields maps.
QStringList rowsOf(const QList<StorageCategory>& rows)
{
    QStringList list;
    for (const StorageCategory& row : rows)
        list << QStringLiteral("%1 %2 %3%").arg(row.category).arg(row.sizeBytes).arg(row.percentage);
    return list;
}

} // namespace

class TestStorageAnalyzer : public QObject {
    Q_OBJECT

private slots:
    void categories_data();
    void categories();
    void percentageDividesFirst();
    void analysisPublishesTheReadingOrItsError();
    void homeWalkSkipsHiddenLinksAndSecondNames();
    void packageDatabaseFromFiles();
    void thisMachine();
    void unreadVolumeShowsTheHomeAsItReads();
};

void TestStorageAnalyzer::categories_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("available");
    QTest::addColumn<qint64>("userData");
    QTest::addColumn<qint64>("applications");
    QTest::addColumn<QStringList>("expected");

    // Used is 1000 − 400 = 600, and what home and applications leave of it, 600 − 300 − 100 = 200,
    // is "System & Other". Rows come largest first.
    QTest::newRow("user data largest") << qint64(1000) << qint64(400) << qint64(300) << qint64(100)
        << QStringList{"User Data 300 30%", "System & Other 200 20%", "Applications 100 10%"};
    // Here "System & Other" is 1000 − 100 − 800 = 100, level with "User Data", which stays ahead
    // of it.
    QTest::newRow("applications largest") << qint64(1000) << qint64(0) << qint64(100) << qint64(800)
        << QStringList{"Applications 800 80%", "User Data 100 10%", "System & Other 100 10%"};
    // Used is 300, so all three come to 100 and a sort that is not stable could shuffle them.
    QTest::newRow("equal sizes keep their order") << qint64(1000) << qint64(700) << qint64(100) << qint64(100)
        << QStringList{"User Data 100 10%", "Applications 100 10%", "System & Other 100 10%"};
    // Used is 500 and home takes all of it. Both the applications and the remainder are 0, and a
    // row of 0 bytes is left out.
    QTest::newRow("no applications, still subtracted") << qint64(1000) << qint64(500) << qint64(500) << qint64(0)
        << QStringList{"User Data 500 50%"};
    // Used is 100 but home alone is 150: the remainder would be −50 and gets no row, while home
    // keeps its own size and its share of the total, 15 %.
    QTest::newRow("home and apps beyond the used space") << qint64(1000) << qint64(900) << qint64(150) << qint64(0)
        << QStringList{"User Data 150 15%"};
    // With a total of 0 the share is 0 rather than a division by zero, and the row itself is kept.
    QTest::newRow("no total") << qint64(0) << qint64(0) << qint64(10) << qint64(0) << QStringList{"User Data 10 0%"};
    // Logical sizes: a sparse file may hold more than the whole volume.
    QTest::newRow("15 TiB sparse file on a 250 GB volume") << qint64(250'000'000'000) << qint64(100'000'000'000)
        << (qint64(15) << 40) << qint64(0) << QStringList{"User Data 16492674416640 100%"};
    // Adding the two sizes would overflow, so the remainder has to be worked out without that sum;
    // each share is held at 100 %.
    QTest::newRow("sizes at the top of the range") << qint64(1000) << qint64(0) << largest << largest
        << QStringList{QStringLiteral("User Data %1 100%").arg(largest), QStringLiteral("Applications %1 100%").arg(largest)};
    // Total minus available is one more than the type can hold; the used space stops at the
    // largest value instead of wrapping to a negative one.
    QTest::newRow("used space beyond the range") << largest << qint64(-1) << qint64(0) << qint64(0)
        << QStringList{QStringLiteral("System & Other %1 100%").arg(largest)};
    // Used would be −1000 here, which must not turn into a "System & Other" row.
    QTest::newRow("more available than the total") << qint64(1000) << qint64(2000) << qint64(10) << qint64(0)
        << QStringList{"User Data 10 1%"};
}

void TestStorageAnalyzer::categories()
{
    QFETCH(qint64, total);
    QFETCH(qint64, available);
    QFETCH(qint64, userData);
    QFETCH(qint64, applications);
    QFETCH(QStringList, expected);
    // The fields in order are ok, error text, total, available, user data and applications.
    QCOMPARE(rowsOf(StorageAnalyzerViewModel::categoriesOf({true, {}, total, available, userData, applications})), expected);
}

void TestStorageAnalyzer::percentageDividesFirst()
{
    // In doubles 29 / 100 × 100 is 28.999…, cut to 28; multiplying before dividing would give 29.
    // The order of the operations is part of the expected result.
    QCOMPARE(StorageAnalyzerViewModel::percentageOf(29, 100), 28);
    QCOMPARE(StorageAnalyzerViewModel::percentageOf(100, 100), 100);
    // The edges: a total of 0 and a negative size both give 0, and a size far beyond the total
    // stops at 100.
    QCOMPARE(StorageAnalyzerViewModel::percentageOf(5, 0), 0);
    QCOMPARE(StorageAnalyzerViewModel::percentageOf(-5, 100), 0);
    QCOMPARE(StorageAnalyzerViewModel::percentageOf(largest, 1), 100);
}

void TestStorageAnalyzer::analysisPublishesTheReadingOrItsError()
{
    StorageReading reading{true, {}, 1000, 400, 300, 100};
    // The source captures the reading by reference, so assigning to it changes what the next
    // analysis returns. It is assigned only while no analysis is running, and it is declared
    // before the model so that it outlives it.
    StorageAnalyzerViewModel model([&reading] { return reading; });
    QCOMPARE(model.totalStorage(), QStringLiteral("0 GB"));
    QCOMPARE(model.usagePercentage(), 0);

    model.analyzeStorage();
    // The flag is up as soon as the call returns and the figures follow on a later turn, so each
    // pass is waited for before its results are read.
    QVERIFY(model.isAnalyzing());
    QTRY_VERIFY(!model.isAnalyzing());
    QCOMPARE(model.usagePercentage(), 60);
    // Units are decimal: 1000 bytes already read as "1 KB".
    QCOMPARE(model.totalStorage(), QStringLiteral("1 KB"));
    QCOMPARE(model.usedStorage(), QStringLiteral("600 bytes"));
    QCOMPARE(model.storageCategories().size(), 3);

    // A share and its bar stay within 0 to 100 even when the used space is reported beyond the total.
    reading = {true, {}, 1000, -500, 1500, 0};
    // Used is 1000 + 500 = 1500, which home covers entirely. That leaves a single row, the one
    // still counted after the failed pass below.
    model.analyzeStorage();
    QTRY_VERIFY(!model.isAnalyzing());
    QCOMPARE(model.usagePercentage(), 100);
    QCOMPARE(rowsOf(model.storageCategoriesModel()).first().toMap().value("percentage").toInt(), 100);
    QCOMPARE(rowsOf(model.storageCategoriesModel()).first().toMap().value("barShare").toDouble(), 1.0);

    reading = {false, QStringLiteral("No such volume"), 0, 0, 0, 0};
    model.analyzeStorage();
    QTRY_VERIFY(!model.isAnalyzing());
    QCOMPARE(model.errorMessage(), QStringLiteral("Error analyzing storage: No such volume"));
    // The failed pass leaves the last published figures as they were.
    QCOMPARE(model.usagePercentage(), 100);
    QCOMPARE(model.storageCategories().size(), 1);
}

void TestStorageAnalyzer::homeWalkSkipsHiddenLinksAndSecondNames()
{
    QTemporaryDir root;
    const QString home = root.filePath("home");
    writeFile(home + "/Documents/report.pdf", 7000);
    // A hidden folder here and a hidden file in a visible folder below: both kinds have to be
    // skipped.
    writeFile(home + "/.cache/hidden.bin", 50'000);
    writeFile(home + "/Music/.hidden-inside.bin", 50'000);
    writeFile(root.filePath("outside/big.bin"), 90'000);
    // A symbolic link to a folder outside the home; following it would add the 90,000 bytes there.
    QVERIFY(QFile::link(root.filePath("outside"), home + "/Outside"));
    // A hard link gives the report a second name for the same data, which must count once.
    QCOMPARE(::link(QFile::encodeName(home + "/Documents/report.pdf").constData(),
                    QFile::encodeName(home + "/Documents/same-report.pdf").constData()), 0);

    // A symbolic link's own size is the length in bytes of the path it holds, so the path is
    // encoded before it is measured.
    const qint64 linkSize = QFile::encodeName(root.filePath("outside")).size();
    QCOMPARE(FileTree::treeSize(home, nullptr, FileTree::Hidden::skipped), 7000 + linkSize);
    // With hidden entries the walk finds 7,000 + 50,000 + 50,000; the report's second name adds
    // nothing.
    QCOMPARE(FileTree::treeSize(home), 107'000 + linkSize);
}

void TestStorageAnalyzer::packageDatabaseFromFiles()
{
    QTemporaryDir root;
    QFile status(root.filePath("status"));
    QVERIFY(status.open(QIODevice::WriteOnly));
    // Covers a field continued on an indented line, a package that left only its configuration
    // behind, one without an installed size, and a last entry with no blank line after it.
    status.write("Package: editor\nStatus: install ok installed\nInstalled-Size: 10\nVersion: 2.1-3\n"
                 "Description: an editor\n with a long description\n\n"
                 "Package: removed\nStatus: deinstall ok config-files\nInstalled-Size: 99\nVersion: 1\n\n"
                 "Package: libthing\nStatus: install ok installed\nVersion: 0.9\n");
    status.close();
    const auto packages = PackageDatabase::installedPackages(status.fileName());
    // "removed" is dropped because its status does not say installed, although it still has an
    // entry.
    QCOMPARE(packages.keys().size(), 2);
    // Installed-Size is counted in KiB, so 10 becomes 10,240 bytes; a package without the field
    // gets 0, as libthing does below.
    QCOMPARE(packages.value("editor").installedBytes, qint64(10 * 1024));
    QCOMPARE(packages.value("editor").version, QStringLiteral("2.1-3"));
    QCOMPARE(packages.value("libthing").installedBytes, qint64(0));
    QVERIFY(PackageDatabase::installedPackages(root.filePath("missing")).isEmpty());

    QDir().mkpath(root.filePath("info"));
    // The list file's name may carry the architecture after a colon; the owner is reported without
    // it.
    QFile list(root.filePath("info/editor:amd64.list"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("/.\n/usr\n/usr/share/applications/editor.desktop\n");
    list.close();
    const auto owners = PackageDatabase::owners({"/usr/share/applications/editor.desktop", "/usr/share/applications/other.desktop"},
                                                root.filePath("info"));
    // A path that no list names has no entry at all, rather than an empty owner.
    QCOMPARE(owners.size(), 1);
    QCOMPARE(owners.value("/usr/share/applications/editor.desktop"), QStringLiteral("editor"));
}

void TestStorageAnalyzer::thisMachine()
{
    // Puts a known number of bytes into the home. The check below is a lower bound, as the home
    // may hold other files.
    writeFile(QDir::homePath() + "/Documents/notes.txt", 1234);
    const StorageReading reading = StorageAnalyzerViewModel::measureThisUser();
    QVERIFY2(reading.ok, qPrintable(reading.errorString));
    QVERIFY(reading.total > 0);
    QVERIFY(reading.available >= 0 && reading.available <= reading.total);
    QVERIFY(reading.userData >= 1234);
}

// The home folder's name comes from the environment; an override in it would turn the message
// around on the screen.
void TestStorageAnalyzer::unreadVolumeShowsTheHomeAsItReads()
{
    const QByteArray home = qgetenv("HOME");
    // The literal is split because a hex escape takes in every hex digit after it: joined, the
    // "fd" of "fdp" would become part of the last byte.
    qputenv("HOME", "/nonexistent-\xe2\x80\xae" "fdp.exe/home");
    const StorageReading reading = StorageAnalyzerViewModel::measureThisUser();
    // The variable is put back before the first check, since a failing check returns from the test
    // at once.
    qputenv("HOME", home);
    QVERIFY(!reading.ok);
    // The message keeps the path's visible characters and drops the override between
    // "nonexistent-" and "fdp".
    QCOMPARE(reading.errorString, QStringLiteral("The volume of /nonexistent-fdp.exe/home cannot be read."));
}

VENDRAKE_TEST_MAIN_CORE(TestStorageAnalyzer)
#include "tst_storageanalyzer.moc"
