#pragma once

// What the benchmarks read about their own process from /proc, and the key store of the scans
// they run without VirusTotal.

#include "engine/VirusTotalKeys.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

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

// No VirusTotal key: the engine's look-ups stay off and nothing waits on the keyring.
class NoVirusTotalKey final : public VirusTotalKeys {
public:
    std::optional<QString> readKey() override { return std::nullopt; }
    bool storeKey(const QString&) override { return false; }
    bool removeKey() override { return true; }
};
