#include "AccountStore.h"

#include "Crypto.h"

namespace {

constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS users (
    id             TEXT PRIMARY KEY,
    email          TEXT NOT NULL,
    email_key      TEXT NOT NULL UNIQUE,
    password_hash  TEXT NOT NULL,
    email_verified INTEGER NOT NULL DEFAULT 0,
    created_at     INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS refresh_tokens (
    token_hash BLOB PRIMARY KEY,
    user_id    TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS refresh_tokens_user ON refresh_tokens(user_id);
CREATE TABLE IF NOT EXISTS link_tokens (
    token_hash BLOB PRIMARY KEY,
    user_id    TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    purpose    TEXT NOT NULL CHECK (purpose IN ('verify', 'reset')),
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS link_tokens_user ON link_tokens(user_id);
)sql";

const char* purposeName(AccountStore::LinkPurpose purpose)
{
    return purpose == AccountStore::LinkPurpose::VerifyEmail ? "verify" : "reset";
}

constexpr const char* accountColumns = "SELECT id, email, email_verified, password_hash FROM users ";

Account accountFrom(const Database::Statement& row)
{
    return {row.text(0), row.text(1), row.integer(2) != 0, row.text(3)};
}

std::optional<std::string> takeLinkToken(Database& db, const std::string& tokenHash, AccountStore::LinkPurpose purpose,
                                         std::int64_t now)
{
    auto find = db.prepare("SELECT user_id, expires_at FROM link_tokens WHERE token_hash = ? AND purpose = ?");
    find.bindBlob(1, tokenHash).bind(2, purposeName(purpose));
    if (!find.step())
        return std::nullopt;
    const std::string userId = find.text(0);
    const bool live = find.integer(1) > now;
    db.prepare("DELETE FROM link_tokens WHERE token_hash = ?").bindBlob(1, tokenHash).run();
    if (!live)
        return std::nullopt;
    return userId;
}

} // namespace

AccountStore::AccountStore(const std::string& path)
    : m_db(path)
{
    m_db.transaction([](Database& db) { db.exec(schema); });
}

std::optional<Account> AccountStore::createAccount(const std::string& email, const std::string& emailKey,
                                                   const std::string& passwordHash,
                                                   const std::string& refreshTokenHash, std::int64_t now,
                                                   std::int64_t refreshExpiresAt)
{
    return m_db.transaction([&](Database& db) -> std::optional<Account> {
        auto taken = db.prepare("SELECT 1 FROM users WHERE email_key = ?");
        if (taken.bind(1, emailKey).step())
            return std::nullopt;
        // 128 random bits: a clash is not a practical concern, and the primary key would refuse one.
        Account account{crypto::randomHex(16), email, false, passwordHash};
        db.prepare("INSERT INTO users (id, email, email_key, password_hash, created_at) VALUES (?, ?, ?, ?, ?)")
            .bind(1, account.userId)
            .bind(2, email)
            .bind(3, emailKey)
            .bind(4, passwordHash)
            .bind(5, now)
            .run();
        db.prepare("INSERT INTO refresh_tokens (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)")
            .bindBlob(1, refreshTokenHash)
            .bind(2, account.userId)
            .bind(3, now)
            .bind(4, refreshExpiresAt)
            .run();
        return account;
    });
}

std::optional<Account> AccountStore::findByEmailKey(const std::string& emailKey)
{
    return m_db.read([&](Database& db) -> std::optional<Account> {
        auto row = db.prepare(std::string(accountColumns) + "WHERE email_key = ?");
        if (!row.bind(1, emailKey).step())
            return std::nullopt;
        return accountFrom(row);
    });
}

std::optional<Account> AccountStore::findById(const std::string& userId)
{
    return m_db.read([&](Database& db) -> std::optional<Account> {
        auto row = db.prepare(std::string(accountColumns) + "WHERE id = ?");
        if (!row.bind(1, userId).step())
            return std::nullopt;
        return accountFrom(row);
    });
}

bool AccountStore::deleteAccount(const std::string& userId)
{
    return m_db.transaction([&](Database& db) {
        db.prepare("DELETE FROM users WHERE id = ?").bind(1, userId).run();
        return db.changes() > 0;
    });
}

std::int64_t AccountStore::accountCount()
{
    return m_db.read([](Database& db) {
        auto row = db.prepare("SELECT COUNT(*) FROM users");
        row.step();
        return row.integer(0);
    });
}

void AccountStore::addRefreshToken(const std::string& tokenHash, const std::string& userId, std::int64_t now,
                                   std::int64_t expiresAt)
{
    m_db.transaction([&](Database& db) {
        db.prepare("DELETE FROM refresh_tokens WHERE user_id = ? AND expires_at <= ?").bind(1, userId).bind(2, now).run();
        db.prepare("INSERT INTO refresh_tokens (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)")
            .bindBlob(1, tokenHash)
            .bind(2, userId)
            .bind(3, now)
            .bind(4, expiresAt)
            .run();
    });
}

std::optional<std::string> AccountStore::rotateRefreshToken(const std::string& oldHash, const std::string& newHash,
                                                            std::int64_t now, std::int64_t expiresAt)
{
    return m_db.transaction([&](Database& db) -> std::optional<std::string> {
        auto find = db.prepare("SELECT user_id, expires_at FROM refresh_tokens WHERE token_hash = ?");
        if (!find.bindBlob(1, oldHash).step())
            return std::nullopt;
        const std::string userId = find.text(0);
        const bool live = find.integer(1) > now;
        db.prepare("DELETE FROM refresh_tokens WHERE token_hash = ?").bindBlob(1, oldHash).run();
        if (!live)
            return std::nullopt;
        db.prepare("INSERT INTO refresh_tokens (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)")
            .bindBlob(1, newHash)
            .bind(2, userId)
            .bind(3, now)
            .bind(4, expiresAt)
            .run();
        return userId;
    });
}

void AccountStore::revokeRefreshToken(const std::string& tokenHash)
{
    m_db.transaction(
        [&](Database& db) { db.prepare("DELETE FROM refresh_tokens WHERE token_hash = ?").bindBlob(1, tokenHash).run(); });
}

void AccountStore::addLinkToken(const std::string& tokenHash, const std::string& userId, LinkPurpose purpose,
                                std::int64_t now, std::int64_t expiresAt)
{
    m_db.transaction([&](Database& db) {
        db.prepare("DELETE FROM link_tokens WHERE user_id = ? AND expires_at <= ?").bind(1, userId).bind(2, now).run();
        db.prepare("INSERT INTO link_tokens (token_hash, user_id, purpose, created_at, expires_at) VALUES (?, ?, ?, ?, ?)")
            .bindBlob(1, tokenHash)
            .bind(2, userId)
            .bind(3, purposeName(purpose))
            .bind(4, now)
            .bind(5, expiresAt)
            .run();
    });
}

std::optional<std::string> AccountStore::linkTokenOwner(const std::string& tokenHash, LinkPurpose purpose,
                                                        std::int64_t now)
{
    return m_db.read([&](Database& db) -> std::optional<std::string> {
        auto find = db.prepare("SELECT user_id FROM link_tokens WHERE token_hash = ? AND purpose = ? AND expires_at > ?");
        if (!find.bindBlob(1, tokenHash).bind(2, purposeName(purpose)).bind(3, now).step())
            return std::nullopt;
        return find.text(0);
    });
}

std::optional<std::string> AccountStore::verifyEmail(const std::string& tokenHash, std::int64_t now)
{
    return m_db.transaction([&](Database& db) -> std::optional<std::string> {
        const auto userId = takeLinkToken(db, tokenHash, LinkPurpose::VerifyEmail, now);
        if (!userId)
            return std::nullopt;
        db.prepare("UPDATE users SET email_verified = 1 WHERE id = ?").bind(1, *userId).run();
        auto row = db.prepare("SELECT email FROM users WHERE id = ?");
        if (!row.bind(1, *userId).step())
            return std::nullopt;
        return row.text(0);
    });
}

std::optional<std::string> AccountStore::resetPassword(const std::string& tokenHash, const std::string& newPasswordHash,
                                                       std::int64_t now)
{
    return m_db.transaction([&](Database& db) -> std::optional<std::string> {
        const auto userId = takeLinkToken(db, tokenHash, LinkPurpose::ResetPassword, now);
        if (!userId)
            return std::nullopt;
        db.prepare("UPDATE users SET password_hash = ? WHERE id = ?").bind(1, newPasswordHash).bind(2, *userId).run();
        db.prepare("DELETE FROM refresh_tokens WHERE user_id = ?").bind(1, *userId).run();
        db.prepare("DELETE FROM link_tokens WHERE user_id = ? AND purpose = 'reset'").bind(1, *userId).run();
        return userId;
    });
}
