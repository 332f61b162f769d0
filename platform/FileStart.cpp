#include "platform/FileStart.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A kernel file's reported size says nothing of what it holds: its buffer starts at this and
// grows as it fills.
constexpr qint64 smallestBuffer = 4096;
constexpr qsizetype lineChunk = 64 * 1024;

ssize_t readSome(int fd, char* into, size_t size)
{
    for (;;) {
        const ssize_t got = ::read(fd, into, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// Whether the file holds more past the point where reading stopped.
bool hasMore(int fd)
{
    char byte = 0;
    return readSome(fd, &byte, 1) > 0;
}

bool usablePath(const QByteArray& native)
{
    // A NUL inside the name would silently name a different, shorter path.
    return !native.isEmpty() && !native.contains('\0');
}

FileState stateFrom(const struct stat& status)
{
    return FileState{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
                     qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

} // namespace

std::optional<FileState> fileStateOf(int fd)
{
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0)
        return std::nullopt;
    return stateFrom(status);
}

std::optional<FileState> fileStateAt(const QByteArray& native)
{
    if (!usablePath(native)) {
        errno = ENOENT;
        return std::nullopt;
    }
    struct stat status {};
    if (::stat(native.constData(), &status) != 0)
        return std::nullopt;
    return stateFrom(status);
}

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
        opened.size = status.st_size;
        return opened;
    }
    opened.fd = fd;
    opened.size = status.st_size;
    opened.state = stateFrom(status);
    return opened;
}

void closeOpened(OpenedRegularFile& opened)
{
    if (opened.fd >= 0)
        ::close(opened.fd);
    opened.fd = -1;
}

int duplicateDescriptor(int fd)
{
    return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

std::optional<QByteArray> readFromStart(int fd, qint64 limit)
{
    struct stat status {};
    if (limit < 0 || ::fstat(fd, &status) != 0)
        return std::nullopt;
    QByteArray bytes;
    // A byte past the reported size finds the end of a file that did not grow.
    bytes.resize(qsizetype(qMin<qint64>(status.st_size, limit) + 1));
    qint64 filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > limit)
                break;
            bytes.resize(qsizetype(qMin(2 * filled, limit + 1)));
        }
        const ssize_t got = ::pread(fd, bytes.data() + filled, size_t(bytes.size() - filled), off_t(filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(qsizetype(filled));
    return bytes;
}

std::unique_ptr<QFile> fileDevice(const OpenedRegularFile& opened)
{
    if (opened.fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>();
    if (!file->open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        return nullptr;
    }
    return file;
}

std::optional<FileStart> readFileStart(const QByteArray& native, qint64 maxBytes)
{
    if (!usablePath(native) || maxBytes < 0)
        return std::nullopt;
    const OpenedRegularFile opened = openRegularFile(native);
    if (opened.fd < 0)
        return std::nullopt;
    const int fd = opened.fd;
    FileStart start;
    // A byte past the reported size lets the first pass find the end of an ordinary file.
    const qint64 expected = opened.size < maxBytes ? opened.size + 1 : maxBytes;
    start.bytes.resize(qMin(maxBytes, qMax(expected, smallestBuffer)));
    qint64 filled = 0;
    for (;;) {
        if (filled == start.bytes.size()) {
            if (filled == maxBytes) {
                start.cut = hasMore(fd);
                break;
            }
            start.bytes.resize(qMin(maxBytes, 2 * filled));
        }
        const ssize_t got = readSome(fd, start.bytes.data() + filled, size_t(start.bytes.size() - filled));
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        filled += got;
    }
    ::close(fd);
    start.bytes.truncate(filled);
    return start;
}

LineReader::LineReader(const QByteArray& native, qint64 maxBytes, qsizetype maxLineLength)
    : m_maxBytes(qMax<qint64>(0, maxBytes))
    , m_maxLineLength(qMax<qsizetype>(0, maxLineLength))
{
    if (!usablePath(native))
        return;
    m_fd = openRegularFile(native).fd;
    m_opened = m_fd >= 0;
}

LineReader::~LineReader()
{
    close();
}

void LineReader::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// The next chunk of the file in place of the one used up; false when there is none.
bool LineReader::fill()
{
    m_chunk.resize(0);
    m_position = 0;
    if (m_fd < 0)
        return false;
    if (m_read == m_maxBytes) {
        m_cut = hasMore(m_fd);
        close();
        return false;
    }
    m_chunk.resize(qMin<qint64>(lineChunk, m_maxBytes - m_read));
    const ssize_t got = readSome(m_fd, m_chunk.data(), size_t(m_chunk.size()));
    if (got <= 0) {
        m_failed = got < 0;
        m_chunk.resize(0);
        close();
        return false;
    }
    m_chunk.truncate(got);
    m_read += got;
    return true;
}

bool LineReader::readLine(QByteArray& line)
{
    line.clear();
    bool started = false; // bytes of this line were taken
    bool tooLong = false;
    for (;;) {
        if (m_position == m_chunk.size() && !fill()) {
            // The last line needs no line feed, but one that maxBytes or a failed read cut
            // short is not whole.
            m_skippedLongLine = m_skippedLongLine || tooLong;
            const bool whole = started && !tooLong && !m_cut && !m_failed;
            if (!whole)
                line.clear();
            return whole;
        }
        const qsizetype feed = m_chunk.indexOf('\n', m_position);
        const qsizetype end = feed < 0 ? m_chunk.size() : feed;
        started = true;
        if (!tooLong && line.size() + (end - m_position) <= m_maxLineLength) {
            line.append(m_chunk.constData() + m_position, end - m_position);
        } else if (!tooLong) {
            tooLong = true;
            line.clear();
        }
        m_position = feed < 0 ? end : feed + 1;
        if (feed < 0)
            continue;
        if (!tooLong)
            return true;
        m_skippedLongLine = true;
        tooLong = false;
        started = false;
    }
}
