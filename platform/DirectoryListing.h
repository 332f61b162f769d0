#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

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

// The same listing kept compactly, for a folder of very many entries that a scan holds while it
// works through them: the names' bytes one after another and what the listing said of each, a
// few dozen bytes an entry.
class DirectoryNames {
public:
    enum class Kind : quint8 {
        regularFile, // a regular file itself, not a link to one
        directory,   // a folder, or a symbolic link that leads to one
        special,     // a FIFO, a socket or a device, or a link to one: nothing to read
        other,       // anything else: a link to a file, a dangling link, a type not reported
    };

    bool ok = false;
    // Why the folder could not be listed, as with listDirectory.
    QString errorString;

    qsizetype size() const { return qsizetype(m_kinds.size()); }
    // The name's bytes as the file system gave them, followed by a NUL.
    const char* nativeName(qsizetype index) const { return m_names.constData() + m_starts[size_t(index)]; }
    qsizetype nativeNameSize(qsizetype index) const;
    Kind kind(qsizetype index) const { return m_kinds[size_t(index)]; }

private:
    friend DirectoryNames listDirectoryNames(const QString& path);
    QByteArray m_names;
    std::vector<qsizetype> m_starts;
    std::vector<Kind> m_kinds;
};

// Lists a folder compactly, as listDirectory does.
DirectoryNames listDirectoryNames(const QString& path);
