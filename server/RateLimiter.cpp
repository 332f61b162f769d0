#include "RateLimiter.h"

namespace {
constexpr std::size_t pruneThreshold = 10000;
} // namespace

std::optional<std::int64_t> RateLimiter::take(const std::string& key, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    if (m_windows.size() >= pruneThreshold)
        std::erase_if(m_windows, [this, now](const auto& item) { return now - item.second.start >= m_windowSeconds; });
    Window& window = m_windows[key];
    if (now - window.start >= m_windowSeconds)
        window = Window{now, 0};
    if (window.events >= m_maxEvents)
        return window.start + m_windowSeconds - now;
    ++window.events;
    return std::nullopt;
}
