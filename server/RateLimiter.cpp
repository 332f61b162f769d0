/*
 * Counts events per key in fixed windows and refuses those beyond the maximum until the window
 * ends. WriteLimit chains two such counters, so an event refused for the client never reaches the
 * address's count.
 */
#include "RateLimiter.h"

#include "ServerLog.h"

namespace {
constexpr std::size_t pruneThreshold = 10000;
} // namespace

std::optional<RateLimiter::Refusal> RateLimiter::take(const std::string& key, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    if (m_windows.size() >= pruneThreshold)
        std::erase_if(m_windows, [this, now](const auto& item) { return now - item.second.start >= m_windowSeconds; });
    Window& window = m_windows[key];
    // A refusal does not move the start: with a 60-second window opened at 1000, a refusal at 1059
    // says to retry after 1 second, and 1060 opens a new window.
    if (now - window.start >= m_windowSeconds)
        window = Window{now, 0, false};
    if (window.events >= m_maxEvents) {
        const bool first = !window.refused;
        window.refused = true;
        return Refusal{window.start + m_windowSeconds - now, first};
    }
    ++window.events;
    return std::nullopt;
}

std::optional<RateLimiter::Refusal> WriteLimit::take(const std::string& client, const std::string& address,
                                                     std::int64_t now, const char* what)
{
    if (const auto refusal = m_perClient.take(client, now)) {
        // Once a window, not once a request: the log is written to disk too.
        if (refusal->first)
            serverLog("client " + client + " made too many " + what + "; refused for " + std::to_string(refusal->retryAfter)
                      + " seconds");
        return refusal;
    }
    // The client's count has already been taken here.
    if (address.empty())
        return std::nullopt;
    return m_perAddress.take(address, now);
}
