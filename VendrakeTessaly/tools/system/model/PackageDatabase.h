#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The Debian package database, read as files: the status file for what is installed, with its
// version and size, and the per-package file lists for which package owns a file.
namespace PackageDatabase {

struct Package {
    QString name;
    QString version;
    // Installed-Size counts kibibytes; 0 when the package does not say, or says a figure no
    // byte count holds.
    qint64 installedBytes = 0;
};

// The installed packages by name (architecture qualifiers dropped); empty when the file cannot be
// read. Only a regular file is read, and only so much of it as a package database can hold.
QHash<QString, Package> installedPackages(const QString& statusFile = QStringLiteral("/var/lib/dpkg/status"));

// The owning package of each given absolute path that a file list of infoFolder names.
QHash<QString, QString> owners(const QStringList& paths, const QString& infoFolder = QStringLiteral("/var/lib/dpkg/info"));

} // namespace PackageDatabase
