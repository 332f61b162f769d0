#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// Tokens of the sign-in page's security check: random, bound to the action they were asked
// for, short-lived and good for one check only. They live in memory; a restart voids them,
// which only makes the page ask again. Each client may hold only a few unused ones, so that
// one client asking in a loop cannot use up the room of everyone else.
class TokenPageTokens {
public:
    static constexpr std::int64_t lifetimeSeconds = 120;
    static constexpr std::size_t maxOutstanding = 10000;
    static constexpr std::size_t maxOutstandingPerClient = 50;

    // A new token, or nothing while too many unused ones are outstanding, for this client
    // (as AccountServer::clientKey names it) or for all.
    std::optional<std::string> issue(const std::string& action, const std::string& client, std::int64_t now);
    // True once for a live token of that action; the token is used up either way.
    bool consume(const std::string& token, const std::string& action, std::int64_t now);

private:
    struct Entry {
        std::string action;
        std::string client;
        std::int64_t expiresAt = 0;
    };
    void eraseLocked(std::unordered_map<std::string, Entry>::iterator found);
    void pruneLocked(std::int64_t now);

    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_tokens; // by SHA-256 of the token
    std::unordered_map<std::string, std::size_t> m_perClient;
};
