// The app scanner's model on fixture folders of desktop entries and a fixture package
// database, and once on this machine's own entries.
#include "FixtureTree.h"
#include "TestMain.h"

#include "tools/system/model/AppScannerViewModel.h"
#include "tools/system/model/PackageDatabase.h"

#include <QtTest>

#include <sys/stat.h>

namespace {

// Builds a minimal application entry. The closing action group repeats the Name key as a decoy: a
// parser that ignored group headers could take "Not the name" for the application's name.
QByteArray entry(const char* name, const char* extra = "")
{
    // extra goes in before the action group, so a key such as NoDisplay=true counts for the entry
    // itself and not for its action.
    return QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=true\n" + extra
           + "\n[Desktop Action new]\nName=Not the name\n";
}

// Picks one field out of every app by pointer to member, in list order, so one comparison checks
// both the values and the sorting.
QStringList column(const QList<AppItem>& apps, QString AppItem::*field)
{
    QStringList values;
    for (const AppItem& app : apps)
        values << app.*field;
    return values;
}

} // namespace

// Most tests call the static functions directly and get their result at once. Only
// scanPublishesOrReportsNoFolder goes through a model object, whose scan finishes later in the
// event loop.
class TestAppScanner : public QObject {
    Q_OBJECT

private slots:
    void icons_data();
    void icons();
    void listsShownEntriesOncePersonalFirst();
    void scanPublishesOrReportsNoFolder();
    void unreadableEntriesAreSkippedWithoutWaiting();
    void packageStatusKeepsToItsLimits();
    void installedSizeIsRangeChecked_data();
    void installedSizeIsRangeChecked();
    void thisMachine();
};

void TestAppScanner::icons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("icon");
    // Matching ignores case: the capitals still give the compass.
    QTest::newRow("capitals") << "SAFARI Browser" << "🧭";
    QTest::newRow("no keyword") << "Inkscape" << "📱";
    // Two words of this name could choose an icon, so the row pins which one has precedence.
    QTest::newRow("earlier keyword wins") << "Mail Settings" << "✉️";
    QTest::newRow("keyword with a blank") << "The App Store" << "🏪";
    QTest::newRow("last keyword") << "GNOME Calculator" << "🔢";
}

void TestAppScanner::icons()
{
    QFETCH(QString, name);
    QFETCH(QString, icon);
    QCOMPARE(AppScannerViewModel::iconForApp(name), icon);
}

// Covers identity, masking, sorting and the package lookup in one scan. An entry's identity is its
// path below the applications folder, and the first folder that holds an identity decides about
// it, even when it decides to hide it.
void TestAppScanner::listsShownEntriesOncePersonalFirst()
{
    FixtureTree tree;
    tree.write("user/org.example.Editor.desktop", entry("Zed Editor"));
    // A hidden personal entry must also suppress the system entry of the same identity, so "Gone
    // but installed" may not appear in the result.
    tree.write("user/org.example.Gone.desktop", entry("Gone", "Hidden=true"));
    tree.write("system/org.example.Editor.desktop", entry("Old Editor"));
    tree.write("system/org.example.Gone.desktop", entry("Gone but installed"));
    tree.write("system/org.example.Quiet.desktop", entry("Quiet", "NoDisplay=true"));
    // The subfolder becomes part of the identity: kde/konsole.desktop is expected as kde-konsole.
    tree.write("system/kde/konsole.desktop", entry("Konsole Terminal"));
    // The lower-case name checks that sorting ignores case. By plain character codes "apple" would
    // come after "Zed Editor" instead of first.
    tree.write("system/apple.desktop", entry("apple"));
    tree.write("system/Apple2.desktop", entry("Apple"));
    // Without a Name key the entry is still listed, under its file's base name.
    tree.write("system/noname.desktop", "[Desktop Entry]\nType=Application\nExec=true");
    tree.write("system/link.desktop", "[Desktop Entry]\nType=Link\nName=A link\nURL=https://example.org");
    tree.write("system/readme.txt", "not an entry");
    tree.write("dpkg/status", "Package: konsole\nStatus: install ok installed\nVersion: 4:22.12.3-1\nInstalled-Size: 2048\n\n"
                              "Package: apple\nStatus: install ok installed\nVersion: 1.0\n");
    // The .list file ties a desktop file to its package by the full path inside it. This one
    // carries an architecture suffix and the next does not; both must lead to the right status
    // record.
    tree.write("dpkg/info/konsole:amd64.list", (tree.path("system/kde/konsole.desktop")).toUtf8());
    tree.write("dpkg/info/apple.list", (tree.path("system/apple.desktop")).toUtf8());

    // The order of the folders is their precedence. The missing one in the middle must be passed
    // over without failing the scan.
    AppSources sources{{tree.path("user"), tree.path("missing"), tree.path("system")}, tree.path("dpkg/status"), tree.path("dpkg/info")};
    const AppScannerViewModel::ScanResult result = AppScannerViewModel::performAppScan(sources);
    QVERIFY(result.ok);
    QCOMPARE(column(result.apps, &AppItem::name),
             (QStringList{"apple", "Apple", "Konsole Terminal", "noname", "Zed Editor"}));
    QCOMPARE(column(result.apps, &AppItem::bundleID),
             (QStringList{"apple", "Apple2", "kde-konsole", "noname", "org.example.Editor"}));
    // Apple2 and the editor appear in no .list file, so their version is "Unknown".
    QCOMPARE(column(result.apps, &AppItem::version), (QStringList{"1.0", "Unknown", "4:22.12.3-1", "Unknown", "Unknown"}));
    // Installed-Size counts KiB and the text uses decimal units: 2048 * 1024 = 2,097,152 bytes,
    // shown as 2.1 MB. The apple package gives no size, hence "Unknown" despite its known version.
    QCOMPARE(column(result.apps, &AppItem::size), (QStringList{"Unknown", "Unknown", "2.1 MB", "Unknown", "Unknown"}));
    QCOMPARE(result.apps.at(2).icon, QStringLiteral("⌨️"));
}

void TestAppScanner::scanPublishesOrReportsNoFolder()
{
    FixtureTree tree;
    tree.write("apps/one.desktop", entry("One"));
    // Neither the status file nor the info folder exists here; the scan must succeed without a
    // package database.
    AppScannerViewModel model(AppSources{{tree.path("apps")}, tree.path("status"), tree.path("info")});
    model.scanApplications();
    // The flag is already set when scanApplications returns, while the result needs the event
    // loop, which QTRY_VERIFY keeps running.
    QVERIFY(model.isScanning());
    QTRY_VERIFY(!model.isScanning());
    QCOMPARE(model.totalApps(), 1);
    QCOMPARE(model.errorMessage(), QString());

    // One missing folder among others is tolerated, but when none of the folders exists the scan
    // reports an error.
    AppScannerViewModel none(AppSources{{tree.path("nowhere")}, tree.path("status"), tree.path("info")});
    none.scanApplications();
    QTRY_VERIFY(!none.isScanning());
    QVERIFY(none.errorMessage().startsWith("Error scanning applications: "));
    QCOMPARE(none.totalApps(), 0);
}

void TestAppScanner::unreadableEntriesAreSkippedWithoutWaiting()
{
    FixtureTree tree;
    tree.write("system/fine.desktop", entry("Fine"));
    // Nobody ever writes to these FIFOs: opened as plain files, each would hold the scan for ever.
    QVERIFY(QDir().mkpath(tree.path("elsewhere")) && QDir().mkpath(tree.path("dpkg/info")));
    // The four FIFOs stand where the scan would open a desktop entry, a link's target, the status
    // file and a package's file list. Mode 0600 lets the owner open them, so permissions are not
    // what keeps the scan off them.
    for (const char* fifo : {"system/pipe.desktop", "elsewhere/pipe", "dpkg/status", "dpkg/info/fine.list"})
        QCOMPARE(::mkfifo(QFile::encodeName(tree.path(fifo)).constData(), 0600), 0);
    // The elsewhere folder is not scanned, so its FIFO can be reached only through this link.
    // Checking the link itself instead of its target would miss it.
    QVERIFY(QFile::link(tree.path("elsewhere/pipe"), tree.path("system/linked.desktop")));
    // 8 GiB without a line feed, and an entry whose key that hides it would come after 8 GiB.
    tree.write("system/huge.desktop", "[Desktop Entry]");
    // Growing a file by resize leaves a hole that reads as zeros, so on a file system with sparse
    // files the 8 GiB take up hardly any disk space.
    QVERIFY(QFile::resize(tree.path("system/huge.desktop"), qint64(8) << 30));
    tree.write("system/padded.desktop", entry("Padded"));
    // This file starts with a complete, valid entry and must still be left out: a scan that judged
    // it by its first part alone would list "Padded".
    QVERIFY(QFile::resize(tree.path("system/padded.desktop"), qint64(8) << 30));

    const AppScannerViewModel::ScanResult result
        = AppScannerViewModel::performAppScan({{tree.path("system")}, tree.path("dpkg/status"), tree.path("dpkg/info")});
    QVERIFY(result.ok);
    QCOMPARE(column(result.apps, &AppItem::name), QStringList{"Fine"});
    // The status file is a FIFO here, so the entry is listed without a version and the scan does
    // not fail.
    QCOMPARE(column(result.apps, &AppItem::version), QStringList{"Unknown"});
}

void TestAppScanner::packageStatusKeepsToItsLimits()
{
    FixtureTree tree;
    // A line far longer than any field is read past; the fields around it count.
    tree.write("long-line", "Package: long\nStatus: install ok installed\nVersion: 3\nDescription: " + QByteArray(1 << 20, 'x')
                                + "\nInstalled-Size: 5\n\nPackage: after\nStatus: install ok installed\nVersion: 1\n");
    auto packages = PackageDatabase::installedPackages(tree.path("long-line"));
    QCOMPARE(packages.size(), 2);
    // Installed-Size follows the 1,048,576-byte description, so 5 * 1024 = 5120 shows that reading
    // picked up again at the next line.
    QCOMPARE(packages.value("long").installedBytes, qint64(5 * 1024));
    QCOMPARE(packages.value("long").version, QStringLiteral("3"));
    QCOMPARE(packages.value("after").version, QStringLiteral("1"));

    // 8 GiB of zeros after a whole record and the start of another: read up to the limit, the
    // whole record kept, the one cut short left out.
    tree.write("sparse", "Package: kept\nStatus: install ok installed\nVersion: 2\n\nPackage: partial\nStatus: install ok installed\n",
               true);
    QVERIFY(QFile::resize(tree.path("sparse"), qint64(8) << 30));
    packages = PackageDatabase::installedPackages(tree.path("sparse"));
    // The partial record already has its name and an installed status, so only its being cut short
    // keeps it out.
    QCOMPARE(packages.keys(), QStringList{"kept"});
}

void TestAppScanner::installedSizeIsRangeChecked_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("10 KiB") << QByteArray("10") << qint64(10240);
    // 2^53 - 1 KiB is 2^63 - 1024 bytes, the largest multiple of 1024 that a qint64 can hold.
    QTest::newRow("largest a byte count holds") << QByteArray("9007199254740991") << qint64(9223372036854774784);
    // 2^53 KiB and above: multiplied out, these wrapped round to a negative size.
    QTest::newRow("2^53 KiB") << QByteArray("9007199254740992") << qint64(0);
    // A double cannot represent 2^53 + 1, so this row also covers a value that floating-point
    // parsing would round.
    QTest::newRow("2^53 + 1 KiB") << QByteArray("9007199254740993") << qint64(0);
    QTest::newRow("beyond 64 bits") << QByteArray("18446744073709551616") << qint64(0);
    QTest::newRow("negative") << QByteArray("-5") << qint64(0);
    QTest::newRow("nan") << QByteArray("nan") << qint64(0);
    // Read as a floating-point number this would be 1000; the field has to be plain digits.
    QTest::newRow("exponent") << QByteArray("1e3") << qint64(0);
    QTest::newRow("empty") << QByteArray() << qint64(0);
}

void TestAppScanner::installedSizeIsRangeChecked()
{
    QFETCH(QByteArray, field);
    QFETCH(qint64, bytes);
    FixtureTree tree;
    tree.write("status", "Package: sized\nStatus: install ok installed\nVersion: 1\nInstalled-Size: " + field + "\n");
    const auto packages = PackageDatabase::installedPackages(tree.path("status"));
    // An unusable size must not drop the package: it stays listed with installedBytes at 0.
    QVERIFY(packages.contains("sized"));
    QCOMPARE(packages.value("sized").installedBytes, bytes);
}

void TestAppScanner::thisMachine()
{
    const AppScannerViewModel::ScanResult result = AppScannerViewModel::performAppScan(AppSources::forThisUser());
    // A failed scan is accepted only on a machine without the usual applications folder.
    QVERIFY2(result.ok || !QFileInfo::exists("/usr/share/applications"), qPrintable(result.errorString));
    for (const AppItem& app : result.apps) {
        QVERIFY(!app.name.isEmpty());
        // Unknown values are shown as a text, so neither field may be empty, whatever is installed
        // here.
        QVERIFY(!app.version.isEmpty() && !app.size.isEmpty());
    }
    qInfo("%lld applications on this machine", qint64(result.apps.size()));
}

VENDRAKE_TEST_MAIN_CORE(TestAppScanner)
#include "tst_appscanner.moc"
