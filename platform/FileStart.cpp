#include "platform/FileStart.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<FileStart> readFileStart(const QByteArray& native, qint64 maxBytes)
{
    if (native.isEmpty() || native.contains('\0') || maxBytes < 0)
        return std::nullopt;
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    FileStart start;
    start.bytes.resize(qMin<qint64>(maxBytes, status.st_size));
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
    start.cut = status.st_size > filled;
    return start;
}
