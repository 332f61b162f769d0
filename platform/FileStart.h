#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// A regular file opened for reading, or why it was not.
struct OpenedRegularFile {
    int fd = -1; // the caller closes it; -1 when nothing was opened
    qint64 size = 0;
    bool notRegular = false; // the path names something else (a folder, a FIFO, a device, ...)
    int error = 0;           // errno of the open that failed
};

// Opens the regular file a path names, or the one a link leads to (unless followLinks is false),
// for reading. Opening never waits on a peer: a FIFO in the file's place is opened without
// waiting, found out and closed again. The path is the file system's bytes.
OpenedRegularFile openRegularFile(const QByteArray& nativePath, bool followLinks = true);

struct FileStart {
    QByteArray bytes;
    // The file holds more than was read.
    bool cut = false;
};

// Up to maxBytes from the start of a regular file, or of the regular file a link leads to; none
// for anything else (a folder, a FIFO, a device, a socket) and for a file that cannot be read.
// Opening never waits on a peer, also when a FIFO takes the file's place between a check and
// the open, and no more than maxBytes are read, whatever the file's size.
// The path is the file system's bytes, as a directory listing's native name gives them.
std::optional<FileStart> readFileStart(const QByteArray& nativePath, qint64 maxBytes);
