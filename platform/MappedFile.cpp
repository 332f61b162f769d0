#include "platform/MappedFile.h"

#include "platform/FileStart.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csetjmp>
#include <csignal>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the read that this thread runs inside guardedRead() resumes after a bus error. Read
// from the signal handler, so it must not need a lazy TLS allocation.
thread_local sigjmp_buf* t_guard __attribute__((tls_model("initial-exec"))) = nullptr;

struct sigaction g_previousBusError;

void onBusError(int signal, siginfo_t* info, void* context)
{
    if (sigjmp_buf* guard = t_guard) {
        t_guard = nullptr;
        siglongjmp(*guard, 1);
    }
    // Not a guarded read: let whoever handled bus errors before us have it.
    if (g_previousBusError.sa_flags & SA_SIGINFO) {
        if (g_previousBusError.sa_sigaction) {
            g_previousBusError.sa_sigaction(signal, info, context);
            return;
        }
    } else if (g_previousBusError.sa_handler != SIG_DFL && g_previousBusError.sa_handler != SIG_IGN) {
        g_previousBusError.sa_handler(signal);
        return;
    }
    // With the default action back in place, the faulting access repeats and ends the process
    // as it would have without us.
    sigaction(SIGBUS, &g_previousBusError, nullptr);
}

void installBusErrorHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        // SA_NODEFER: the handler leaves by a jump, so bus errors must not stay blocked after it.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &g_previousBusError);
    });
}

// The buffer of the last small file this thread let go of, kept for the next one: a scan reads
// file after file, and a buffer freed and allocated anew for each costs more than reading it
// (a freed buffer at the heap's top is returned to the system and faulted in again).
struct SpareBuffer {
    char* data = nullptr;
    qsizetype capacity = 0;
    ~SpareBuffer() { delete[] data; }
};
thread_local SpareBuffer t_spare;

// Buffers are made at least this large, so that one serves files of most sizes.
constexpr qsizetype smallestBuffer = 64 * 1024;

// Large files are read front to back once.
constexpr qint64 sequentialAdviceFrom = 1 << 20;

// Not an errno value: the path names something other than a regular file.
constexpr int notRegular = -1;

} // namespace

MappedFile::MappedFile(const QString& path, qint64 limit)
    : MappedFile(QFile::encodeName(path), limit, Expect::anything)
{
}

MappedFile::MappedFile(const QByteArray& native, qint64 limit, Expect expect)
{
    // A NUL inside the name would silently name a different, shorter path.
    if (native.isEmpty() || native.contains('\0')) {
        m_error = ENOENT;
        return;
    }
    open(native, limit, expect);
}

MappedFile::MappedFile(const OpenedRegularFile& opened, qint64 limit)
{
    if (opened.fd >= 0 || opened.notRegular)
        readOpened(opened, limit);
    else
        m_error = opened.error != 0 ? opened.error : ENOENT;
}

void MappedFile::open(const QByteArray& native, qint64 limit, Expect expect)
{
    if (expect == Expect::notRegular) {
        struct stat status {};
        if (::stat(native.constData(), &status) != 0) {
            m_error = errno;
            return;
        }
        if (!S_ISREG(status.st_mode)) {
            m_fileSize = status.st_size;
            m_error = notRegular;
            return;
        }
        // Replaced by a regular file since it was listed: read as any other.
    }
    OpenedRegularFile opened = openRegularFile(native, expect != Expect::regularFile);
    // The entry was replaced by a link since it was listed.
    if (expect == Expect::regularFile && opened.fd < 0 && opened.error == ELOOP)
        opened = openRegularFile(native);
    if (opened.fd >= 0 || opened.notRegular) {
        readOpened(opened, limit);
        return;
    }
    // Not opened (missing, a dangling link, not permitted, a socket): what the path names says
    // why, and gives the size the report shows.
    struct stat status {};
    if (::stat(native.constData(), &status) != 0) {
        m_error = errno;
        return;
    }
    m_fileSize = status.st_size;
    m_error = S_ISREG(status.st_mode) ? opened.error : notRegular;
}

void MappedFile::readOpened(const OpenedRegularFile& opened, qint64 limit)
{
    m_fileSize = opened.size;
    if (opened.notRegular) {
        m_error = notRegular;
        return;
    }
    const int fd = opened.fd;
    const qint64 length = std::min<qint64>(opened.size, std::max<qint64>(limit, 0));
    m_cut = length < opened.size;
    m_readable = length <= readLimit ? readSmall(fd, length) : map(fd, length);
    if (!m_readable) {
        m_error = errno;
        ::close(fd);
        return;
    }
    m_fd = fd;
}

QString MappedFile::errorString() const
{
    if (m_readable)
        return {};
    if (m_error == notRegular)
        return QStringLiteral("Not a regular file");
    return QString::fromLocal8Bit(std::strerror(m_error != 0 ? m_error : EIO));
}

bool MappedFile::readSmall(int fd, qint64 size)
{
    if (size == 0)
        return true;
    char* buffer = nullptr;
    if (t_spare.capacity >= size) {
        buffer = std::exchange(t_spare.data, nullptr);
        m_capacity = std::exchange(t_spare.capacity, 0);
    } else {
        m_capacity = std::max<qsizetype>(qsizetype(size), smallestBuffer);
        buffer = new char[size_t(m_capacity)];
    }
    qint64 length = 0;
    while (length < size) {
        const ssize_t got = ::read(fd, buffer + length, size_t(size - length));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            keepSpare(buffer, std::exchange(m_capacity, 0));
            errno = error;
            return false;
        }
        if (got == 0) // cut short since fstat(): what is there now is the content
            break;
        length += got;
    }
    m_data = buffer;
    m_length = qsizetype(length);
    return true;
}

bool MappedFile::map(int fd, qint64 size)
{
    void* map = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED)
        return false;
    if (size >= sequentialAdviceFrom)
        ::madvise(map, size_t(size), MADV_SEQUENTIAL);
    m_data = static_cast<const char*>(map);
    m_length = qsizetype(size);
    m_mapped = true;
    return true;
}

MappedFile::~MappedFile()
{
    release();
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_length(std::exchange(other.m_length, 0))
    , m_capacity(std::exchange(other.m_capacity, 0))
    , m_mapped(std::exchange(other.m_mapped, false))
    , m_fileSize(std::exchange(other.m_fileSize, 0))
    , m_fd(std::exchange(other.m_fd, -1))
    , m_readable(std::exchange(other.m_readable, false))
    , m_cut(std::exchange(other.m_cut, false))
    , m_error(std::exchange(other.m_error, 0))
{
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_length = std::exchange(other.m_length, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_mapped = std::exchange(other.m_mapped, false);
        m_fileSize = std::exchange(other.m_fileSize, 0);
        m_fd = std::exchange(other.m_fd, -1);
        m_readable = std::exchange(other.m_readable, false);
        m_cut = std::exchange(other.m_cut, false);
        m_error = std::exchange(other.m_error, 0);
    }
    return *this;
}

void MappedFile::release()
{
    if (m_mapped)
        ::munmap(const_cast<char*>(m_data), size_t(m_length));
    else
        keepSpare(const_cast<char*>(m_data), m_capacity);
    if (m_fd >= 0)
        ::close(m_fd);
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
    m_mapped = false;
    m_fd = -1;
}

void MappedFile::keepSpare(char* buffer, qsizetype capacity)
{
    if (!buffer)
        return;
    // The larger of the two is kept: it serves more files.
    if (capacity > t_spare.capacity) {
        std::swap(buffer, t_spare.data);
        std::swap(capacity, t_spare.capacity);
    }
    delete[] buffer;
}

bool MappedFile::runGuarded(bool mapped, void (*read)(void*), void* context)
{
    if (!mapped) {
        read(context);
        return true;
    }
    installBusErrorHandler();
    sigjmp_buf guard;
    sigjmp_buf* const outer = t_guard;
    // The signal mask is not saved: that would cost a system call on every read.
    if (sigsetjmp(guard, 0) != 0) {
        t_guard = outer;
        return false;
    }
    t_guard = &guard;
    read(context);
    t_guard = outer;
    return true;
}
