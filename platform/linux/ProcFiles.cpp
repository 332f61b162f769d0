#include "platform/linux/ProcFiles.h"

#include <QFile>

#include <limits>

namespace procfiles {

std::map<QString, quint64> meminfo(const QString& path)
{
    std::map<QString, quint64> fields;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fields;
    // Read whole: /proc files report no size, and the figures change between reads of a stream.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QList<QByteArray> parts = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const quint64 value = parts.value(0).toULongLong(&ok);
        if (!ok)
            continue;
        const bool kibibytes = parts.value(1) == "kB";
        if (kibibytes && value > std::numeric_limits<quint64>::max() / 1024)
            continue;
        fields[QString::fromLatin1(line.left(colon))] = kibibytes ? value * 1024 : value;
    }
    return fields;
}

std::optional<QString> firstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    return QString::fromUtf8(file.readLine(4096)).trimmed();
}

std::optional<int> cpuListCount(const QString& list)
{
    if (list.trimmed().isEmpty())
        return std::nullopt;
    int count = 0;
    for (const QString& range : list.trimmed().split(QLatin1Char(','))) {
        const QStringList ends = range.split(QLatin1Char('-'));
        bool okFirst = false;
        bool okLast = false;
        const int first = ends.value(0).toInt(&okFirst);
        const int last = ends.size() == 2 ? ends.value(1).toInt(&okLast) : first;
        if (!okFirst || (ends.size() == 2 && !okLast) || ends.size() > 2 || last < first)
            return std::nullopt;
        count += last - first + 1;
    }
    return count;
}

} // namespace procfiles
