#pragma once

// Fixture homes for the junk cleaner's tests: every junk location of this app in a temporary
// folder, an outside folder beside the home, a clock, and the checks that tell whether a clean
// touched anything it must not.
#include "ManualTimeSource.h"

#include "tools/system/model/JunkCleanerViewModel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct JunkHome {
    QTemporaryDir dir;
    ManualTimeSource time;
    JunkLocations at;

    // Made below under when given (a file system the test mounted), else in the temporary folder.
    explicit JunkHome(const QString& under = QString())
        : dir(under.isEmpty() ? QDir::tempPath() + QStringLiteral("/junk-XXXXXX") : under + QStringLiteral("/junk-XXXXXX"))
    {
        at.home = dir.filePath(QStringLiteral("home"));
        at.caches = at.home + QStringLiteral("/.cache");
        at.appCaches = at.caches + QStringLiteral("/vendrake/VendrakeTessaly");
        at.runtime = dir.filePath(QStringLiteral("runtime"));
        at.temporary = at.runtime + QStringLiteral("/VendrakeTessaly");
        at.dataHome = at.home + QStringLiteral("/.local/share");
        at.trash = at.dataHome + QStringLiteral("/Trash");
        at.downloads = at.home + QStringLiteral("/Downloads");
        at.stateHome = at.home + QStringLiteral("/.local/state");
        at.logs = at.stateHome + QStringLiteral("/vendrake/VendrakeTessaly/logs");
        at.appName = QStringLiteral("VendrakeTessaly");
        QList<UserDataFolders::Folder> userFolders{{QStringLiteral("home"), at.home}};
        for (const char* role : {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Public", "Templates", "Videos"})
            userFolders.append({QString::fromLatin1(role), at.home + u'/' + QString::fromLatin1(role)});
        at.userFolders = UserDataFolders(userFolders);
        for (const QString& folder : {at.appCaches, at.temporary, at.trash + QStringLiteral("/files"),
                                      at.trash + QStringLiteral("/info"), at.downloads, at.logs, outside()})
            QDir().mkpath(folder);
    }
    QString outside() const { return dir.filePath(QStringLiteral("outside")); }
    // Every folder whose entries a clean of all rows may remove.
    QStringList roots() const
    {
        return {at.caches, at.temporary, at.trash + QStringLiteral("/files"), at.trash + QStringLiteral("/info"),
                at.downloads, at.logs};
    }

    static void file(const QString& path, qint64 size)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(out.resize(size));
    }
    // A file whose name is given as bytes (not UTF-8, say), with some content.
    static void rawFile(const QByteArray& path, const QByteArray& content)
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        QVERIFY2(fd >= 0, path.constData());
        QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
        ::close(fd);
    }
    static void age(const QString& path, const QDateTime& modified)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    static void ageRaw(const QByteArray& path, const QDateTime& modified)
    {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(modified.toSecsSinceEpoch()), 0}};
        QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    QList<JunkItem> scan() const { return JunkCleanerViewModel::findJunkItems(at, time.now()); }
    QDateTime old() const { return time.now().addDays(-40); }
};

// What lies under a folder, each entry with a fingerprint of what it is (a file's checksum, a
// link's target), leaving out what is below the given roots: two snapshots are equal when
// nothing there was added, removed or changed by a single byte. Links are not followed.
inline QMap<QString, QByteArray> snapshot(const QString& folder, const QStringList& leftOut = {})
{
    QMap<QString, QByteArray> found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (std::any_of(leftOut.begin(), leftOut.end(), [&](const QString& root) { return path.startsWith(root + u'/'); }))
            continue;
        const QFileInfo info = it.fileInfo();
        QByteArray print;
        if (info.isSymLink()) {
            print = "link to " + QFile::encodeName(info.symLinkTarget());
        } else if (info.isDir()) {
            print = "folder";
        } else {
            QFile file(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (file.open(QIODevice::ReadOnly))
                hash.addData(&file);
            print = "file " + hash.result().toHex();
        }
        found.insert(path, print);
    }
    return found;
}

inline QStringList titles(const QList<JunkItem>& items)
{
    QStringList list;
    for (const JunkItem& item : items)
        list << item.title;
    return list;
}

inline JunkItem itemTitled(const QList<JunkItem>& items, const QString& title)
{
    for (const JunkItem& item : items) {
        if (item.title == title)
            return item;
    }
    return {};
}

// The rows of items with the given titles, selected.
inline QList<JunkItem> rowsTitled(const QList<JunkItem>& items, const QStringList& wanted)
{
    QList<JunkItem> rows;
    for (JunkItem item : items) {
        if (wanted.contains(item.title)) {
            item.isSelected = true;
            rows.append(item);
        }
    }
    return rows;
}

// Scans with a model, selects exactly the given rows, cleans and waits for the follow-up scan.
inline void scanAndClean(JunkCleanerViewModel& model, const QStringList& selected)
{
    model.scanForJunk();
    QTRY_VERIFY(!model.isScanning());
    const QList<JunkItem> items = model.junkItems();
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).isSelected != selected.contains(items.at(i).title))
            model.toggleSelectionAt(i);
    }
    model.cleanSelectedItems();
    QVERIFY(model.isCleaning());
    QTRY_VERIFY(!model.isCleaning() && !model.isScanning());
}
