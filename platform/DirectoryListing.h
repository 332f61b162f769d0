#pragma once

#include <QList>
#include <QString>

// The entries directly inside one folder, as the file system returns them.
struct DirectoryEntry {
    QString name;
    // A folder, or a symbolic link that leads to one.
    bool isDirectory = false;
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
