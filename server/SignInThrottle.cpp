/*
 * Limits password attempts per address key. begin() counts an attempt before its outcome is known,
 * and succeeded() drops the address's entry, count and all. Both take m_mutex, which guards the
 * entries.
 */
#include "SignInThrottle.h"

#include "Crypto.h"

namespace {
// Bounds the memory a flood of made-up addresses can take; stale entries go first.
constexpr std::size_t pruneThreshold = 10000;
} // namespace

SignInThrottle::SignInThrottle()
    : m_digestKey(crypto::randomToken())
{
}

std::optional<std::int64_t> SignInThrottle::begin(const std::string& addressKey, const std::string& password,
                                                  std::int64_t now)
{
    const std::string digest = crypto::hmacSha256(m_digestKey, password);
    std::lock_guard lock(m_mutex);
    if (m_entries.size() >= pruneThreshold)
        pruneLocked(now);
    Entry& entry = m_entries[addressKey];
    if (entry.lockedUntil > now)
        return entry.lockedUntil - now;
    // An expired lock or window starts the address afresh, last password included; lockedUntil is
    // 0 if it was never locked.
    if (entry.lockedUntil != 0 || now - entry.windowStart >= windowSeconds)
        entry = Entry{0, now, 0, {}};
    if (crypto::constantTimeEquals(entry.lastPassword, digest))
        return std::nullopt;
    entry.lastPassword = digest;
    // With maxFailures at 10, ten attempts that each change the password pass, and the eleventh
    // locks the address for 900 seconds.
    if (++entry.attempts > maxFailures) {
        entry.lockedUntil = now + lockoutSeconds;
        return lockoutSeconds;
    }
    return std::nullopt;
}

void SignInThrottle::succeeded(const std::string& addressKey)
{
    std::lock_guard lock(m_mutex);
    m_entries.erase(addressKey);
}

void SignInThrottle::pruneLocked(std::int64_t now)
{
    std::erase_if(m_entries, [now](const auto& item) {
        const Entry& entry = item.second;
        return entry.lockedUntil <= now && now - entry.windowStart >= windowSeconds;
    });
}
