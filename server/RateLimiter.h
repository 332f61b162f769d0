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
    struct Refusal {
        std::int64_t retryAfter = 1; // seconds until one may
        bool first = false;          // the key's first refusal in this window: worth a log line
    };

    RateLimiter(int maxEvents, std::int64_t windowSeconds) : m_maxEvents(maxEvents), m_windowSeconds(windowSeconds) {}

    // Counts the event; nothing when it may happen.
    std::optional<Refusal> take(const std::string& key, std::int64_t now);

private:
    struct Window {
        std::int64_t start = 0;
        int events = 0;
        bool refused = false;
    };
    const int m_maxEvents;
    const std::int64_t m_windowSeconds;
    std::mutex m_mutex;
    std::unordered_map<std::string, Window> m_windows;
};

// What one client, and what one address (or account), may have written in a window: mail,
// accounts, sessions. The client is counted first, so that a client going through made-up
// addresses is stopped by its own limit before it costs any address one.
class WriteLimit {
public:
    WriteLimit(int perClient, int perAddress, std::int64_t windowSeconds)
        : m_perClient(perClient, windowSeconds)
        , m_perAddress(perAddress, windowSeconds)
    {
    }

    // Nothing when the write may happen. An empty address counts against the client alone.
    // A client's first refusal of a window is logged, naming what (in plural) it made too many of.
    std::optional<RateLimiter::Refusal> take(const std::string& client, const std::string& address, std::int64_t now,
                                             const char* what);

private:
    RateLimiter m_perClient;
    RateLimiter m_perAddress;
};
