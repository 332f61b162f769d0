/*
 * Reads dpkg's text files directly, without running a dpkg command. One function turns the status
 * file into packages by name, the other maps file paths to the package whose file list contains
 * them, and a caller joins the two on the package name. A file that can't be opened gives an empty
 * or partial result, not an error.
 */
#include "tools/system/PackageDatabase.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace PackageDatabase {

QHash<QString, Package> installedPackages(const QString& statusFile)
{
    QHash<QString, Package> packages;
    QFile file(statusFile);
    if (!file.open(QIODevice::ReadOnly))
        return packages;
    Package current;
    bool installed = false;
    // Closes one stanza: keeps it if installed and named, then clears both variables so that no
    // field carries over to the next package.
    const auto finish = [&] {
        if (installed && !current.name.isEmpty())
            packages.insert(current.name, current);
        current = {};
        installed = false;
    };
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty()) {
            finish();
            continue;
        }
        // Installed-Size counts units of 1024 bytes, so 2048 becomes 2097152, and text that isn't
        // a number gives 0. The space in " installed" keeps out states such as "half-installed".
        if (line.startsWith("Package:"))
            current.name = QString::fromUtf8(line.mid(8).trimmed());
        else if (line.startsWith("Version:"))
            current.version = QString::fromUtf8(line.mid(8).trimmed());
        else if (line.startsWith("Installed-Size:"))
            current.installedBytes = line.mid(15).trimmed().toLongLong() * 1024;
        else if (line.startsWith("Status:"))
            installed = line.endsWith(" installed");
    }
    // The last stanza may have no blank line after it.
    finish();
    return packages;
}

QHash<QString, QString> owners(const QStringList& paths, const QString& infoFolder)
{
    QHash<QString, QString> found;
    // Paths are compared as encoded bytes, so only matching lines need decoding.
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
        QFile list(infoFolder + u'/' + listName);
        if (!list.open(QIODevice::ReadOnly))
            continue;
        // "name:arch.list" names a package of another architecture: the name is before the colon.
        QString package = listName.chopped(5);
        package = package.section(u':', 0, 0);
        while (!list.atEnd()) {
            const QByteArray line = list.readLine().trimmed();
            if (wanted.contains(line))
                found.insert(QFile::decodeName(line), package);
        }
    }
    return found;
}

} // namespace PackageDatabase
