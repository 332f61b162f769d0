#pragma once

#include <QString>

#include <memory>
#include <optional>

// The machine's memory: what is installed, what programs hold and what is still available to
// them. used + free = physical.
struct MemoryStatistics {
    quint64 physicalBytes = 0;
    quint64 usedBytes = 0;
    quint64 freeBytes = 0;
};

class HostStatistics {
public:
    virtual ~HostStatistics() = default;

    // None when the figures cannot be read.
    virtual std::optional<MemoryStatistics> memory() = 0;

    // The kernel's figures in <procRoot>/meminfo: used = MemTotal − MemAvailable.
    static std::unique_ptr<HostStatistics> createSystem(const QString& procRoot = QStringLiteral("/proc"));
};
