/*
 * Reads one folder's entries through opendir and readdir and gives them either as a list of
 * decoded entries or as a compact block of names with offsets and kinds. Both listings run the
 * same loop, which classifies each entry and hands it to a callback that fills the result. An
 * error at any point, even midway, discards what was gathered and returns only the error text.
 */
#include "platform/DirectoryListing.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace {

QString failureText(const QString& path, int error)
{
    return QStringLiteral("Cannot read the folder %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

// What an entry is, following links; some file systems do not report types at all.
DirectoryNames::Kind kindOf(const QByteArray& folder, const dirent& entry)
{
    using Kind = DirectoryNames::Kind;
    switch (entry.d_type) {
    case DT_REG:
        return Kind::regularFile;
    case DT_DIR:
        return Kind::directory;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
        return Kind::special;
    default:
        break;
    }
    // Links and unreported types get here; stat follows a link, so one to a folder counts as a
    // folder.
    struct stat status {};
    if (::stat((folder + entry.d_name).constData(), &status) != 0)
        return Kind::other;
    if (S_ISDIR(status.st_mode))
        return Kind::directory;
    // A regular file found this way stays "other", since stat cannot tell a link's target from the
    // entry itself.
    return S_ISREG(status.st_mode) ? Kind::other : Kind::special;
}

// Calls each(entry, kind) for every entry but "." and "..", in the file system's order; the
// error number of what failed, or 0.
template <typename Each>
int forEachEntry(const QString& path, Each&& each)
{
    const QByteArray native = QFile::encodeName(path);
    // A NUL inside the path would cut it short at opendir and list a different folder.
    if (native.isEmpty() || native.contains('\0'))
        return ENOENT;
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return errno;
    const QByteArray prefix = native.endsWith('/') ? native : native + '/';
    for (;;) {
        // readdir returns null both at the end and on failure; only errno tells them apart, and
        // the stat in kindOf may have set it.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            // Saved first, as closedir may change errno.
            const int error = errno;
            ::closedir(dir);
            return error;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        each(*entry, kindOf(prefix, *entry));
    }
}

} // namespace

DirectoryListing listDirectory(const QString& path)
{
    DirectoryListing listing;
    const int error = forEachEntry(path, [&](const dirent& entry, DirectoryNames::Kind kind) {
        listing.entries.append(DirectoryEntry{QFile::decodeName(entry.d_name), QByteArray(entry.d_name),
                                              kind == DirectoryNames::Kind::directory, entry.d_type == DT_REG});
    });
    if (error != 0)
        return DirectoryListing{false, failureText(path, error), {}};
    listing.ok = true;
    return listing;
}

qsizetype DirectoryNames::nativeNameSize(qsizetype index) const
{
    // With "a" and "bcd" stored, the starts are 0 and 2 and the block is 6 bytes: sizes 2-0-1=1
    // and 6-2-1=3, the NUL left out.
    const size_t next = size_t(index) + 1;
    return (next < m_starts.size() ? m_starts[next] : m_names.size()) - m_starts[size_t(index)] - 1;
}

DirectoryNames listDirectoryNames(const QString& path)
{
    DirectoryNames names;
    const int error = forEachEntry(path, [&](const dirent& entry, DirectoryNames::Kind kind) {
        // The start must be taken before the append moves the end.
        names.m_starts.push_back(names.m_names.size());
        names.m_names.append(entry.d_name, qsizetype(std::strlen(entry.d_name)) + 1);
        names.m_kinds.push_back(kind);
    });
    if (error != 0) {
        DirectoryNames failed;
        failed.errorString = failureText(path, error);
        return failed;
    }
    names.ok = true;
    return names;
}
