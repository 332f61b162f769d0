#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Short-lived identity tokens in the compact three-part form header.payload.signature
// (URL-safe base64, HMAC-SHA256 over the first two parts with the server's signing secret).
// They carry who the caller is and the account's session generation when they were issued;
// nothing about them is stored, so callers compare that generation with the account's (a
// password reset moves it on, ending every token issued before).
class IdentityTokens {
public:
    static constexpr std::int64_t lifetimeSeconds = 3600;

    explicit IdentityTokens(std::string signingSecret);

    struct Claims {
        std::string userId;
        std::string email;
        std::int64_t generation = 0;
        std::int64_t issuedAt = 0;
        std::int64_t expiresAt = 0;
    };

    std::string issue(const std::string& userId, const std::string& email, std::int64_t generation, std::int64_t now) const;
    // The claims of a token that this server signed and that has not expired, or nothing.
    std::optional<Claims> verify(const std::string& token, std::int64_t now) const;

private:
    std::string m_secret;
};
