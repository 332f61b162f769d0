#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

// Small readers of the kernel's text files, shared by the Linux layers. Tests point them at
// fixture files, so each reads only a regular file, without waiting on a FIFO put in its place,
// and no more than a kernel file of its kind can hold; numbers outside what the kernel can
// report read as missing.
namespace procfiles {

// The whole of a kernel file, read to its end (the kernel reports no size for them); none when
// it is no regular file, cannot be read or holds more than maxBytes.
std::optional<QByteArray> contents(const QString& path, qint64 maxBytes);
// The fields of a meminfo file in bytes, by key ("MemTotal"); lines that do not parse are left
// out, and so are figures too large to be a machine's memory.
std::map<QString, quint64> meminfo(const QString& path);
// The first line of a small file, trimmed; none when it cannot be read.
std::optional<QString> firstLine(const QString& path);
// The number of processors in a kernel CPU list ("0-3,6,8-9" is 7); none when it does not parse
// or names a processor no kernel can have.
std::optional<int> cpuListCount(const QString& list);

} // namespace procfiles
