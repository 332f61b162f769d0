#include "tools/system/model/PackageDatabase.h"

#include "platform/FileStart.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <limits>

namespace PackageDatabase {

namespace {

// The status file runs to tens of megabytes on a large system; its lines are short, and those
// of the fields read here shorter still. A longer line is none of them.
constexpr qint64 statusLimit = 128 * 1024 * 1024;
constexpr qsizetype statusLineLimit = 64 * 1024;
// A file list holds a path per line; the longest lists are a few megabytes.
constexpr qint64 fileListLimit = 64 * 1024 * 1024;
constexpr qsizetype pathLineLimit = 4096;

// Installed-Size counts kibibytes; a figure that is no whole number, or that no byte count
// holds, is left unsaid.
qint64 installedBytes(const QByteArray& field)
{
    bool ok = false;
    const qint64 kibibytes = field.toLongLong(&ok);
    if (!ok || kibibytes < 0 || kibibytes > std::numeric_limits<qint64>::max() / 1024)
        return 0;
    return kibibytes * 1024;
}

} // namespace

QHash<QString, Package> installedPackages(const QString& statusFile)
{
    QHash<QString, Package> packages;
    LineReader file(QFile::encodeName(statusFile), statusLimit, statusLineLimit);
    if (!file.isOpen())
        return packages;
    Package current;
    bool installed = false;
    const auto finish = [&] {
        if (installed && !current.name.isEmpty())
            packages.insert(current.name, current);
        current = {};
        installed = false;
    };
    QByteArray read;
    while (file.readLine(read)) {
        const QByteArray line = read.trimmed();
        if (line.isEmpty()) {
            finish();
            continue;
        }
        if (line.startsWith("Package:"))
            current.name = QString::fromUtf8(line.mid(8).trimmed());
        else if (line.startsWith("Version:"))
            current.version = QString::fromUtf8(line.mid(8).trimmed());
        else if (line.startsWith("Installed-Size:"))
            current.installedBytes = installedBytes(line.mid(15).trimmed());
        else if (line.startsWith("Status:"))
            installed = line.endsWith(" installed");
    }
    // A record the limit cut short may lack its size or version: it is left out.
    if (!file.isCut())
        finish();
    return packages;
}

QHash<QString, QString> owners(const QStringList& paths, const QString& infoFolder)
{
    QHash<QString, QString> found;
    const QSet<QByteArray> wanted = [&] {
        QSet<QByteArray> set;
        for (const QString& path : paths)
            set.insert(QFile::encodeName(path));
        return set;
    }();
    if (wanted.isEmpty())
        return found;
    const QStringList lists = QDir(infoFolder).entryList({QStringLiteral("*.list")}, QDir::Files);
    for (const QString& listName : lists) {
        LineReader list(QFile::encodeName(infoFolder + u'/' + listName), fileListLimit, pathLineLimit);
        // "name:arch.list" names a package of another architecture: the name is before the colon.
        QString package = listName.chopped(5);
        package = package.section(u':', 0, 0);
        QByteArray line;
        while (list.readLine(line)) {
            const QByteArray path = line.trimmed();
            if (wanted.contains(path))
                found.insert(QFile::decodeName(path), package);
        }
    }
    return found;
}

} // namespace PackageDatabase
