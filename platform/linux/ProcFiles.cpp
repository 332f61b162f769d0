#include "platform/linux/ProcFiles.h"

#include "platform/FileStart.h"

#include <QFile>

#include <limits>

namespace procfiles {

namespace {

// meminfo is a page or two; a line of a kernel file a few dozen bytes.
constexpr qint64 meminfoLimit = 64 * 1024;
constexpr qint64 lineLimit = 4096;
// No kernel numbers processors this high (its own limit is in the thousands): an id beyond it
// is a broken list, not a machine.
constexpr qint64 processorIdLimit = 1 << 16;

} // namespace

std::optional<QByteArray> contents(const QString& path, qint64 maxBytes)
{
    const std::optional<FileStart> read = readFileStart(QFile::encodeName(path), maxBytes);
    if (!read || read->cut)
        return std::nullopt;
    return read->bytes;
}

std::map<QString, quint64> meminfo(const QString& path)
{
    std::map<QString, quint64> fields;
    // Read whole: the figures change between reads of a stream.
    const QList<QByteArray> lines = contents(path, meminfoLimit).value_or(QByteArray()).split('\n');
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QList<QByteArray> parts = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const quint64 value = parts.value(0).toULongLong(&ok);
        if (!ok)
            continue;
        // Byte counts travel as signed 64-bit figures from here on.
        const bool kibibytes = parts.value(1) == "kB";
        const quint64 largest = quint64(std::numeric_limits<qint64>::max()) / (kibibytes ? 1024 : 1);
        if (value > largest)
            continue;
        fields[QString::fromLatin1(line.left(colon))] = kibibytes ? value * 1024 : value;
    }
    return fields;
}

std::optional<QString> firstLine(const QString& path)
{
    const std::optional<QByteArray> bytes = contents(path, lineLimit);
    if (!bytes)
        return std::nullopt;
    const qsizetype end = bytes->indexOf('\n');
    return QString::fromUtf8(end < 0 ? *bytes : bytes->first(end)).trimmed();
}

std::optional<int> cpuListCount(const QString& list)
{
    if (list.trimmed().isEmpty())
        return std::nullopt;
    qint64 count = 0;
    for (const QString& range : list.trimmed().split(QLatin1Char(','))) {
        const QStringList ends = range.split(QLatin1Char('-'));
        bool okFirst = false;
        bool okLast = false;
        const qint64 first = ends.value(0).toLongLong(&okFirst);
        const qint64 last = ends.size() == 2 ? ends.value(1).toLongLong(&okLast) : first;
        if (!okFirst || (ends.size() == 2 && !okLast) || ends.size() > 2 || first < 0 || last < first
            || last >= processorIdLimit)
            return std::nullopt;
        count += last - first + 1;
        // Repeated ranges cannot add up past the kernel's limit either.
        if (count > processorIdLimit)
            return std::nullopt;
    }
    return int(count);
}

} // namespace procfiles
