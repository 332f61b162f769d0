#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A chain of folders "d/d/…/d" depth levels deep below root with a file "bottom.bin" of size
// bytes at its bottom, for walks of deep trees. Made level by level through descriptors: its
// path is far longer than any path may be, so nothing that goes by path can make or remove it.
inline bool makeFolderChain(const QString& root, int depth, qint64 size, const QDateTime& modified = QDateTime::currentDateTime())
{
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < depth && fd >= 0; ++level) {
        const int next = ::mkdirat(fd, "d", 0700) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    const int file = ::openat(fd, "bottom.bin", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(modified.toSecsSinceEpoch()), 0}};
    const bool made = file >= 0 && ::ftruncate(file, size) == 0 && ::futimens(file, times) == 0;
    if (file >= 0)
        ::close(file);
    ::close(fd);
    return made;
}

// Whether the chain's bottom file is still there.
inline bool folderChainEndsInFile(const QString& root, int depth)
{
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < depth && fd >= 0; ++level) {
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    const bool found = fd >= 0 && ::faccessat(fd, "bottom.bin", F_OK, AT_SYMLINK_NOFOLLOW) == 0;
    if (fd >= 0)
        ::close(fd);
    return found;
}
