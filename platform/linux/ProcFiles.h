#pragma once

#include <QString>

#include <map>
#include <optional>

// Small readers of the kernel's text files, shared by the Linux layers.
namespace procfiles {

// The fields of a meminfo file in bytes, by key ("MemTotal"); lines that do not parse are left out.
std::map<QString, quint64> meminfo(const QString& path);
// The first line of a small file, trimmed; none when it cannot be read.
std::optional<QString> firstLine(const QString& path);
// The number of processors in a kernel CPU list ("0-3,6,8-9" is 7); none when it does not parse.
std::optional<int> cpuListCount(const QString& list);

} // namespace procfiles
