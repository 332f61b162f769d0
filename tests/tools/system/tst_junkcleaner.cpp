// The junk cleaner's model on fixture homes in temporary folders: what a scan lists and sizes,
// and what a clean removes and, above all, what it leaves alone.
#include "FolderChain.h"
#include "JunkHome.h"
#include "OtherUser.h"
#include "TestMain.h"

#include "platform/Console.h"
#include "platform/FileTree.h"
#include "tools/system/model/JunkCleanerViewModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether this process has a mount namespace of its own, where the test may mount file systems
// without anyone else seeing them; made in main(), before any thread starts.
bool ownMounts = false;

} // namespace

// Apart from thisUsersFolders(), each test builds a fresh JunkHome, fills its folders, then scans
// and cleans it. Two ways in are used: the static clean() takes rows straight from home.scan(), so
// a test can hand it rows that the model would not select, while a JunkCleanerViewModel works in
// the background, so a test has to wait for isScanning() and isCleaning() to fall before it reads
// results. A slot ending in _data supplies the table for the slot it is named after.
class TestJunkCleaner : public QObject {
    Q_OBJECT

private slots:
    void rowsAndThresholds_data();
    void rowsAndThresholds();
    void refusedRoots_data();
    void refusedRoots();
    void refusedRowIsNeverPickedNorCounted();
    void linkIsMeasuredAndRemovedAsALink();
    void hardLinksAreCountedOnce();
    void nestedRowsAreCountedAndCleanedOnce();
    void oldDownloadsStopAtTheCutoffSecond();
    void downloadMadeNewerAfterTheScanIsKept();
    void trashKeepsItsFolders();
    void unremovableFileFailsItsRowOnly_data();
    void unremovableFileFailsItsRowOnly();
    void walksStayOnTheRootsFileSystem();
    void swapsStayInsideTheRoots_data();
    void swapsStayInsideTheRoots();
    void namesAreCleanedByTheirBytes();
    void freedCountsOnlyTheLastLink_data();
    void freedCountsOnlyTheLastLink();
    void deepTreesAreWalkedWhole_data();
    void deepTreesAreWalkedWhole();
    void thisUsersFolders();
};

// Both sides of each limit are tried. User caches and logs are listed only above 1,000,000 bytes,
// so exactly that many give no row and one byte more gives one. App caches, temporary files and
// trash are listed from the first byte, so only an empty file leaves them out.
void TestJunkCleaner::rowsAndThresholds_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QStringList>("expected");

    const QStringList none;
    QTest::newRow("caches of exactly 1,000,000 bytes") << "caches" << qint64(1'000'000) << none;
    QTest::newRow("caches of 1,000,001 bytes") << "caches" << qint64(1'000'001) << QStringList{"User Caches"};
    QTest::newRow("logs of exactly 1,000,000 bytes") << "logs" << qint64(1'000'000) << none;
    QTest::newRow("logs of 1,000,001 bytes") << "logs" << qint64(1'000'001) << QStringList{"Log Files"};
    QTest::newRow("empty file in the app caches") << "appCaches" << qint64(0) << none;
    QTest::newRow("one byte in the app caches") << "appCaches" << qint64(1) << QStringList{"App Caches"};
    QTest::newRow("one byte of temporary files") << "temporary" << qint64(1) << QStringList{"Temporary Files"};
    QTest::newRow("empty trash file") << "trash" << qint64(0) << none;
    QTest::newRow("one byte in the trash") << "trash" << qint64(1) << QStringList{"Trash"};
}

void TestJunkCleaner::rowsAndThresholds()
{
    QFETCH(QString, location);
    QFETCH(qint64, size);
    QFETCH(QStringList, expected);

    JunkHome home;
    // The caches file goes into a sibling of the app's own cache folder. Inside that folder it
    // would also bring up the App Caches row, which needs just one byte, and the expected list of
    // titles would no longer hold.
    const QMap<QString, QString> folders{{"caches", home.at.caches + "/other-app"},
                                         {"logs", home.at.logs},
                                         {"appCaches", home.at.appCaches},
                                         {"temporary", home.at.temporary},
                                         {"trash", home.at.trash + "/files"}};
    JunkHome::file(folders.value(location) + "/junk.bin", size);

    const QList<JunkItem> items = home.scan();
    QCOMPARE(titles(items), expected);
    if (!items.isEmpty()) {
        QCOMPARE(items.first().sizeBytes, size);
        // Only the app's own caches and the temporary files come out of a scan already selected;
        // user caches, logs and trash wait for the user to pick them.
        // unremovableFileFailsItsRowOnly() relies on this when it cleans without selecting
        // anything first.
        QCOMPARE(items.first().isSelected, location == u"appCaches" || location == u"temporary");
    }
}

// In a refusal, ~ stands for the fixture's home and @ for its temporary folder, whose paths are
// known only once the test runs. An empty refusal means that no row is expected at all: a root
// that is not set is passed over, not reported.
void TestJunkCleaner::refusedRoots_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("caches are the home folder") << "home" << "Refused: ~ is your home folder";
    QTest::newRow("caches are /") << "root" << "Refused: / holds your home folder";
    QTest::newRow("caches unset") << "empty" << QString();
    QTest::newRow("caches outside the home folder") << "outside" << "Refused: @/outside is not inside your home folder";
    QTest::newRow("caches are a link") << "link" << "Refused: ~/.cache-link is a link";
    // A name is shown as it reads: an override would draw the rest of the line backwards.
    QTest::newRow("caches relative, an override in the name") << "override" << "Refused: cacheexe.cod is not a full path";
    QTest::newRow("caches a link, controls in its name") << "controls" << "Refused: ~/.cache\uFFFDlink is a link";
}

// Set by hand, as the environment could name them: every refused root stays a row that says why,
// and a clean with it forced in removes nothing.
void TestJunkCleaner::refusedRoots()
{
    QFETCH(QString, which);
    QFETCH(QString, refusal);
    JunkHome home;
    JunkHome::file(home.at.home + "/Documents/precious.txt", 2'000'000);
    JunkHome::file(home.outside() + "/precious.txt", 2'000'000);
    const QString link = home.at.home + "/.cache-link";
    QVERIFY(QFile::link(home.outside(), link));
    const QString oddLink = home.at.home + "/.cache\x1b" "\u2067link\u2069";
    QVERIFY(QFile::link(home.outside(), oddLink));
    // The keys are the values of the `which` column. "outside" and "link" lead to the same folder,
    // once by its own path and once through a link in the home, so the link is refused although
    // its own path lies inside the home.
    const QMap<QString, QString> roots{{"home", home.at.home},
                                       {"root", "/"},
                                       {"empty", QString()},
                                       {"outside", home.outside()},
                                       {"link", link},
                                       {"override", "cache\u202Eexe.cod"},
                                       {"controls", oddLink}};
    home.at.caches = roots.value(which);
    // Leaves the caches root alone under test: the checks below expect exactly one row, or none
    // when that root is unset.
    home.at.appCaches.clear();
    // Taken after the links and files are in place and over the whole temporary folder, so a
    // removal in the home or in the outside folder would both show up in the comparison at the
    // end.
    const QMap<QString, QByteArray> before = snapshot(home.dir.path());

    const QList<JunkItem> items = home.scan();
    if (refusal.isEmpty()) {
        QCOMPARE(titles(items), QStringList());
        return;
    }
    QCOMPARE(titles(items), QStringList{"User Caches"});
    QCOMPARE(items.first().refusal, QString(refusal).replace(u'~', home.at.home).replace(u'@', home.dir.path()));
    QCOMPARE(items.first().sizeBytes, qint64(0));
    QCOMPARE(items.first().isSelected, false);
    // Passing the row straight to clean() goes round the selection, which would not let it
    // through. Both counts stay at 0, so a refused row is skipped and does not count as a failure.
    const auto counts = JunkCleanerViewModel::clean(rowsTitled(items, {"User Caches"}));
    QCOMPARE(counts.cleaned + counts.failed, 0);
    QCOMPARE(snapshot(home.dir.path()), before);
}

// Caches inside Music: the whole cache folder is refused, the app's own folder in it is offered.
// The refused row cannot be picked, adds nothing to the total and hides nothing nested in it.
void TestJunkCleaner::refusedRowIsNeverPickedNorCounted()
{
    JunkHome home;
    home.at.caches = home.at.home + "/Music/cache";
    home.at.appCaches = home.at.caches + "/vendrake/VendrakeTessaly";
    JunkHome::file(home.at.caches + "/mixes/song.bin", 2'000'000);
    JunkHome::file(home.at.appCaches + "/page.bin", 500);

    JunkCleanerViewModel model(home.at, home.time);
    model.scanForJunk();
    QTRY_VERIFY(!model.isScanning());
    QCOMPARE(titles(model.junkItems()), (QStringList{"User Caches", "App Caches"}));
    QCOMPARE(model.junkItems().first().refusal, "Refused: " + home.at.caches + " is inside your Music folder");
    // The 2,000,000 bytes of the refused row are left out, while the 500 bytes of page.bin count
    // although they lie inside the refused folder. Treating the app's folder as already covered by
    // its parent would give 0 here.
    QCOMPARE(model.totalJunkBytes(), qint64(500));
    // Toggling a refused row has no effect, so the row is still unselected afterwards.
    model.toggleSelectionAt(0);
    QCOMPARE(model.junkItems().first().isSelected, false);

    // Both rows are asked for, but only App Caches is cleaned: one item and 500 bytes, with no
    // error for the other.
    scanAndClean(model, {"User Caches", "App Caches"});
    QCOMPARE(model.successMessage(), QStringLiteral("✅ Cleaned 1 item(s), freed 500 bytes"));
    QCOMPARE(model.errorMessage(), QString());
    QCOMPARE(QFileInfo(home.at.caches + "/mixes/song.bin").size(), 2'000'000);
    QVERIFY(!QFileInfo::exists(home.at.appCaches + "/page.bin"));
}

void TestJunkCleaner::linkIsMeasuredAndRemovedAsALink()
{
    JunkHome home;
    JunkHome::file(home.outside() + "/keep/precious.bin", 5'000'000);
    JunkHome::file(home.at.appCaches + "/cached.bin", 100);
    const QString link = home.at.appCaches + "/elsewhere";
    QVERIFY(QFile::link(home.outside(), link));
    // A second link, in another root, points right at the folder with the precious file, so
    // following either link would reach it.
    QVERIFY(QFile::link(home.outside() + "/keep", home.at.temporary + "/keep"));

    const QList<JunkItem> items = home.scan();
    // A symbolic link's own size is the length in bytes of the path it holds, hence the UTF-8
    // length and not the number of characters. The row must come to 100 plus that length, far
    // below the 5,000,000 bytes behind the link.
    const qint64 linkSize = QFileInfo(link).symLinkTarget().toUtf8().size();
    QCOMPARE(itemTitled(items, "App Caches").sizeBytes, 100 + linkSize);

    JunkCleanerViewModel model(home.at, home.time);
    scanAndClean(model, {"App Caches", "Temporary Files"});
    QCOMPARE(model.errorMessage(), QString());
    QVERIFY(model.successMessage().startsWith("✅ Cleaned 2 item(s), freed "));
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(!QFileInfo(home.at.temporary + "/keep").isSymLink());
    QCOMPARE(QFileInfo(home.outside() + "/keep/precious.bin").size(), 5'000'000);
    // A clean empties the root and leaves the root folder itself in place.
    QVERIFY(QFileInfo(home.at.appCaches).isDir());
}

void TestJunkCleaner::hardLinksAreCountedOnce()
{
    JunkHome home;
    JunkHome::file(home.at.temporary + "/a.bin", 4000);
    QDir().mkpath(home.at.temporary + "/sub");
    // Gives the same file a second name in a sub-folder. The row must come to 4,000 bytes and not
    // 8,000, as the data is on the disk only once.
    QCOMPARE(::link(QFile::encodeName(home.at.temporary + "/a.bin").constData(),
                    QFile::encodeName(home.at.temporary + "/sub/b.bin").constData()), 0);

    QCOMPARE(itemTitled(home.scan(), "Temporary Files").sizeBytes, qint64(4000));
}

// The app's cache folder lies inside the user's cache folder, so the same bytes belong to two
// rows. The rows may overlap, but the total and the freed bytes must not count them twice.
void TestJunkCleaner::nestedRowsAreCountedAndCleanedOnce()
{
    JunkHome home;
    // On its own this file is exactly at the limit and would give no User Caches row. The 500
    // nested bytes lift that folder to 1,000,500, so the row also proves that nested files are
    // part of its size.
    JunkHome::file(home.at.caches + "/other-app/big.bin", 1'000'000);
    JunkHome::file(home.at.appCaches + "/mine.bin", 500);

    JunkCleanerViewModel model(home.at, home.time);
    model.scanForJunk();
    QTRY_VERIFY(!model.isScanning());
    QCOMPARE(titles(model.junkItems()), (QStringList{"User Caches", "App Caches"}));
    // 1,000,000 + 500, not 1,001,000: the App Caches row adds nothing that the row around it has
    // already counted.
    QCOMPARE(model.totalJunkBytes(), qint64(1'000'500));
    QCOMPARE(model.totalJunkSize(), QStringLiteral("1 MB"));

    ConsoleCapture console;
    scanAndClean(model, {"User Caches", "App Caches"});
    QCOMPARE(model.successMessage(), QStringLiteral("✅ Cleaned 2 item(s), freed 1 MB"));
    QCOMPARE(model.errorMessage(), QString());
    // Once one of the two rows is cleaned, the other finds files already gone. That must count as
    // cleaned, with no failure and nothing on the console.
    QCOMPARE(console.lines(), QStringList());
    // The app's own folder goes too, as it is content of the user's cache folder, although it is a
    // root in its own right.
    QCOMPARE(QDir(home.at.caches).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(model.junkItems().size(), 0);
}

void TestJunkCleaner::oldDownloadsStopAtTheCutoffSecond()
{
    JunkHome home;
    // The age limit is strict: a file dated exactly 30 days before the fixture's time is kept, and
    // one a second older is removed. Using the fixture's time instead of the real clock keeps that
    // one-second border steady.
    const QDateTime cutoff = home.time.now().addDays(-30);
    const QMap<QString, QDateTime> files{{"at-cutoff.bin", cutoff},
                                         {"second-before.bin", cutoff.addSecs(-1)},
                                         {"nested/year-old.bin", cutoff.addDays(-335)},
                                         {"new.bin", home.time.now()}};
    for (auto it = files.begin(); it != files.end(); ++it) {
        JunkHome::file(home.at.downloads + u'/' + it.key(), 1000);
        JunkHome::age(home.at.downloads + u'/' + it.key(), it.value());
    }
    // The outside file is old enough to go, so it would be counted and removed if the walk
    // followed this link.
    QVERIFY(QFile::link(home.outside(), home.at.downloads + "/outside-link"));
    JunkHome::file(home.outside() + "/old.bin", 1000);
    JunkHome::age(home.outside() + "/old.bin", cutoff.addDays(-1));

    const JunkItem row = itemTitled(home.scan(), "Old Downloads (30+ days)");
    // Two files of 1,000 bytes are past the cutoff: second-before.bin and nested/year-old.bin. The
    // other two, and the file behind the link, add nothing.
    QCOMPARE(row.sizeBytes, qint64(2000));
    QCOMPARE(row.isSelected, false);

    JunkCleanerViewModel model(home.at, home.time);
    scanAndClean(model, {"Old Downloads (30+ days)"});
    QCOMPARE(model.successMessage(), QStringLiteral("✅ Cleaned 1 item(s), freed 2 KB"));
    QVERIFY(QFileInfo::exists(home.at.downloads + "/at-cutoff.bin"));
    QVERIFY(QFileInfo::exists(home.at.downloads + "/new.bin"));
    QVERIFY(!QFileInfo::exists(home.at.downloads + "/second-before.bin"));
    QVERIFY(!QFileInfo::exists(home.at.downloads + "/nested/year-old.bin"));
    // Old downloads are removed file by file, so a folder that loses its last file stays.
    QVERIFY(QFileInfo(home.at.downloads + "/nested").isDir());
    QVERIFY(QFileInfo::exists(home.outside() + "/old.bin"));
}

// The scan's list may be out of date by the time the user cleans. The clean must look at a file's
// age again just before it removes it, and not trust what the scan saw.
void TestJunkCleaner::downloadMadeNewerAfterTheScanIsKept()
{
    JunkHome home;
    const QString touched = home.at.downloads + "/touched.bin";
    const QString stale = home.at.downloads + "/stale.bin";
    for (const QString& path : {touched, stale}) {
        JunkHome::file(path, 3000);
        JunkHome::age(path, home.time.now().addDays(-40));
    }
    JunkCleanerViewModel model(home.at, home.time);
    model.scanForJunk();
    QTRY_VERIFY(!model.isScanning());
    QCOMPARE(model.junkItems().size(), 1);
    // Both files were 40 days old when scanned; this one is new again by the time of the clean.
    JunkHome::age(touched, home.time.now());

    // Old Downloads is the only row and is not selected by a scan, so one toggle picks it.
    model.toggleSelectionAt(0);
    model.cleanSelectedItems();
    // A clean is followed by a new scan, so both flags have to be down before the results are
    // settled.
    QTRY_VERIFY(!model.isCleaning() && !model.isScanning());
    QVERIFY(QFileInfo::exists(touched));
    QVERIFY(!QFileInfo::exists(stale));
    // Items are rows, not files: the row counts as cleaned although one of its two files was kept,
    // and only the 3,000 bytes that went are reported.
    QCOMPARE(model.successMessage(), QStringLiteral("✅ Cleaned 1 item(s), freed 3 KB"));
}

void TestJunkCleaner::trashKeepsItsFolders()
{
    JunkHome home;
    JunkHome::file(home.at.trash + "/files/old report/page.txt", 700);
    JunkHome::file(home.at.trash + "/info/old report.trashinfo", 60);
    JunkHome::file(home.at.trash + "/directorysizes", 40);

    JunkCleanerViewModel model(home.at, home.time);
    scanAndClean(model, {"Trash"});
    // 700 bytes from files and 60 from info. The 40 bytes of directorysizes are neither counted
    // nor freed.
    QCOMPARE(model.successMessage(), QStringLiteral("✅ Cleaned 1 item(s), freed 760 bytes"));
    for (const char* part : {"/files", "/info"}) {
        QVERIFY(QFileInfo(home.at.trash + part).isDir());
        QCOMPARE(QDir(home.at.trash + part).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
    // Only the two folders of deleted items are emptied: the Trash's own bookkeeping stays.
    QVERIFY(QFileInfo::exists(home.at.trash + "/directorysizes"));
}

void TestJunkCleaner::unremovableFileFailsItsRowOnly_data()
{
    QTest::addColumn<QString>("locked");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain name") << QStringLiteral("locked") << QStringLiteral("locked");
    // The console line names the folder as it is, never turned around or with a part unseen.
    QTest::newRow("right-to-left override") << QStringLiteral("locked\u202etxt.exe") << QStringLiteral("locked\\u202etxt.exe");
    QTest::newRow("isolate and zero-width space") << QStringLiteral("lo\u2066cked\u200b") << QStringLiteral("lo\\u2066cked\\u200b");
}

// Removing a file needs write permission on the folder that holds it, not on the file. A read-only
// sub-folder therefore makes one row fail, while the other selected row must still be cleaned and
// reported as a success.
void TestJunkCleaner::unremovableFileFailsItsRowOnly()
{
    QFETCH(QString, locked);
    QFETCH(QString, written);
    JunkHome home;
    JunkHome::file(home.at.temporary + "/" + locked + "/held.bin", 10);
    JunkHome::file(home.at.appCaches + "/gone.bin", 20);
    // As root, the clean runs as another user, who may empty the open folders but not the locked one.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot && !OtherUser::available())
        QSKIP("Running as root without another user to act as: every file is removable.");
    // Read and execute rights stay, so the folder can still be listed and its file sized; only the
    // removal is denied.
    QVERIFY(QFile::setPermissions(home.at.temporary + "/" + locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther));
    if (asRoot) {
        // Opens each folder from the app caches up to the fixture's top, as the other user has to
        // pass through all of them to reach the files. The loop ends when the path leaves the
        // temporary folder.
        for (QString path = home.at.appCaches; path.startsWith(home.dir.path()); path = QFileInfo(path).path())
            ::chmod(QFile::encodeName(path).constData(), 0777);
        ::chmod(QFile::encodeName(home.at.temporary).constData(), 0777);
        ::chmod(QFile::encodeName(home.at.runtime).constData(), 0777);
    }

    JunkCleanerViewModel model(home.at, home.time);
    model.scanForJunk();
    QTRY_VERIFY(!model.isScanning());
    ConsoleCapture console;
    {
        // The acting object lives only while the clean runs. It is optional so that an ordinary
        // user goes through the same code without changing identity.
        std::optional<OtherUser::Acting> acting;
        if (asRoot) {
            acting.emplace();
            QVERIFY(acting->isActing());
        }
        // Nothing is picked here: App Caches and Temporary Files are both selected by the scan.
        model.cleanSelectedItems();
        QTRY_VERIFY(!model.isCleaning());
    }
    QTRY_VERIFY(!model.isScanning());
    // Gives the owner full rights again, without which an ordinary user could not delete the
    // fixture's folder afterwards.
    QVERIFY(::chmod(QFile::encodeName(home.at.temporary + "/" + locked).constData(), 0700) == 0);

    QCOMPARE(model.successMessage(), QStringLiteral("✅ Cleaned 1 item(s), freed 20 bytes"));
    QCOMPARE(model.errorMessage(), QStringLiteral("⚠️ Failed to clean 1 item(s)"));
    QCOMPARE(console.lines().size(), 1);
    QVERIFY2(console.lines().first().startsWith("Failed to delete " + home.at.temporary + "/" + written),
             qPrintable(console.lines().first()));
    QVERIFY(QFileInfo::exists(home.at.temporary + "/" + locked + "/held.bin"));
}

void TestJunkCleaner::walksStayOnTheRootsFileSystem()
{
    if (!ownMounts)
        QSKIP("No mount namespace of our own here: cannot mount a second file system.");
    JunkHome home;
    JunkHome::file(home.at.temporary + "/part.bin", 100);
    const QString mountPoint = home.at.temporary + "/mounted";
    QDir().mkpath(mountPoint);
    // A tmpfs has a device number of its own, which sets its files apart from the rest of the
    // root.
    QVERIFY(::mount("none", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=1m") == 0);
    JunkHome::file(mountPoint + "/elsewhere.bin", 5000);

    // Only part.bin counts; the 5,000 bytes on the mounted file system are left out.
    QCOMPARE(itemTitled(home.scan(), "Temporary Files").sizeBytes, qint64(100));
    JunkCleanerViewModel model(home.at, home.time);
    ConsoleCapture console;
    scanAndClean(model, {"Temporary Files"});
    // The answer is kept in a variable and the file system unmounted before it is checked, as a
    // failed QVERIFY returns at once and would leave the mount inside the fixture.
    const bool kept = QFileInfo::exists(mountPoint + "/elsewhere.bin");
    ::umount(QFile::encodeName(mountPoint).constData());
    QVERIFY(kept);
    QVERIFY(!QFileInfo::exists(home.at.temporary + "/part.bin"));
    // The mount point itself cannot be removed, so the row fails with one console line although
    // part.bin is gone.
    QCOMPARE(model.errorMessage(), QStringLiteral("⚠️ Failed to clean 1 item(s)"));
    QCOMPARE(console.lines().size(), 1);
}

void TestJunkCleaner::thisUsersFolders()
{
    QTemporaryDir runtime;
    QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Has to be set before forThisUser() is called, since the temporary folder is expected
    // directly inside this runtime folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const JunkLocations at = JunkLocations::forThisUser();
    const TestEnvironment& environment = testEnvironment();
    QCOMPARE(at.caches, environment.cacheHome());
    QVERIFY(at.appCaches.startsWith(at.caches + u'/'));
    QCOMPARE(at.trash, environment.dataHome() + QStringLiteral("/Trash"));
    QVERIFY(!at.temporary.isEmpty());
    // One byte is enough for the Temporary Files row to be listed.
    JunkHome::file(at.temporary + "/part.bin", 1);
    const JunkItem temporary = itemTitled(JunkCleanerViewModel::findJunkItems(at, QDateTime::currentDateTime()), "Temporary Files");
    QCOMPARE(temporary.refusal, QString());
    QCOMPARE(temporary.sizeBytes, qint64(1));
    // The mask drops Qt's User bits (0x0700), which tell what the current user may do and not what
    // the mode says. What is left must be owner-only, with no group or other rights.
    QCOMPARE(QFileInfo(at.temporary).permissions() & QFileDevice::Permissions(0x7077),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(QFileInfo(at.temporary).path(), runtime.path());
    qunsetenv("XDG_RUNTIME_DIR");
}

// A swap while a root is emptied fails nothing: the clean goes on in the folder it had already
// reached, now under its new name. A swap after the scan fails that row, as its path no longer
// leads to the folder that was scanned, and the other of the two rows is still cleaned.
void TestJunkCleaner::swapsStayInsideTheRoots_data()
{
    QTest::addColumn<QString>("swapped");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("whileEmptied");
    QTest::addColumn<int>("failed");

    QTest::newRow("root for a link while it is emptied") << "appCaches" << "link" << true << 0;
    QTest::newRow("sub-folder for a link while it is emptied") << "appCaches/sub" << "link" << true << 0;
    QTest::newRow("root's parent for a link after the scan") << "vendrake" << "link" << false << 1;
    QTest::newRow("root for another folder after the scan") << "appCaches" << "folder" << false << 1;
    QTest::newRow("downloads for a link after the scan") << "downloads" << "link" << false << 1;
    QTest::newRow("downloads sub-folder for a link after the scan") << "downloads/sub" << "link" << false << 1;
}

// A folder is renamed and a link to the outside folder (or a new folder) put in its place,
// between the scan and the clean or between a root's listing and its removals. The outside
// folder holds files by every name that the rows counted, so a removal that went by name again
// would find them there.
void TestJunkCleaner::swapsStayInsideTheRoots()
{
    QFETCH(QString, swapped);
    QFETCH(QString, replacement);
    QFETCH(bool, whileEmptied);
    QFETCH(int, failed);

    JunkHome home;
    // The outside folder also gets a VendrakeTessaly folder. When the root's parent is swapped for
    // a link, the app caches' path leads there, and without these files a wrong removal would have
    // nothing to hit.
    for (const QString& root : {home.at.appCaches, home.outside(), home.outside() + "/VendrakeTessaly"}) {
        JunkHome::file(root + "/junk.bin", 100);
        JunkHome::file(root + "/sub/junk.bin", 100);
    }
    // The outside copies are aged like the downloads, so their dates would not save them from a
    // clean that followed the link.
    for (const QString& root : {home.at.downloads, home.outside()}) {
        for (const char* name : {"/old.bin", "/sub/old.bin"}) {
            JunkHome::file(root + name, 100);
            JunkHome::age(root + name, home.old());
        }
    }
    const QMap<QString, QByteArray> outside = snapshot(home.outside());
    const QMap<QString, QString> paths{{"appCaches", home.at.appCaches},
                                       {"appCaches/sub", home.at.appCaches + "/sub"},
                                       {"vendrake", home.at.caches + "/vendrake"},
                                       {"downloads", home.at.downloads},
                                       {"downloads/sub", home.at.downloads + "/sub"}};
    const QString path = paths.value(swapped);
    // Renaming keeps the scanned folder and its files, only under another name, so the path can
    // lead to something else while the original still exists.
    const auto swap = [&] {
        QVERIFY(QFile::rename(path, path + ".moved"));
        if (replacement == u"link")
            QVERIFY(QFile::link(home.outside(), path));
        else
            JunkHome::file(path + "/new.bin", 100);
    };
    const QList<JunkItem> rows = rowsTitled(home.scan(), {"App Caches", "Old Downloads (30+ days)"});
    QCOMPARE(rows.size(), 2);
    if (!whileEmptied)
        swap();

    ConsoleCapture console;
    bool swappedNow = false;
    // The callback is given the folder being worked on. The flag makes the swap happen once, as
    // renaming again would hit the replacement just put in place.
    const auto counts = JunkCleanerViewModel::clean(rows, [&](const QString& folder) {
        if (whileEmptied && !swappedNow && folder == home.at.appCaches) {
            swappedNow = true;
            swap();
        }
    });
    QCOMPARE(snapshot(home.outside()), outside);
    QCOMPARE(counts.failed, failed);
    QCOMPARE(counts.cleaned, 2 - failed);
    QCOMPARE(console.lines().size(), failed);
    // The new folder is an ordinary one at the very path that was scanned, yet its file must stay:
    // the row stands for the folder that was seen, not for whatever has its name.
    if (replacement == u"folder")
        QVERIFY(QFileInfo::exists(path + "/new.bin"));
}

// File names on Linux are bytes and need not be valid UTF-8. A name turned into a QString loses
// such bytes, and encoding it again gives another name, so a clean that went through QString would
// miss the file or hit a different one.
void TestJunkCleaner::namesAreCleanedByTheirBytes()
{
    JunkHome home;
    const QByteArray caches = QFile::encodeName(home.at.appCaches);
    const QByteArray downloads = QFile::encodeName(home.at.downloads);
    JunkHome::rawFile(caches + "/cache\xff.bin", "junk");
    QCOMPARE(::mkdir((caches + "/folder\xfe").constData(), 0700), 0);
    JunkHome::rawFile(caches + "/folder\xfe/inside\xff.bin", "junk");
    JunkHome::rawFile(downloads + "/old\xff.bin", "old download");
    JunkHome::ageRaw(downloads + "/old\xff.bin", home.old());
    // What the old download's name reads as, a new file of its own beside it.
    const QByteArray lookAlike = downloads + "/old\xef\xbf\xbd.bin";
    // Not aged, so it is no old download. Its name is what old\xff.bin turns into when decoded and
    // encoded again, which makes it the file that a removal by QString would take.
    JunkHome::rawFile(lookAlike, "new download");

    ConsoleCapture console;
    const auto counts = JunkCleanerViewModel::clean(rowsTitled(home.scan(), {"App Caches", "Old Downloads (30+ days)"}));
    QCOMPARE(console.lines(), QStringList());
    QCOMPARE(counts.cleaned, 2);
    // 4 bytes of "junk" in each of the two cache files and 12 in "old download"; the look-alike's
    // bytes are not among them.
    QCOMPARE(counts.freedBytes, qint64(4 + 4 + 12));
    QCOMPARE(QDir(home.at.appCaches).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
    // Asked with the raw bytes through access(), as a QString could not carry this name.
    QVERIFY(::access((downloads + "/old\xff.bin").constData(), F_OK) != 0);
    QVERIFY(::access(lookAlike.constData(), F_OK) == 0);
}

// Removing a name frees space only when it was the file's last one. With both names in the root
// the 4,000 bytes count once, when the second goes; with a name left in Documents the count is 0,
// as the data is still on the disk.
void TestJunkCleaner::freedCountsOnlyTheLastLink_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<qint64>("freed");

    QTest::newRow("one name") << "Temporary Files" << QString() << qint64(4000);
    QTest::newRow("second name in the same root") << "Temporary Files" << "temporary/sub/b.bin" << qint64(4000);
    QTest::newRow("second name outside the roots") << "Temporary Files" << "Documents/b.bin" << qint64(0);
    QTest::newRow("old download with a second name outside") << "Old Downloads (30+ days)" << "Documents/b.bin" << qint64(0);
}

void TestJunkCleaner::freedCountsOnlyTheLastLink()
{
    QFETCH(QString, row);
    QFETCH(QString, secondName);
    QFETCH(qint64, freed);

    JunkHome home;
    const QString first = (row == u"Temporary Files" ? home.at.temporary : home.at.downloads) + "/a.bin";
    JunkHome::file(first, 4000);
    // Makes the file an old download where that row is tested. A hard link shares the file's date,
    // so the second name needs no ageing.
    JunkHome::age(first, home.old());
    if (!secondName.isEmpty()) {
        // mid(9) cuts off the word temporary and keeps the slash, so temporary/sub/b.bin becomes
        // /sub/b.bin below the real temporary folder. Other names are taken from the home.
        const QString second = secondName.startsWith(u"temporary/") ? home.at.temporary + secondName.mid(9)
                                                                      : home.at.home + u'/' + secondName;
        QDir().mkpath(QFileInfo(second).path());
        QCOMPARE(::link(QFile::encodeName(first).constData(), QFile::encodeName(second).constData()), 0);
    }
    const auto counts = JunkCleanerViewModel::clean(rowsTitled(home.scan(), {row}));
    // The row counts as cleaned even when it frees nothing, as its name was removed.
    QCOMPARE(counts.cleaned, 1);
    QCOMPARE(counts.freedBytes, freed);
    QVERIFY(!QFileInfo::exists(first));
}

void TestJunkCleaner::deepTreesAreWalkedWhole_data()
{
    QTest::addColumn<QString>("row");
    QTest::newRow("temporary files") << "Temporary Files";
    QTest::newRow("old downloads") << "Old Downloads (30+ days)";
}

// 4,000 levels under the usual soft limit of 1,024 open files of a desktop session: a walk
// that holds a folder open for every level stops far above the bottom. (The benchmark walks
// 15,000 levels; removing that many folders takes a loaded disk tens of seconds.)
void TestJunkCleaner::deepTreesAreWalkedWhole()
{
    QFETCH(QString, row);
    constexpr int depth = 4'000;
    struct rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit lowered = saved;
    // A soft limit may not be above the hard one, so a system with a lower hard limit keeps that
    // instead of failing the call.
    lowered.rlim_cur = std::min<rlim_t>(1024, saved.rlim_max);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &saved); });

    JunkHome home;
    const QString root = row == u"Temporary Files" ? home.at.temporary : home.at.downloads;
    QVERIFY(makeFolderChain(root, depth, 1000, home.old()));
    // Cleaning old downloads leaves the 4,000 folders behind, so they are removed here. The guard
    // is declared after `home` and therefore runs before the fixture is destroyed, with the
    // lowered limit still in force.
    const auto removeChain = qScopeGuard([&] { FileTree::Folder::open(root).removeEntry("d"); });

    const QList<JunkItem> rows = rowsTitled(home.scan(), {row});
    QCOMPARE(rows.size(), 1);
    // The chain's only bytes are in the file at the bottom, so a walk that stopped early would not
    // arrive at 1,000.
    QCOMPARE(rows.first().sizeBytes, qint64(1000));
    ConsoleCapture console;
    const auto counts = JunkCleanerViewModel::clean(rows);
    QCOMPARE(console.lines(), QStringList());
    QCOMPARE(counts.cleaned, 1);
    QCOMPARE(counts.freedBytes, qint64(1000));
    // The file at the bottom is gone for both rows. Only temporary files lose the folders as well,
    // which is why the check for an empty root is limited to them.
    QVERIFY(!folderChainEndsInFile(root, depth));
    if (row == u"Temporary Files")
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Making mounts private keeps what the test mounts from spreading to the rest of the system. If
// either call fails, as it does without the needed rights, ownMounts stays false: the test with a
// second file system is skipped and the others still run.
int main(int argc, char* argv[])
{
    // Before any thread: a process with threads cannot take a mount namespace of its own.
    ownMounts = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    // The two names match the vendrake/VendrakeTessaly part of the app cache path that the
    // fixtures use.
    app.setOrganizationName(QStringLiteral("vendrake"));
    app.setApplicationName(QStringLiteral("VendrakeTessaly"));
    TestJunkCleaner test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_junkcleaner.moc"
