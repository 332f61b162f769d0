#include "TokenPageTokens.h"

#include "Crypto.h"

std::optional<std::string> TokenPageTokens::issue(const std::string& action, std::int64_t now)
{
    const std::string token = crypto::randomToken();
    std::lock_guard lock(m_mutex);
    if (m_tokens.size() >= maxOutstanding) {
        std::erase_if(m_tokens, [now](const auto& item) { return item.second.expiresAt <= now; });
        if (m_tokens.size() >= maxOutstanding)
            return std::nullopt;
    }
    m_tokens.emplace(crypto::sha256(token), Entry{action, now + lifetimeSeconds});
    return token;
}

bool TokenPageTokens::consume(const std::string& token, const std::string& action, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_tokens.find(crypto::sha256(token));
    if (found == m_tokens.end())
        return false;
    const Entry entry = found->second;
    m_tokens.erase(found);
    return entry.expiresAt > now && entry.action == action;
}
