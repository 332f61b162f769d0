#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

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
