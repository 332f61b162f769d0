/*
 * Issues random tokens and accepts each at most once. issue() keeps only a token's hash, with its
 * action, client and expiry; consume() removes the entry it finds. m_perClient must agree with
 * m_tokens, so both change under one mutex.
 */
#include "TokenPageTokens.h"

#include "Crypto.h"

#include <iterator>

std::optional<std::string> TokenPageTokens::issue(const std::string& action, const std::string& client, std::int64_t now)
{
    const std::string token = crypto::randomToken();
    std::lock_guard lock(m_mutex);
    const auto held = [this, &client] {
        const auto found = m_perClient.find(client);
        return found == m_perClient.end() ? std::size_t(0) : found->second;
    };
    // Expired tokens are swept only when a limit is reached; held() then looks the client up
    // again, as pruning may have erased its count.
    if (m_tokens.size() >= maxOutstanding || held() >= maxOutstandingPerClient) {
        pruneLocked(now);
        if (m_tokens.size() >= maxOutstanding || held() >= maxOutstandingPerClient)
            return std::nullopt;
    }
    m_tokens.emplace(crypto::sha256(token), Entry{action, client, now + lifetimeSeconds});
    ++m_perClient[client];
    return token;
}

bool TokenPageTokens::consume(const std::string& token, const std::string& action, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_tokens.find(crypto::sha256(token));
    if (found == m_tokens.end())
        return false;
    // Worked out before erasing, which invalidates found. A token issued at 1000 is live at 1119
    // but not at 1120.
    const bool live = found->second.expiresAt > now && found->second.action == action;
    eraseLocked(found);
    return live;
}

void TokenPageTokens::eraseLocked(std::unordered_map<std::string, Entry>::iterator found)
{
    const auto count = m_perClient.find(found->second.client);
    if (count != m_perClient.end() && --count->second == 0)
        m_perClient.erase(count);
    m_tokens.erase(found);
}

void TokenPageTokens::pruneLocked(std::int64_t now)
{
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        // Taken first, as erasing invalidates only the erased entry's iterator.
        const auto next = std::next(it);
        if (it->second.expiresAt <= now)
            eraseLocked(it);
        it = next;
    }
}
