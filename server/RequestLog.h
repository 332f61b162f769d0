#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

// The log's line per request, within a budget per client: a client asking again and again,
// or being refused again and again, would otherwise write to its owner's disk as fast as it can
// ask. Each client may have a burst of lines and then a steady few; beyond that its requests are
// only counted. The log says so when the first is left out, and how many were left out at most
// once a minute while the client goes on, and once more when it has calmed down.
class RequestLog {
public:
    static constexpr double burstLines = 3000;
    static constexpr double linesPerSecond = 1;
    static constexpr std::chrono::seconds countsEvery{60};

    // client as AccountServer::clientKey names it.
    void write(const std::string& client, const std::string& line);

private:
    using Clock = std::chrono::steady_clock;
    struct Budget {
        double lines = burstLines;
        Clock::time_point refilled;
        std::int64_t unlogged = 0;
        bool limited = false; // lines were left out since the budget was last full
        Clock::time_point counted;
    };
    static double linesAt(const Budget& budget, Clock::time_point now);

    std::mutex m_mutex;
    std::unordered_map<std::string, Budget> m_budgets;
};
