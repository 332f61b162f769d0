/*
 * Answers a memory() call with a fresh read of the meminfo file under the given root, whose fields
 * procfiles::meminfo has already turned into bytes.
 */
#include "platform/HostStatistics.h"

#include "platform/linux/ProcFiles.h"

namespace {

class ProcHostStatistics final : public HostStatistics {
public:
    explicit ProcHostStatistics(QString root)
        : m_root(std::move(root))
    {
    }

    std::optional<MemoryStatistics> memory() override
    {
        const auto fields = procfiles::meminfo(m_root + QStringLiteral("/meminfo"));
        const auto total = fields.find(QStringLiteral("MemTotal"));
        const auto available = fields.find(QStringLiteral("MemAvailable"));
        // Both fields must be present, and the last test keeps the unsigned subtraction below from
        // wrapping. An unreadable file gives an empty map and so ends here too.
        if (total == fields.end() || available == fields.end() || available->second > total->second)
            return std::nullopt;
        MemoryStatistics statistics;
        statistics.physicalBytes = total->second;
        statistics.freeBytes = available->second;
        statistics.usedBytes = total->second - available->second;
        return statistics;
    }

private:
    QString m_root;
};

} // namespace

std::unique_ptr<HostStatistics> HostStatistics::createSystem(const QString& procRoot)
{
    return std::make_unique<ProcHostStatistics>(procRoot);
}
