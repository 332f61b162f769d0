// The junk cleaner against mounts inside its roots, in a mount namespace of the test's own: a
// bind mount of a folder outside (the same file system, so the same device) is left whole, and
// sizes no disk could hold (sparse files on a tmpfs) add up without overflowing.
#include "JunkHome.h"
#include "TestMain.h"

#include "platform/Console.h"
#include "platform/FileTree.h"
#include "tools/system/model/JunkCleanerViewModel.h"

#include <QtTest>

#include <cstdio>
#include <limits>
#include <sched.h>
#include <sys/mount.h>

namespace {

constexpr qint64 largest = std::numeric_limits<qint64>::max();

// A mount that goes with the object, so a failed check never leaves one behind.
class Mount {
public:
    Mount(const QString& source, const QString& point, const char* type = nullptr, unsigned long flags = MS_BIND)
        : m_point(QFile::encodeName(point))
    {
        QDir().mkpath(point);
        m_mounted = ::mount(QFile::encodeName(source).constData(), m_point.constData(), type, flags, nullptr) == 0;
        if (!m_mounted)
            std::perror("mount");
    }
    ~Mount()
    {
        if (m_mounted)
            ::umount2(m_point.constData(), MNT_DETACH);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    bool isMounted() const { return m_mounted; }

private:
    QByteArray m_point;
    bool m_mounted = false;
};

// An outside folder whose files are all old enough to be old downloads.
void fillOutside(const JunkHome& home, const QString& folder)
{
    for (const char* name : {"/a.bin", "/sub/b.bin"}) {
        JunkHome::file(folder + name, 1000);
        JunkHome::age(folder + name, home.old());
    }
}

} // namespace

class TestJunkCleanerMounts : public QObject {
    Q_OBJECT

private slots:
    void bindMountInEveryRootIsLeftWhole_data();
    void bindMountInEveryRootIsLeftWhole();
    void fullCleanLeavesEverythingOutsideTheRoots();
    void userFolderBehindABindMountIsRefused_data();
    void userFolderBehindABindMountIsRefused();
    void sizesSaturate_data();
    void sizesSaturate();
};

void TestJunkCleanerMounts::bindMountInEveryRootIsLeftWhole_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("root");

    QTest::newRow("user caches") << "User Caches" << "caches";
    QTest::newRow("app caches") << "App Caches" << "appCaches";
    QTest::newRow("temporary files") << "Temporary Files" << "temporary";
    QTest::newRow("trash files") << "Trash" << "trash/files";
    QTest::newRow("trash info") << "Trash" << "trash/info";
    QTest::newRow("old downloads") << "Old Downloads (30+ days)" << "downloads";
    QTest::newRow("log files") << "Log Files" << "logs";
}

void TestJunkCleanerMounts::bindMountInEveryRootIsLeftWhole()
{
    QFETCH(QString, title);
    QFETCH(QString, root);

    JunkHome home;
    const QMap<QString, QString> roots{{"caches", home.at.caches},
                                       {"appCaches", home.at.appCaches},
                                       {"temporary", home.at.temporary},
                                       {"trash/files", home.at.trash + "/files"},
                                       {"trash/info", home.at.trash + "/info"},
                                       {"downloads", home.at.downloads},
                                       {"logs", home.at.logs}};
    const QString folder = roots.value(root);
    fillOutside(home, home.outside());
    // Enough beside the mount for every row to be listed.
    JunkHome::file(folder + "/junk.bin", 1'000'001);
    JunkHome::age(folder + "/junk.bin", home.old());
    const QMap<QString, QByteArray> before = snapshot(home.outside());
    const Mount bind(home.outside(), folder + "/bind");
    QVERIFY(bind.isMounted());

    const QList<JunkItem> rows = rowsTitled(home.scan(), {title});
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().sizeBytes, qint64(1'000'001));
    ConsoleCapture console;
    const auto counts = JunkCleanerViewModel::clean(rows);

    QCOMPARE(snapshot(home.outside()), before);
    QVERIFY(!QFileInfo::exists(folder + "/junk.bin"));
    if (root == u"downloads") {
        // Old downloads are files the scan listed, and it never lists what lies on another mount.
        QCOMPARE(counts.failed, 0);
        QCOMPARE(console.lines(), QStringList());
    } else {
        // The mount point cannot go, so the row fails, with the data behind it untouched.
        QCOMPARE(counts.failed, 1);
        QCOMPARE(console.lines().size(), 1);
        QVERIFY2(console.lines().first().startsWith("Failed to delete " + folder + "/bind: "),
                 qPrintable(console.lines().first()));
    }
}

// Every root holds a bind mount of a folder outside, a link to another, and a name that is not
// UTF-8; cleaning every row leaves each file outside the roots as it was, byte for byte.
void TestJunkCleanerMounts::fullCleanLeavesEverythingOutsideTheRoots()
{
    JunkHome home;
    JunkHome::file(home.at.home + "/Documents/precious.txt", 5000);
    JunkHome::file(home.at.trash + "/directorysizes", 40);
    fillOutside(home, home.outside() + "/bound");
    fillOutside(home, home.outside() + "/linked");
    std::vector<std::unique_ptr<Mount>> mounts;
    const QStringList roots{home.at.caches,          home.at.appCaches, home.at.temporary, home.at.trash + "/files",
                            home.at.trash + "/info", home.at.downloads, home.at.logs};
    for (const QString& root : roots) {
        mounts.push_back(std::make_unique<Mount>(home.outside() + "/bound", root + "/bind"));
        QVERIFY(mounts.back()->isMounted());
        QVERIFY(QFile::link(home.outside() + "/linked", root + "/link"));
        const QByteArray invalid = QFile::encodeName(root) + "/junk\xff.bin";
        JunkHome::rawFile(invalid, QByteArray(100, 'j'));
        QCOMPARE(::truncate(invalid.constData(), 1'000'001), 0);
        JunkHome::ageRaw(invalid, home.old());
    }
    const QMap<QString, QByteArray> before = snapshot(home.dir.path(), home.roots());
    QVERIFY(before.contains(home.outside() + "/bound/sub/b.bin"));
    QVERIFY(before.contains(home.at.home + "/Documents/precious.txt"));

    JunkCleanerViewModel model(home.at, home.time);
    scanAndClean(model, {"User Caches", "App Caches", "Temporary Files", "Trash", "Old Downloads (30+ days)", "Log Files"});

    QCOMPARE(snapshot(home.dir.path(), home.roots()), before);
    for (const QString& root : roots) {
        QVERIFY2(::access((QFile::encodeName(root) + "/junk\xff.bin").constData(), F_OK) != 0, qPrintable(root));
        QVERIFY2(!QFileInfo(root + "/link").isSymLink() || root == home.at.downloads, qPrintable(root));
    }
    // Only the mount points stay; their rows say so.
    QVERIFY(model.errorMessage().startsWith("⚠️ Failed to clean "));
}

void TestJunkCleanerMounts::userFolderBehindABindMountIsRefused_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("Documents on the cache folder")
        << "~/Documents" << "~/.cache" << "User Caches" << "Refused: ~/.cache is your Documents folder";
    QTest::newRow("Documents on the cache folder, the app's caches")
        << "~/Documents" << "~/.cache" << "App Caches" << "Refused: it lies in ~/.cache, which is your Documents folder";
    QTest::newRow("the home's parent on the Trash's files")
        << "@" << "~/.local/share/Trash/files" << "Trash" << "Refused: ~/.local/share/Trash/files holds your home folder";
    QTest::newRow("Pictures on the folder above the Trash")
        << "~/Pictures" << "~/.local" << "Trash" << "Refused: ~/.local/share/Trash is inside your Pictures folder";
    QTest::newRow("Music on the state folder")
        << "~/Music" << "~/.local/state" << "Log Files" << "Refused: it lies in ~/.local/state, which is your Music folder";
}

// A bind mount shows a user folder under another name, with no link on the way: it is told by
// its (device, inode). Every row is cleaned, the refused one forced in, and the user folders stay.
void TestJunkCleanerMounts::userFolderBehindABindMountIsRefused()
{
    QFETCH(QString, source);
    QFETCH(QString, point);
    QFETCH(QString, title);
    QFETCH(QString, refusal);

    JunkHome home;
    const auto expanded = [&](QString text) { return text.replace(u'~', home.at.home).replace(u'@', home.dir.path()); };
    JunkHome::file(home.at.caches + "/other-app/big.bin", 1'000'001);
    JunkHome::file(home.at.trash + "/files/old.txt", 100);
    JunkHome::file(home.at.logs + "/scan.log", 1'000'001);
    QMap<QString, QByteArray> before;
    for (const char* folder : {"Desktop", "Documents", "Music", "Pictures", "Public", "Templates", "Videos"}) {
        JunkHome::file(home.at.home + u'/' + QLatin1String(folder) + "/precious.bin", 1'000'001);
        before.insert(snapshot(home.at.home + u'/' + QLatin1String(folder)));
    }
    const Mount bind(expanded(source), expanded(point));
    QVERIFY(bind.isMounted());

    const QList<JunkItem> items = home.scan();
    QCOMPARE(itemTitled(items, title).refusal, expanded(refusal));
    JunkCleanerViewModel::clean(rowsTitled(items, titles(items)));
    QMap<QString, QByteArray> after;
    for (const char* folder : {"Desktop", "Documents", "Music", "Pictures", "Public", "Templates", "Videos"})
        after.insert(snapshot(home.at.home + u'/' + QLatin1String(folder)));
    QCOMPARE(after, before);
}

void TestJunkCleanerMounts::sizesSaturate_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("one 15 TiB file") << "appCaches" << QList<qint64>{qint64(15) << 40} << (qint64(15) << 40);
    QTest::newRow("two files of 2^63-1 bytes") << "appCaches" << QList<qint64>{largest, largest} << largest;
    QTest::newRow("2^63-1 bytes and one more") << "appCaches" << QList<qint64>{largest, 1} << largest;
    QTest::newRow("two old downloads of 2^63-1 bytes") << "downloads" << QList<qint64>{largest, largest} << largest;
}

// Sizes beyond any disk: sparse files on a tmpfs of the test's own, which allows files of the
// largest size a file may have.
void TestJunkCleanerMounts::sizesSaturate()
{
    QFETCH(QString, root);
    QFETCH(QList<qint64>, sizes);
    QFETCH(qint64, expected);

    QTemporaryDir base;
    const Mount tmpfs(QStringLiteral("none"), base.path(), "tmpfs", 0);
    QVERIFY(tmpfs.isMounted());
    JunkHome home(base.path());
    const QString folder = root == u"downloads" ? home.at.downloads : home.at.appCaches;
    for (int i = 0; i < sizes.size(); ++i) {
        const QString path = folder + QStringLiteral("/file%1.bin").arg(i);
        JunkHome::file(path, sizes.at(i));
        JunkHome::age(path, home.old());
    }

    const QList<JunkItem> items = home.scan();
    const QString title = root == u"downloads" ? "Old Downloads (30+ days)" : "App Caches";
    QCOMPARE(itemTitled(items, title).sizeBytes, expected);
    QCOMPARE(FileTree::treeSize(folder), expected);
    if (root != u"downloads")
        QCOMPARE(itemTitled(items, "User Caches").sizeBytes, expected);
    QCOMPARE(JunkCleanerViewModel::totalOf(items), expected);

    const auto counts = JunkCleanerViewModel::clean(rowsTitled(items, {title}));
    QCOMPARE(counts.cleaned, 1);
    QCOMPARE(counts.freedBytes, expected);
}

int main(int argc, char* argv[])
{
    // Before any thread: a process with threads cannot take a mount namespace of its own.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::perror("tst_junkcleanermounts: no mount namespace of its own; skipped");
        return 77;
    }
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("vendrake"));
    app.setApplicationName(QStringLiteral("VendrakeTessaly"));
    TestJunkCleanerMounts test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_junkcleanermounts.moc"
