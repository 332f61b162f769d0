#include "platform/DirectoryListing.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace {

DirectoryListing failure(const QString& path, int error)
{
    DirectoryListing listing;
    listing.errorString = QStringLiteral("Cannot read the folder %1: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(error)));
    return listing;
}

bool leadsToDirectory(const QByteArray& path)
{
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

DirectoryListing listDirectory(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || native.contains('\0'))
        return failure(path, ENOENT);
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return failure(path, errno);
    DirectoryListing listing;
    const QByteArray prefix = native.endsWith('/') ? native : native + '/';
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                const int error = errno;
                ::closedir(dir);
                return failure(path, error);
            }
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        bool isDirectory = entry->d_type == DT_DIR;
        // Links are followed; some file systems do not report types at all.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            isDirectory = leadsToDirectory(prefix + name);
        listing.entries.append(
            DirectoryEntry{QFile::decodeName(name), QByteArray(name), isDirectory, entry->d_type == DT_REG});
    }
    ::closedir(dir);
    listing.ok = true;
    return listing;
}
