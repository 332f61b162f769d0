#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// Failed sign-ins are counted per address, whichever endpoint they came through. An attempt
// is counted before its password is checked and forgiven when it succeeds, so parallel
// guesses cannot slip past the limit while their hashes are being computed.
//
// The app signs in twice with one press (the backend's login, then the sign-in service), with
// the same password: an attempt that repeats the address's previous password counts once.
// Repeating a wrong password teaches a guesser nothing, so this gives no guess away. Passwords
// are remembered only as a keyed digest whose key lives in memory.
class SignInThrottle {
public:
    static constexpr int maxFailures = 10;
    static constexpr std::int64_t windowSeconds = 15 * 60;
    static constexpr std::int64_t lockoutSeconds = 15 * 60;

    // Nothing when the attempt may go on, otherwise the seconds until the next one may.
    SignInThrottle();
    std::optional<std::int64_t> begin(const std::string& addressKey, const std::string& password, std::int64_t now);
    void succeeded(const std::string& addressKey);

private:
    struct Entry {
        int attempts = 0;
        std::int64_t windowStart = 0;
        std::int64_t lockedUntil = 0;
        std::string lastPassword; // keyed digest
    };
    void pruneLocked(std::int64_t now);

    const std::string m_digestKey;
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
};
