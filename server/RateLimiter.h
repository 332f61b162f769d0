#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// At most a number of events per key in a fixed window of time (a reset request per address,
// per client). Made-up keys cannot grow it without bound: stale windows are dropped first.
class RateLimiter {
public:
    RateLimiter(int maxEvents, std::int64_t windowSeconds) : m_maxEvents(maxEvents), m_windowSeconds(windowSeconds) {}

    // Counts the event; nothing when it may happen, otherwise the seconds until one may.
    std::optional<std::int64_t> take(const std::string& key, std::int64_t now);

private:
    struct Window {
        std::int64_t start = 0;
        int events = 0;
    };
    const int m_maxEvents;
    const std::int64_t m_windowSeconds;
    std::mutex m_mutex;
    std::unordered_map<std::string, Window> m_windows;
};
