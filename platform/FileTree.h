#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

// Walks and removals below one folder that never follow a symbolic link and never leave the
// folder's mount. A link is measured and removed as the link itself, so a link to a folder
// elsewhere can never make a walk count, or a removal empty, what lies outside; a folder on
// another mount (another file system, or a bind mount of a folder of the same one) is neither
// counted nor entered. Everything below a folder is reached from a descriptor held on it, one
// name at a time, never through a path resolved again; names travel as the file system's bytes.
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

// Without hidden entries, names starting with a dot are left out with all they hold.
enum class Hidden { included, skipped };

struct OldFile {
    // Below the folder walked, folder names and the file's name joined by '/'.
    QByteArray relativePath;
    qint64 size = 0;
};

struct Removal {
    bool ok = false;
    qint64 freedBytes = 0;
    // Why it failed, for the console ("Permission denied").
    QString errorString;
};

// A file made newer since it was listed stays: ok, nothing freed, kept set.
struct KeptOrRemoved : Removal {
    bool kept = false;
};

struct Children {
    bool ok = false;
    QString errorString;
    QList<QByteArray> names;
};

// A folder held open: whatever is done below it goes through it, so renaming it, or putting a
// link in its place or in place of a folder on the way to it, changes nothing once it is open.
// Used by one thread at a time.
class Folder {
public:
    // The folder at path, reached from base without following a link on the way down from base
    // (base itself, a folder the user's environment names, may lie behind links). path must lie
    // strictly inside base. With expected, a folder that is not that one any more (replaced since
    // it was scanned) is refused.
    static Folder open(const QString& base, const QString& path, const std::optional<FileId>& expected = std::nullopt);
    // The folder at path, refused when path itself is a link.
    static Folder open(const QString& path);

    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // It, or a folder on the way to it, is not there (rather than refused or unreadable).
    bool isMissing() const;
    QString errorString() const { return m_errorString; }
    FileId id() const { return m_id; }

    // The bytes of the regular files and links at any depth (the folder and its sub-folders add
    // nothing), each file counted once however many names it has: once in this walk, and once
    // across walks that share seen. The sum stops at the largest byte count rather than overflow.
    qint64 size(Hidden hidden = Hidden::included, SeenFiles* seen = nullptr) const;
    // The regular files at any depth last modified strictly before the cutoff, in walk order.
    QList<OldFile> oldFiles(const QDateTime& cutoff) const;
    // The names directly inside, hidden ones included.
    Children children() const;
    // Removes the entry of that name directly inside: a file or link by itself, a folder with its
    // contents. What cannot be removed stays and makes the result fail; the rest goes. A folder on
    // another mount is left whole and fails. freedBytes counts a file's data only when its last
    // name goes: a file with another name elsewhere frees nothing.
    Removal removeEntry(const QByteArray& name) const;
    // Removes the file at relativePath while it still is a regular file last modified before the
    // cutoff, reached folder by folder below this one without following a link or leaving the mount.
    KeptOrRemoved removeIfOlder(const QByteArray& relativePath, const QDateTime& cutoff) const;

private:
    void fail(int error);

    int m_fd = -1;
    int m_error = 0;
    QString m_errorString;
    FileId m_id;
    quint64 m_mount = 0;
};

// The size of the folder at path as Folder::size counts it; 0 when it cannot be read or is a link.
qint64 treeSize(const QString& folder, SeenFiles* seen = nullptr, Hidden hidden = Hidden::included);

// The folders from "/" down to the one at realPath, a full path without links (as realpath()
// gives it), by identity: "/" first. Each is reached from the one above it by name without
// following a link, so the list stops before the first that is not a folder, cannot be reached or
// has become a link since the path was resolved.
QList<FileId> lineage(const QByteArray& realPath);

} // namespace FileTree
