#include "platform/FileStart.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OpenedRegularFile openRegularFile(const QByteArray& native, bool followLinks)
{
    OpenedRegularFile opened;
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW);
    const int fd = ::open(native.constData(), flags);
    if (fd < 0) {
        opened.error = errno;
        return opened;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        opened.notRegular = true;
        return opened;
    }
    opened.fd = fd;
    opened.size = status.st_size;
    return opened;
}

std::optional<FileStart> readFileStart(const QByteArray& native, qint64 maxBytes)
{
    if (native.isEmpty() || native.contains('\0') || maxBytes < 0)
        return std::nullopt;
    const OpenedRegularFile opened = openRegularFile(native);
    if (opened.fd < 0)
        return std::nullopt;
    const int fd = opened.fd;
    FileStart start;
    start.bytes.resize(qMin<qint64>(maxBytes, opened.size));
    qint64 filled = 0;
    while (filled < start.bytes.size()) {
        const ssize_t got = ::read(fd, start.bytes.data() + filled, size_t(start.bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break; // shrunk since fstat
        filled += got;
    }
    ::close(fd);
    start.bytes.truncate(filled);
    start.cut = opened.size > filled;
    return start;
}
