#include "platform/FileTree.h"

#include "platform/Saturating.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <limits>
#include <vector>

namespace FileTree {
namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Folders one walk holds open at once. Going deeper closes the folder this many levels up; on
// the way back it is opened again through ".." and checked to be the same folder, so a tree of
// any depth is walked within a few descriptors.
constexpr size_t heldLevels = 32;

QString errorText(int error)
{
    return qt_error_string(error);
}

// Why a folder opened by name is refused: a folder on the way that is now a link (or a file)
// was a folder when it was listed.
QString replacedText()
{
    return QStringLiteral("It was replaced after it was listed");
}

QString openErrorText(int error)
{
    return error == ENOTDIR || error == ELOOP ? replacedText() : errorText(error);
}

struct Status {
    mode_t mode = 0;
    qint64 size = 0;
    quint64 links = 0;
    FileId id;
    quint64 mount = 0;
    bool mountRoot = false;
    qint64 modifiedSeconds = 0;
    quint32 modifiedNanoseconds = 0;
};

// The status of name inside folder, or of folder itself when name is empty, a link as the link;
// 0 or the error. The mount comes from the mount id, not the device: a bind mount of a folder of
// the same file system keeps the device.
int statusOf(int folder, const char* name, Status& status)
{
    struct statx found;
    const int flags = (name[0] ? AT_SYMLINK_NOFOLLOW : AT_EMPTY_PATH) | AT_NO_AUTOMOUNT;
    const unsigned wanted = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_MNT_ID;
    if (::statx(folder, name, flags, wanted, &found) != 0)
        return errno;
    status.mode = found.stx_mode;
    status.size = qint64(std::min<quint64>(found.stx_size, quint64(std::numeric_limits<qint64>::max())));
    status.links = found.stx_nlink;
    status.id = {quint64(makedev(found.stx_dev_major, found.stx_dev_minor)), found.stx_ino};
    status.mount = (found.stx_mask & STATX_MNT_ID) ? found.stx_mnt_id : 0;
    status.mountRoot = (found.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (found.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    status.modifiedSeconds = found.stx_mtime.tv_sec;
    status.modifiedNanoseconds = found.stx_mtime.tv_nsec;
    return 0;
}

// Where a walk started: what tells an entry on the same mount from one on another.
struct Origin {
    FileId id;
    quint64 mount = 0;

    bool isElsewhere(const Status& entry) const
    {
        return entry.mountRoot || entry.mount != mount || entry.id.device != id.device;
    }
};

// Compared by whole seconds first, so a date far from now never overflows a count of milliseconds.
bool modifiedBefore(const Status& status, const QDateTime& cutoff)
{
    const qint64 cutoffMsecs = cutoff.toMSecsSinceEpoch();
    const qint64 cutoffSeconds = cutoffMsecs / 1000 - (cutoffMsecs % 1000 < 0 ? 1 : 0);
    const qint64 cutoffRest = cutoffMsecs - cutoffSeconds * 1000;
    if (status.modifiedSeconds != cutoffSeconds)
        return status.modifiedSeconds < cutoffSeconds;
    return qint64(status.modifiedNanoseconds / 1'000'000) < cutoffRest;
}

bool isCounted(const Status& status)
{
    return S_ISREG(status.mode) || S_ISLNK(status.mode);
}

// Counts a file once across its names: only files with several names need remembering.
bool firstSight(const Status& status, SeenFiles* seen)
{
    if (status.links <= 1 || !seen)
        return true;
    if (seen->contains(status.id))
        return false;
    seen->insert(status.id);
    return true;
}

// Every name in the open folder but "." and "..", each followed by a NUL; 0 or the error.
int readNames(int fd, Hidden hidden, QByteArray& names)
{
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return errno;
    alignas(dirent64) char buffer[32 * 1024];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            if (hidden == Hidden::skipped && name[0] == '.')
                continue;
            names.append(name, qsizetype(std::strlen(name)) + 1);
        }
    }
}

// One folder on the way down: its descriptor while held, its identity to check it when it is
// opened again through "..", and its names, read whole on the way in so that closing it loses
// nothing.
struct Level {
    int fd = -1;
    FileId id;
    QByteArray names;
    qsizetype next = 0;    // the next name to visit
    qsizetype current = 0; // the name visited last: the sub-folder being walked, if any
    bool whole = true;     // nothing below it failed
};

// A depth-first walk below an open folder (which it does not close), one entry at a time
// through descriptors. The visitor says what happens to each entry:
//   int file(int folder, const char* name, const Status&, const Walk&)   a file, link, fifo, …
//   int folderDone(int parent, const char* name)   a folder whose contents all went well
//   static constexpr bool removing   entries on another mount fail the walk rather than being skipped
// both returning 0 or an error. A failure marks every folder above it, so none of them is done.
template <typename Visitor>
class Walk {
public:
    Walk(int fd, const Origin& origin, Hidden hidden, Visitor& visitor)
        : m_origin(origin)
        , m_hidden(hidden)
        , m_visitor(visitor)
    {
        m_levels.push_back({fd, origin.id, {}, 0, 0, true});
    }
    ~Walk() { abandon(); }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // Walks everything below the folder, or only the entry of that name directly inside it.
    void run(const QByteArray* only = nullptr)
    {
        if (only) {
            m_levels.front().names = *only + '\0';
        } else if (const int error = readNames(m_levels.front().fd, m_hidden, m_levels.front().names)) {
            fail(m_levels.front(), errorText(error));
            return;
        }
        while (!m_levels.empty()) {
            Level& at = m_levels.back();
            if (at.next >= at.names.size()) {
                climb();
                continue;
            }
            at.current = at.next;
            const char* name = at.names.constData() + at.current;
            at.next += qsizetype(std::strlen(name)) + 1;
            visit(at, name);
        }
    }

    bool ok() const { return m_ok; }
    QString errorString() const { return m_errorString; }

    // The path of the entry being visited, below the walk's folder.
    QByteArray path() const
    {
        QByteArray joined;
        for (const Level& level : m_levels) {
            if (!joined.isEmpty())
                joined += '/';
            joined += level.names.constData() + level.current;
        }
        return joined;
    }

private:
    void visit(Level& at, const char* name)
    {
        Status status;
        if (const int error = statusOf(at.fd, name, status)) {
            if (error != ENOENT)
                fail(at, errorText(error));
            return;
        }
        if (m_origin.isElsewhere(status)) {
            // A mount inside: what it holds is not ours to count or empty, and it cannot go anyway.
            if (Visitor::removing)
                fail(at, errorText(EXDEV));
            return;
        }
        if (!S_ISDIR(status.mode)) {
            if (const int error = m_visitor.file(at.fd, name, status, *this))
                fail(at, errorText(error));
            return;
        }
        descend(at, name);
    }

    void descend(Level& parent, const char* name)
    {
        const int fd = ::openat(parent.fd, name, folderFlags);
        if (fd < 0) {
            if (errno != ENOENT)
                fail(parent, openErrorText(errno));
            return;
        }
        Level level{fd, {}, {}, 0, 0, true};
        Status own;
        int error = statusOf(fd, "", own);
        if (!error && m_origin.isElsewhere(own))
            error = Visitor::removing ? EXDEV : -1;
        if (!error)
            error = readNames(fd, m_hidden, level.names);
        if (error) {
            ::close(fd);
            if (error > 0)
                fail(parent, errorText(error));
            return;
        }
        level.id = own.id;
        m_levels.push_back(std::move(level));
        if (m_levels.size() > heldLevels + 1) {
            Level& far = m_levels[m_levels.size() - 1 - heldLevels];
            if (far.fd >= 0) {
                ::close(far.fd);
                far.fd = -1;
            }
        }
    }

    void climb()
    {
        Level done = std::move(m_levels.back());
        m_levels.pop_back();
        if (m_levels.empty())
            return; // the walk's own folder, which the caller holds
        Level& parent = m_levels.back();
        if (parent.fd < 0) {
            parent.fd = ::openat(done.fd, "..", folderFlags);
            Status again;
            if (parent.fd < 0 || statusOf(parent.fd, "", again) != 0 || !(again.id == parent.id)) {
                // The folder was moved while walked: where its parent is now is not known to be ours.
                ::close(done.fd);
                if (parent.fd >= 0)
                    ::close(parent.fd);
                parent.fd = -1;
                fail(parent, QStringLiteral("It was moved while it was being walked"));
                abandon();
                return;
            }
        }
        ::close(done.fd);
        if (!done.whole) {
            parent.whole = false;
            return;
        }
        if (const int error = m_visitor.folderDone(parent.fd, parent.names.constData() + parent.current))
            fail(parent, errorText(error));
    }

    void fail(Level& at, const QString& why)
    {
        at.whole = false;
        if (m_ok)
            m_errorString = why;
        m_ok = false;
    }

    // Closes what the walk opened itself; the first level is the caller's.
    void abandon()
    {
        for (size_t i = 1; i < m_levels.size(); ++i) {
            if (m_levels[i].fd >= 0)
                ::close(m_levels[i].fd);
        }
        m_levels.clear();
    }

    Origin m_origin;
    Hidden m_hidden;
    Visitor& m_visitor;
    std::vector<Level> m_levels;
    bool m_ok = true;
    QString m_errorString;
};

struct Counting {
    static constexpr bool removing = false;
    SeenFiles* seen = nullptr;
    qint64 total = 0;

    template <typename W>
    int file(int, const char*, const Status& status, const W&)
    {
        if (isCounted(status) && firstSight(status, seen))
            total = saturatingAdd(total, status.size);
        return 0;
    }
    int folderDone(int, const char*) { return 0; }
};

struct FindingOld {
    static constexpr bool removing = false;
    QDateTime cutoff;
    QList<OldFile> found;

    template <typename W>
    int file(int, const char*, const Status& status, const W& walk)
    {
        if (S_ISREG(status.mode) && modifiedBefore(status, cutoff))
            found.append({walk.path(), status.size});
        return 0;
    }
    int folderDone(int, const char*) { return 0; }
};

// What a file frees when it goes: its data, when this was its last name.
qint64 freedBy(const Status& status)
{
    return isCounted(status) && status.links == 1 ? status.size : 0;
}

struct Removing {
    static constexpr bool removing = true;
    qint64 freed = 0;

    template <typename W>
    int file(int folder, const char* name, const Status& status, const W&)
    {
        if (::unlinkat(folder, name, 0) != 0)
            return errno == ENOENT ? 0 : errno;
        freed = saturatingAdd(freed, freedBy(status));
        return 0;
    }
    int folderDone(int parent, const char* name)
    {
        return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
    }
};

} // namespace

Folder Folder::open(const QString& base, const QString& path, const std::optional<FileId>& expected)
{
    Folder folder;
    const QString cleanBase = QDir::cleanPath(base);
    const QString cleanPath = QDir::cleanPath(path);
    const QString prefix = cleanBase.endsWith(u'/') ? cleanBase : cleanBase + u'/';
    if (base.isEmpty() || !cleanPath.startsWith(prefix) || cleanPath.size() == prefix.size()) {
        folder.fail(EINVAL);
        return folder;
    }
    int fd = ::open(QFile::encodeName(cleanBase).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        folder.fail(errno);
        return folder;
    }
    const QStringList parts = cleanPath.mid(prefix.size()).split(u'/');
    for (const QString& part : parts) {
        const int next = ::openat(fd, QFile::encodeName(part).constData(), folderFlags);
        const int error = errno;
        ::close(fd);
        if (next < 0) {
            folder.fail(error);
            return folder;
        }
        fd = next;
    }
    Status status;
    if (const int error = statusOf(fd, "", status)) {
        ::close(fd);
        folder.fail(error);
        return folder;
    }
    if (expected && !(status.id == *expected)) {
        ::close(fd);
        folder.fail(ESTALE);
        folder.m_errorString = replacedText();
        return folder;
    }
    folder.m_fd = fd;
    folder.m_id = status.id;
    folder.m_mount = status.mount;
    return folder;
}

Folder Folder::open(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(path));
    return open(info.absolutePath(), info.absoluteFilePath());
}

Folder::~Folder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Folder::Folder(Folder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_error(other.m_error)
    , m_errorString(std::move(other.m_errorString))
    , m_id(other.m_id)
    , m_mount(other.m_mount)
{
}

Folder& Folder::operator=(Folder&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_error = other.m_error;
        m_errorString = std::move(other.m_errorString);
        m_id = other.m_id;
        m_mount = other.m_mount;
    }
    return *this;
}

void Folder::fail(int error)
{
    m_error = error;
    m_errorString = openErrorText(error);
}

bool Folder::isMissing() const
{
    return m_error == ENOENT;
}

qint64 Folder::size(Hidden hidden, SeenFiles* seen) const
{
    if (!isOpen())
        return 0;
    SeenFiles own;
    Counting counting{seen ? seen : &own, 0};
    Walk<Counting>(m_fd, {m_id, m_mount}, hidden, counting).run();
    return counting.total;
}

QList<OldFile> Folder::oldFiles(const QDateTime& cutoff) const
{
    if (!isOpen())
        return {};
    FindingOld finding{cutoff, {}};
    Walk<FindingOld>(m_fd, {m_id, m_mount}, Hidden::included, finding).run();
    return finding.found;
}

Children Folder::children() const
{
    Children result;
    QByteArray names;
    const int error = isOpen() ? readNames(m_fd, Hidden::included, names) : EBADF;
    if (error) {
        result.errorString = errorText(error);
        return result;
    }
    for (qsizetype at = 0; at < names.size();) {
        const qsizetype end = names.indexOf('\0', at);
        result.names.append(names.mid(at, end - at));
        at = end + 1;
    }
    result.ok = true;
    return result;
}

Removal Folder::removeEntry(const QByteArray& name) const
{
    Removal result;
    Status status;
    if (!isOpen() || name.isEmpty() || name.contains('/') || name == "." || name == "..") {
        result.errorString = errorText(EINVAL);
        return result;
    }
    if (const int error = statusOf(m_fd, name.constData(), status)) {
        result.errorString = errorText(error);
        return result;
    }
    Removing removing;
    Walk<Removing> walk(m_fd, {m_id, m_mount}, Hidden::included, removing);
    walk.run(&name);
    result.ok = walk.ok();
    result.errorString = walk.errorString();
    result.freedBytes = removing.freed;
    return result;
}

KeptOrRemoved Folder::removeIfOlder(const QByteArray& relativePath, const QDateTime& cutoff) const
{
    KeptOrRemoved result;
    const QList<QByteArray> parts = relativePath.split('/');
    if (!isOpen() || std::any_of(parts.begin(), parts.end(), [](const QByteArray& part) {
            return part.isEmpty() || part == "." || part == "..";
        })) {
        result.errorString = errorText(EINVAL);
        return result;
    }
    const Origin origin{m_id, m_mount};
    int fd = m_fd;
    const auto closeOwn = [&] {
        if (fd != m_fd)
            ::close(fd);
    };
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const int next = ::openat(fd, parts.at(i).constData(), folderFlags);
        int error = next < 0 ? errno : 0;
        closeOwn();
        fd = next < 0 ? m_fd : next;
        Status status;
        if (!error)
            error = statusOf(fd, "", status);
        if (!error && origin.isElsewhere(status))
            error = EXDEV;
        if (error) {
            closeOwn();
            result.errorString = openErrorText(error);
            return result;
        }
    }
    Status status;
    const QByteArray& name = parts.last();
    int error = statusOf(fd, name.constData(), status);
    if (!error && origin.isElsewhere(status))
        error = EXDEV;
    if (!error && (!S_ISREG(status.mode) || !modifiedBefore(status, cutoff))) {
        closeOwn();
        result.ok = true;
        result.kept = true;
        return result;
    }
    if (!error && ::unlinkat(fd, name.constData(), 0) != 0)
        error = errno;
    closeOwn();
    if (error) {
        result.errorString = errorText(error);
        return result;
    }
    result.ok = true;
    result.freedBytes = freedBy(status);
    return result;
}

qint64 treeSize(const QString& folder, SeenFiles* seen, Hidden hidden)
{
    return Folder::open(folder).size(hidden, seen);
}

QList<FileId> lineage(const QByteArray& realPath)
{
    QList<FileId> ids;
    if (!realPath.startsWith('/'))
        return ids;
    // A folder on the way needs searching only, not reading.
    constexpr int pathFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open("/", pathFlags);
    const QList<QByteArray> names = realPath.split('/');
    for (qsizetype i = 1; fd >= 0; ++i) {
        Status status;
        if (statusOf(fd, "", status) != 0)
            break;
        ids.append(status.id);
        while (i < names.size() && names.at(i).isEmpty())
            ++i;
        if (i >= names.size())
            break;
        const int next = ::openat(fd, names.at(i).constData(), pathFlags);
        ::close(fd);
        fd = next;
    }
    if (fd >= 0)
        ::close(fd);
    return ids;
}

} // namespace FileTree
