#include "platform/FileTree.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileTree {
namespace {

QString errorText(int error)
{
    return qt_error_string(error);
}

// An open folder that closes itself; opened without following a link, so a folder swapped for a
// link between listing and opening is refused rather than entered.
class Folder {
public:
    Folder(int parent, const char* name)
        : m_fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
        if (m_fd >= 0) {
            m_dir = ::fdopendir(m_fd);
            if (!m_dir) {
                m_error = errno;
                ::close(m_fd);
                m_fd = -1;
            }
        } else {
            m_error = errno;
        }
    }
    ~Folder()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool ok() const { return m_dir != nullptr; }
    int error() const { return m_error; }
    int fd() const { return m_fd; }
    // The next name other than "." and "..", or nullptr at the end.
    const char* next()
    {
        while (dirent* entry = ::readdir(m_dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            return name;
        }
        return nullptr;
    }

private:
    int m_fd = -1;
    DIR* m_dir = nullptr;
    int m_error = 0;
};

// Visits every entry below the folder (depth first, links as links), calling visit with the
// entry's path and status; sub-folders on another file system are not entered.
template <typename Visit>
void walk(Folder& folder, dev_t device, const QByteArray& path, Visit& visit, Hidden hidden)
{
    while (const char* name = folder.next()) {
        if (hidden == Hidden::skipped && name[0] == '.')
            continue;
        struct stat status;
        if (::fstatat(folder.fd(), name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (status.st_dev != device)
            continue;
        const QByteArray entryPath = path + '/' + name;
        if (S_ISDIR(status.st_mode)) {
            Folder sub(folder.fd(), name);
            if (sub.ok())
                walk(sub, device, entryPath, visit, hidden);
        } else {
            visit(entryPath, status);
        }
    }
}

template <typename Visit>
void walkFolder(const QString& folder, Visit visit, Hidden hidden = Hidden::included)
{
    const QByteArray path = QFile::encodeName(folder);
    Folder root(AT_FDCWD, path.constData());
    if (!root.ok())
        return;
    struct stat status;
    if (::fstat(root.fd(), &status) != 0)
        return;
    walk(root, status.st_dev, path, visit, hidden);
}

qint64 msecsOf(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

bool isCounted(const struct stat& status)
{
    return S_ISREG(status.st_mode) || S_ISLNK(status.st_mode);
}

// Counts a file once across its names: only files with several names need remembering.
bool firstSight(const struct stat& status, SeenFiles* seen)
{
    if (status.st_nlink <= 1 || !seen)
        return true;
    const FileId id{quint64(status.st_dev), quint64(status.st_ino)};
    if (seen->contains(id))
        return false;
    seen->insert(id);
    return true;
}

// Removes everything inside an open folder; false with the first error when something stayed.
bool emptyFolder(Folder& folder, dev_t device, SeenFiles& seen, Removal& result)
{
    bool ok = true;
    while (const char* name = folder.next()) {
        struct stat status;
        if (::fstatat(folder.fd(), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            if (ok)
                result.errorString = errorText(errno);
            ok = false;
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            if (status.st_dev != device) {
                // A mount inside: its contents are not ours to empty, and it cannot go anyway.
                if (ok)
                    result.errorString = errorText(EXDEV);
                ok = false;
                continue;
            }
            Folder sub(folder.fd(), name);
            if (!sub.ok()) {
                if (ok)
                    result.errorString = errorText(sub.error());
                ok = false;
                continue;
            }
            if (!emptyFolder(sub, device, seen, result)) {
                ok = false;
                continue;
            }
            if (::unlinkat(folder.fd(), name, AT_REMOVEDIR) != 0) {
                if (ok)
                    result.errorString = errorText(errno);
                ok = false;
            }
            continue;
        }
        if (::unlinkat(folder.fd(), name, 0) != 0) {
            if (ok)
                result.errorString = errorText(errno);
            ok = false;
            continue;
        }
        if (isCounted(status) && firstSight(status, &seen))
            result.freedBytes += status.st_size;
    }
    return ok;
}

} // namespace

qint64 treeSize(const QString& folder, SeenFiles* seen, Hidden hidden)
{
    SeenFiles own;
    SeenFiles* known = seen ? seen : &own;
    qint64 total = 0;
    walkFolder(folder, [&](const QByteArray&, const struct stat& status) {
        if (isCounted(status) && firstSight(status, known))
            total += status.st_size;
    }, hidden);
    return total;
}

QList<OldFile> oldFiles(const QString& folder, const QDateTime& cutoff)
{
    const qint64 cutoffMsecs = cutoff.toMSecsSinceEpoch();
    QList<OldFile> found;
    walkFolder(folder, [&](const QByteArray& path, const struct stat& status) {
        if (S_ISREG(status.st_mode) && msecsOf(status.st_mtim) < cutoffMsecs)
            found.append({QFile::decodeName(path), qint64(status.st_size)});
    });
    return found;
}

Removal removeEntry(const QString& path)
{
    Removal result;
    const QByteArray native = QFile::encodeName(path);
    struct stat status;
    if (::lstat(native.constData(), &status) != 0) {
        result.errorString = errorText(errno);
        return result;
    }
    if (!S_ISDIR(status.st_mode)) {
        if (::unlink(native.constData()) != 0) {
            result.errorString = errorText(errno);
            return result;
        }
        result.ok = true;
        result.freedBytes = isCounted(status) ? status.st_size : 0;
        return result;
    }
    // A folder on another file system than its parent is a mount: neither emptied nor entered.
    struct stat parent;
    const QByteArray parentPath = QFile::encodeName(QFileInfo(path).path());
    if (::lstat(parentPath.constData(), &parent) != 0 || parent.st_dev != status.st_dev) {
        result.errorString = errorText(EXDEV);
        return result;
    }
    Folder folder(AT_FDCWD, native.constData());
    if (!folder.ok()) {
        result.errorString = errorText(folder.error());
        return result;
    }
    SeenFiles seen;
    if (!emptyFolder(folder, status.st_dev, seen, result))
        return result;
    if (::rmdir(native.constData()) != 0) {
        result.errorString = errorText(errno);
        return result;
    }
    result.ok = true;
    return result;
}

KeptOrRemoved removeIfOlder(const QString& path, const QDateTime& cutoff)
{
    KeptOrRemoved result;
    const QByteArray native = QFile::encodeName(path);
    struct stat status;
    if (::lstat(native.constData(), &status) != 0) {
        result.errorString = errorText(errno);
        return result;
    }
    if (!S_ISREG(status.st_mode) || msecsOf(status.st_mtim) >= cutoff.toMSecsSinceEpoch()) {
        result.ok = true;
        result.kept = true;
        return result;
    }
    if (::unlink(native.constData()) != 0) {
        result.errorString = errorText(errno);
        return result;
    }
    result.ok = true;
    result.freedBytes = status.st_size;
    return result;
}

Children children(const QString& folder)
{
    Children result;
    const QByteArray native = QFile::encodeName(folder);
    Folder open(AT_FDCWD, native.constData());
    if (!open.ok()) {
        result.errorString = errorText(open.error());
        return result;
    }
    while (const char* name = open.next())
        result.paths.append(QFile::decodeName(native + '/' + name));
    result.ok = true;
    return result;
}

} // namespace FileTree
