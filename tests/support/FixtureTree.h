#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// A folder of small files that stands in for a part of the machine's own (a sysfs class, /proc,
// /dev): each file is written whole, with its folders, and the tree goes with the object.
class FixtureTree {
public:
    // Writes content to the file at a path below the tree (a trailing line feed, as the kernel
    // ends its values, unless rawContent); false when it could not.
    bool write(const QString& relative, const QByteArray& content, bool rawContent = false) const
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return out.write(rawContent ? content : content + '\n') >= 0;
    }
    // Removes a file or a whole folder below the tree.
    void remove(const QString& relative) const
    {
        if (QFileInfo(path(relative)).isDir())
            QDir(path(relative)).removeRecursively();
        else
            QFile::remove(path(relative));
    }
    QString path(const QString& relative = QString()) const
    {
        return relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative);
    }

private:
    QTemporaryDir m_dir;
};
