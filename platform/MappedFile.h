#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <limits>

struct OpenedRegularFile;

// A read-only view of a file's bytes through one memory map, so that the scan layers can share
// the bytes of a file of any size without copying it into memory. Small files (up to
// readLimit bytes) are read into a buffer of the object's own instead: for them a map costs
// more than the copy, and memory stays bounded by the limit.
//
// Only regular files are read. Anything else (missing, a folder, a FIFO, a socket, a device,
// a file the process may not open) yields a MappedFile that is not readable. A path is opened
// once, without waiting on a peer (a FIFO without a writer, a device that would block) and
// without becoming its controlling terminal, and examined through the descriptor: no look-up
// by name comes first. The map is private and read-only; the file is never changed. The
// descriptor stays open as long as the object, so that whoever must read the file again (to
// send it) reads the file that was read here, whatever has since been put in its place.
//
// A limit bounds how much of a large file is mapped, and with it the pages a read can pull in:
// the bytes past it are never read (isCut() tells).
//
// Another process may shrink a mapped file while it is being read, which makes the vanished
// pages fault. Read the bytes only inside guardedRead(): a fault there ends the read and
// reports false instead of killing the process.
class MappedFile {
public:
    static constexpr qint64 noLimit = std::numeric_limits<qint64>::max();

    // What the caller knows of the path before it is opened.
    enum class Expect {
        anything,
        // A folder's listing reported a regular file that is no symbolic link. It is opened
        // without following links; an entry replaced by a link since is opened as any other
        // path. An entry replaced by anything else is found out once opened, and not read.
        regularFile,
        // A folder's listing reported something other than a regular file (a FIFO, a socket, a
        // device, or a link to one): it is never opened, only looked up for its size, unless it
        // has been replaced by a regular file since.
        notRegular,
    };

    MappedFile() = default;
    explicit MappedFile(const QString& path, qint64 limit = noLimit);
    // The path as the file system's bytes: names that are not valid UTF-8 stay what they are.
    explicit MappedFile(const QByteArray& nativePath, qint64 limit = noLimit, Expect expect = Expect::anything);
    // A regular file its caller opened and checked already; takes its descriptor over.
    MappedFile(const OpenedRegularFile& opened, qint64 limit);
    ~MappedFile();

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    static constexpr qint64 readLimit = 128 * 1024;

    // A regular file whose bytes are available (an empty file is readable too).
    bool isReadable() const { return m_readable; }

    // The file is longer than the limit: bytes() holds its first limit bytes only.
    bool isCut() const { return m_cut; }

    // The size the file system reports for the path, also when the file is not readable;
    // 0 when the path cannot be examined.
    qint64 fileSize() const { return m_fileSize; }

    // Why the file is not readable ("No such file or directory", "Not a regular file", ...);
    // empty when it is.
    QString errorString() const;

    // The descriptor the bytes were read through, open while this object lives; -1 when not
    // readable. Duplicate it to keep it longer.
    int descriptor() const { return m_fd; }

    // The file's bytes; empty when not readable. Touch them only inside guardedRead().
    QByteArrayView bytes() const { return {m_data, m_length}; }

    // Runs read() and returns true, or returns false when the mapped pages vanished while it ran
    // (the file was truncated). read() must not allocate, lock or throw: it may be abandoned
    // half-way. Bytes that are not mapped (a small file, or none) need no guard.
    template <typename Read>
    bool guardedRead(Read&& read) const
    {
        return runGuarded(m_mapped, [](void* context) { (*static_cast<Read*>(context))(); }, &read);
    }

private:
    static bool runGuarded(bool mapped, void (*read)(void*), void* context);
    void open(const QByteArray& nativePath, qint64 limit, Expect expect);
    void readOpened(const OpenedRegularFile& opened, qint64 limit);
    static void keepSpare(char* buffer, qsizetype capacity);
    bool readSmall(int fd, qint64 size);
    bool map(int fd, qint64 size);
    void release();

    const char* m_data = nullptr;
    qsizetype m_length = 0;
    qsizetype m_capacity = 0; // of a buffer of ours
    bool m_mapped = false; // else m_data is a buffer of ours
    qint64 m_fileSize = 0;
    int m_fd = -1;
    bool m_readable = false;
    bool m_cut = false;
    int m_error = 0; // errno of the step that failed, or notRegular
};
