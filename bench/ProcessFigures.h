#pragma once

// What the benchmarks read about their own process from /proc, the settings folder of their own,
// and (the tests' own) the key store of the scans they run without VirusTotal.

#include "NoVirusTotalKey.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A field of /proc/self/status (kB) or /proc/self/io (bytes), such as "VmHWM:" or "rchar:";
// -1 when it cannot be read.
inline qint64 procField(const char* file, const char* name)
{
    QFile status(QString::fromLatin1(file));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Peak and current resident memory of this process in kB ("VmHWM:", "VmRSS:").
inline qint64 statusField(const char* name)
{
    return procField("/proc/self/status", name);
}

// Starts a new peak for VmHWM.
inline void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// While it lives, settings are read from a folder of the benchmark's own, never the user's.
class OwnSettingsFolder {
public:
    OwnSettingsFolder() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.path())); }

private:
    QTemporaryDir m_folder;
};
