#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <utility>

// Walks and removals below one folder that never follow a symbolic link and never leave the
// folder's file system. A link is measured and removed as the link itself, so a link to a folder
// elsewhere can never make a walk count, or a removal empty, what lies outside.
namespace FileTree {

// One file by its device and inode, so that hard links are counted once.
struct FileId {
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};
inline size_t qHash(const FileId& id, size_t seed = 0) noexcept
{
    return ::qHash(std::pair(id.device, id.inode), seed);
}
using SeenFiles = QSet<FileId>;

// The bytes of the regular files and links at any depth under the folder (the folder itself and
// its sub-folders add nothing), each file counted once however many names it has: once in this
// walk, and once across walks that share `seen`. 0 when the folder cannot be read or is a link.
// Without hidden entries, names starting with a dot are left out with all they hold.
enum class Hidden { included, skipped };
qint64 treeSize(const QString& folder, SeenFiles* seen = nullptr, Hidden hidden = Hidden::included);

struct OldFile {
    QString path;
    qint64 size = 0;
};

// The regular files at any depth under the folder last modified strictly before the cutoff.
QList<OldFile> oldFiles(const QString& folder, const QDateTime& cutoff);

struct Removal {
    bool ok = false;
    qint64 freedBytes = 0;
    // Why it failed, for the console ("Permission denied").
    QString errorString;
};

// Removes the entry at path: a file or link by itself, a folder with its contents. What cannot be
// removed stays and makes the result fail; the rest goes. freedBytes counts what went. A folder
// on another file system than the one it lies in (a mount) is left whole and fails.
Removal removeEntry(const QString& path);

// Removes the entry only while it still is a regular file last modified before the cutoff: a
// file made newer since it was listed stays (ok, nothing freed, kept set).
struct KeptOrRemoved : Removal {
    bool kept = false;
};
KeptOrRemoved removeIfOlder(const QString& path, const QDateTime& cutoff);

// The names directly inside a folder (hidden ones included), without following the folder if it
// is a link; ok false when it cannot be listed.
struct Children {
    bool ok = false;
    QString errorString;
    QStringList paths;
};
Children children(const QString& folder);

} // namespace FileTree
