#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The entries directly inside one folder, as the file system returns them.
struct DirectoryEntry {
    // The name as people read it: bytes that are not UTF-8 show as replacement characters, so
    // it may name no file. Open and examine the entry by nativeName.
    QString name;
    // The name's bytes as the file system gave them.
    QByteArray nativeName;
    // A folder, or a symbolic link that leads to one.
    bool isDirectory = false;
    // A regular file itself, not a link to one, as the listing reported it. The entry may have
    // been replaced since: whoever opens it checks again.
    bool isRegularFile = false;
};

struct DirectoryListing {
    bool ok = false;
    // Why the folder could not be listed, for the user ("Cannot read the folder /x: Permission denied").
    QString errorString;
    // Every entry, hidden ones included, without "." and "..", in the file system's own order.
    QList<DirectoryEntry> entries;
};

// Lists a folder without descending into it. Fails on anything that is not a folder.
DirectoryListing listDirectory(const QString& path);
