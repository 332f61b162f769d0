#pragma once

#include "Database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct Account {
    std::string userId;
    std::string email;
    bool emailVerified = false;
    std::string passwordHash;
    // Moves on at every password reset; identity tokens of an earlier one are void.
    std::int64_t sessionGeneration = 0;
};

// The accounts and everything that grants access to one: refresh tokens and the one-time
// tokens of mailed links. Tokens are kept only as their SHA-256 digest. Every change is one
// transaction; deleting an account takes its sessions and links with it.
class AccountStore {
public:
    enum class LinkPurpose { VerifyEmail, ResetPassword };
    // However often an account signs in or renews its sessions, it keeps at most this many
    // sessions (the oldest ends when one more begins) and this many spent refresh tokens (kept
    // only to notice a copied token coming back; the oldest are forgotten first).
    static constexpr int sessionsPerAccount = 100;
    static constexpr int spentTokensPerAccount = 100;

    explicit AccountStore(const std::string& path);

    // The new account with its first session, or nothing when the address is taken.
    std::optional<Account> createAccount(const std::string& email, const std::string& emailKey,
                                         const std::string& passwordHash, const std::string& refreshTokenHash,
                                         std::int64_t now, std::int64_t refreshExpiresAt);
    std::optional<Account> findByEmailKey(const std::string& emailKey);
    std::optional<Account> findById(const std::string& userId);
    // True when an account was there to delete.
    bool deleteAccount(const std::string& userId);
    std::int64_t accountCount();
    // The identifier and address of every account whose address is not plain printable ASCII.
    std::vector<std::pair<std::string, std::string>> nonAsciiAddresses();
    // A stored password hash of the cost that most stored hashes have, or nothing.
    std::optional<std::string> commonPasswordHash();
    // Replaces the hash unless the password was changed in between.
    void upgradePasswordHash(const std::string& userId, const std::string& oldHash, const std::string& newHash);

    void addRefreshToken(const std::string& tokenHash, const std::string& userId, std::int64_t now,
                         std::int64_t expiresAt);
    struct Rotation {
        std::optional<std::string> userId; // the owner, when the old token was live
        bool reused = false;                // the old token had been spent: its family is ended
    };
    // Replaces a live refresh token by a new one of the same family (the tokens descending from
    // one sign-in). The old one is kept as spent: presenting it again means it was copied, and
    // ends the whole family.
    Rotation rotateRefreshToken(const std::string& oldHash, const std::string& newHash, std::int64_t now,
                                std::int64_t expiresAt);
    // Ends the token's whole family (signing out).
    void revokeRefreshToken(const std::string& tokenHash);

    void addLinkToken(const std::string& tokenHash, const std::string& userId, LinkPurpose purpose,
                      std::int64_t now, std::int64_t expiresAt);
    // The owner of a live link token, without using it up (the reset page shows its form first).
    std::optional<std::string> linkTokenOwner(const std::string& tokenHash, LinkPurpose purpose, std::int64_t now);
    // Uses the token up and marks the address verified. Returns the owner's address.
    std::optional<std::string> verifyEmail(const std::string& tokenHash, std::int64_t now);
    // Uses the token up, sets the new password and ends every session and every other reset
    // link of the account. Returns the owner.
    std::optional<std::string> resetPassword(const std::string& tokenHash, const std::string& newPasswordHash,
                                             std::int64_t now);

private:
    std::optional<Account> findAccount(const char* query, const std::string& key);
    Database m_db;
};
