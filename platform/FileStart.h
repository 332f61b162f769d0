#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

class QFile;

// Which file a name or a descriptor leads to (its device and inode), with its size and the time
// it was last written to.
struct FileState {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    bool isSameFile(const FileState& other) const { return device == other.device && inode == other.inode; }
};

// The state of the file a descriptor holds; none when it cannot be examined.
std::optional<FileState> fileStateOf(int fd);
// The state of the file a path leads to, following links; errno is set when there is none.
std::optional<FileState> fileStateAt(const QByteArray& nativePath);

// A regular file opened for reading, or why it was not.
struct OpenedRegularFile {
    int fd = -1; // the caller closes it; -1 when nothing was opened
    qint64 size = 0; // also of something that is no regular file
    bool notRegular = false; // the path names something else (a folder, a FIFO, a device, ...)
    int error = 0;           // errno of the open that failed
    FileState state;         // of the file opened
};

// Opens the regular file a path names, or the one a link leads to (unless followLinks is false),
// for reading, with one open and one fstat. Opening never waits on a peer: a FIFO or a device
// in the file's place is opened without waiting (and never as a controlling terminal), found
// out and closed again. The path is the file system's bytes.
OpenedRegularFile openRegularFile(const QByteArray& nativePath, bool followLinks = true);

// Closes the descriptor of an opened file, if it has one.
void closeOpened(OpenedRegularFile& opened);

// Another descriptor of the same open file, closed on exec; -1 when none can be made. The caller
// closes it.
int duplicateDescriptor(int fd);

// The bytes of the file a descriptor holds, from its start, read without moving the descriptor's
// offset (whoever shares it keeps its place): up to limit + 1 of them, so that a file longer than
// limit is found out, also one that grew since its size was taken. None, with errno set, when a
// read fails.
std::optional<QByteArray> readFromStart(int fd, qint64 limit);

// The descriptor of an opened regular file as a QFile open for reading, which closes it when
// done; none when nothing was opened, and none (the descriptor closed) when Qt refuses it.
std::unique_ptr<QFile> fileDevice(const OpenedRegularFile& opened);

struct FileStart {
    QByteArray bytes;
    // The file holds more than was read.
    bool cut = false;
};

// Up to maxBytes from the start of a regular file, or of the regular file a link leads to; none
// for anything else (a folder, a FIFO, a device, a socket) and for a file that cannot be read.
// Opening never waits on a peer, also when a FIFO takes the file's place between a check and
// the open, and no more than maxBytes are read, whatever the file's size. The file is read to
// its end, not to the size it reports: the kernel's files under /proc report 0 and those under
// /sys a page, whatever they hold.
// The path is the file system's bytes, as a directory listing's native name gives them.
std::optional<FileStart> readFileStart(const QByteArray& nativePath, qint64 maxBytes);

// The lines of a regular file (or of the regular file a link leads to), read in chunks through
// a buffer of the reader's own, so that memory stays bounded whatever the file holds: at most
// maxBytes of the file are read, and a line longer than maxLineLength is read past without
// being kept. Opening never waits on a peer, as with readFileStart; anything but a regular file
// reads as no lines at all. Kernel files are read to their end, whatever size they report.
class LineReader {
public:
    LineReader(const QByteArray& nativePath, qint64 maxBytes, qsizetype maxLineLength);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // A regular file was opened.
    bool isOpen() const { return m_opened; }

    // The next line without its line feed (the last line needs none). False at the end of the
    // file, at maxBytes and after a failed read; a line that maxBytes cuts short is not given.
    bool readLine(QByteArray& line);

    // Reading stopped at maxBytes with more of the file left.
    bool isCut() const { return m_cut; }
    // At least one line was longer than maxLineLength and left out.
    bool skippedLongLine() const { return m_skippedLongLine; }

private:
    bool fill();
    void close();

    int m_fd = -1;
    bool m_opened = false;
    qint64 m_maxBytes = 0;
    qsizetype m_maxLineLength = 0;
    qint64 m_read = 0;
    QByteArray m_chunk;
    qsizetype m_position = 0; // in m_chunk
    bool m_failed = false;
    bool m_cut = false;
    bool m_skippedLongLine = false;
};
