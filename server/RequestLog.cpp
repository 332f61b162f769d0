/*
 * Gives each client a refilling budget of log lines, so that a flood from one cannot fill the log.
 * A request costs one line; those without budget are counted, and the count is reported later with
 * a line that is logged.
 */
#include "RequestLog.h"

#include "ServerLog.h"

#include <algorithm>

namespace {
// Bounds the memory of clients named by their address (a server listening beyond loopback); a
// full budget with nothing left out is the same as none, and goes first.
constexpr std::size_t pruneThreshold = 10000;
} // namespace

// Refill is worked out from the time passed, without a timer, and capped at burstLines.
double RequestLog::linesAt(const Budget& budget, Clock::time_point now)
{
    const std::chrono::duration<double> passed = now - budget.refilled;
    return std::min(burstLines, budget.lines + passed.count() * linesPerSecond);
}

void RequestLog::write(const std::string& client, const std::string& line)
{
    std::string notice;
    bool logged = false;
    {
        std::lock_guard lock(m_mutex);
        const auto now = Clock::now();
        if (m_budgets.size() >= pruneThreshold)
            std::erase_if(m_budgets, [now](const auto& item) {
                return linesAt(item.second, now) >= burstLines && item.second.unlogged == 0;
            });
        // A new client starts with a full budget; an existing entry is left as it is.
        Budget& budget = m_budgets.try_emplace(client, Budget{burstLines, now, 0, false, now}).first->second;
        budget.lines = linesAt(budget, now);
        budget.refilled = now;
        if (budget.lines >= 1) {
            budget.lines -= 1;
            logged = true;
            // True when the budget was full before this request took its line.
            const bool calm = budget.lines >= burstLines - 1;
            if (budget.unlogged > 0 && (calm || now - budget.counted >= countsEvery)) {
                notice = std::to_string(budget.unlogged) + " more requests of client " + client + " were not logged";
                budget.unlogged = 0;
                budget.counted = now;
            }
            budget.limited = budget.limited && !(calm && budget.unlogged == 0);
        } else {
            ++budget.unlogged;
            // Stays set until the client is calm, so one hovering around the limit is not
            // announced repeatedly.
            if (!budget.limited) {
                budget.limited = true;
                budget.counted = now;
                notice = "client " + client + " sends more requests than the log keeps; they are counted, not logged, for now";
            }
        }
    }
    // Written after the lock is released, so slow logging does not hold up other clients' requests
    // here.
    if (!notice.empty())
        serverLog(notice);
    if (logged)
        serverLog(line);
}
