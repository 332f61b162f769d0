/*
 * Keeps users, refresh tokens and link tokens in one SQLite database and runs each public
 * operation as a single transaction or read on m_db. The constructor creates and migrates the
 * tables before any query runs, because the queries name columns that only the migration adds.
 * Tokens are looked up by their digest, and the caller supplies the current time; a token is live
 * while its expires_at is greater than that time. Sign-up and password reset touch several tables
 * at once, so their steps stand or fall together.
 */
#include "AccountStore.h"

#include "Addresses.h"
#include "Crypto.h"

#include <utility>
#include <vector>

namespace {

// This is the layout at user_version 0. The session_generation, family and spent columns are
// absent because migrate adds them, on a new database as well; adding them here too would make its
// ALTER TABLE fail on a duplicate column. SQLite carries out the cascades only while foreign key
// enforcement is on for the connection.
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
    // These words must match the CHECK list of link_tokens. Anything but VerifyEmail becomes
    // "reset", so a third purpose needs its own case here and a wider CHECK.
    return purpose == AccountStore::LinkPurpose::VerifyEmail ? "verify" : "reset";
}

// Brings a database of any earlier layout to the current one; user_version counts the steps.
void migrate(Database& db)
{
    auto version = db.prepare("PRAGMA user_version");
    version.step();
    // SQLite starts user_version at 0, so a new database runs both steps; one at 1 runs only the
    // re-keying, and one at 2 runs neither.
    const std::int64_t from = version.integer(0);
    if (from < 1) {
        // Session generations and refresh-token families; a token from before is a family of
        // its own.
        db.exec(R"sql(
ALTER TABLE users ADD COLUMN session_generation INTEGER NOT NULL DEFAULT 0;
ALTER TABLE refresh_tokens ADD COLUMN family BLOB;
ALTER TABLE refresh_tokens ADD COLUMN spent INTEGER NOT NULL DEFAULT 0;
UPDATE refresh_tokens SET family = token_hash;
CREATE INDEX refresh_tokens_family ON refresh_tokens(family);
)sql");
    }
    if (from < 2) {
        // Addresses were keyed by lower-casing alone; now by their normal form, case-folded.
        // An account whose new key another already holds keeps its old one (OR IGNORE) rather
        // than failing the start: only a spelling made to collide can do that.
        auto rows = db.prepare("SELECT id, email FROM users");
        // The rows are collected first, so that the updates do not change the table while the
        // SELECT is still walking through it.
        std::vector<std::pair<std::string, std::string>> accounts;
        while (rows.step())
            accounts.emplace_back(rows.text(0), rows.text(1));
        // OR IGNORE skips the whole row, so a colliding account keeps its old email as well as its
        // old key. For example, an address spelled with the single character "ﬁ" gets a key with
        // "fi"; if another account already holds that key, the row stays as it was.
        for (const auto& [id, email] : accounts)
            db.prepare("UPDATE OR IGNORE users SET email = ?, email_key = ? WHERE id = ?")
                .bind(1, normalizedAddress(email))
                .bind(2, addressKey(email))
                .bind(3, id)
                .run();
    }
    // Set after the steps and within the constructor's transaction, so that layout and number
    // change together. A further step needs its own block above and a higher number here.
    db.exec("PRAGMA user_version = 2");
}

// A new session's first token starts its family.
void insertRefreshToken(Database& db, const std::string& tokenHash, const std::string& userId, std::int64_t now,
                        std::int64_t expiresAt, const std::string& family)
{
    // The spent column is left to its default of 0, which makes the new row its family's live
    // token. An empty family stands for the token's own hash, the same rule the migration applied
    // to older rows.
    db.prepare("INSERT INTO refresh_tokens (token_hash, user_id, created_at, expires_at, family) VALUES (?, ?, ?, ?, ?)")
        .bindBlob(1, tokenHash)
        .bind(2, userId)
        .bind(3, now)
        .bind(4, expiresAt)
        .bindBlob(5, family.empty() ? tokenHash : family)
        .run();
}

// Removes a one-time token (a spent one must not work twice, an expired one is of no use) and
// gives its owner when it was still live. table and purpose are the code's own constants.
std::optional<std::string> takeToken(Database& db, const std::string& table, const std::string& tokenHash,
                                     const char* purpose, std::int64_t now)
{
    // SQL parameters can stand for values but not for table names, hence the concatenation. A null
    // purpose drops both the condition and its bind.
    auto find = db.prepare("SELECT user_id, expires_at FROM " + table + " WHERE token_hash = ?"
                           + (purpose ? " AND purpose = ?" : ""));
    find.bindBlob(1, tokenHash);
    if (purpose)
        find.bind(2, purpose);
    if (!find.step())
        return std::nullopt;
    const std::string userId = find.text(0);
    // The bound is strict: with expires_at 1000 the token is live at 999 and expired at 1000.
    const bool live = find.integer(1) > now;
    // A token of another purpose does not get this far: the lookup found no row, so it stays
    // usable for its own purpose.
    db.prepare("DELETE FROM " + table + " WHERE token_hash = ?").bindBlob(1, tokenHash).run();
    if (!live)
        return std::nullopt;
    return userId;
}

} // namespace

AccountStore::AccountStore(const std::string& path)
    : m_db(path)
{
    // The tables must exist before migrate can alter them.
    m_db.transaction([](Database& db) {
        db.exec(schema);
        migrate(db);
    });
}

std::optional<Account> AccountStore::createAccount(const std::string& email, const std::string& emailKey,
                                                   const std::string& passwordHash,
                                                   const std::string& refreshTokenHash, std::int64_t now,
                                                   std::int64_t refreshExpiresAt)
{
    return m_db.transaction([&](Database& db) -> std::optional<Account> {
        auto taken = db.prepare("SELECT 1 FROM users WHERE email_key = ?");
        // An ordinary duplicate is answered here without an error; the UNIQUE constraint on
        // email_key still stands behind this check and raises an error instead.
        if (taken.bind(1, emailKey).step())
            return std::nullopt;
        // 128 random bits: a clash is not a practical concern, and the primary key would refuse one.
        Account account{crypto::randomHex(16), email, false, passwordHash};
        // email_verified and session_generation take their column defaults of 0, which agree with
        // the false and 0 held in account, so the returned value matches the stored row.
        db.prepare("INSERT INTO users (id, email, email_key, password_hash, created_at) VALUES (?, ?, ?, ?, ?)")
            .bind(1, account.userId)
            .bind(2, email)
            .bind(3, emailKey)
            .bind(4, passwordHash)
            .bind(5, now)
            .run();
        // Inserted in the same transaction as the user, so that an account is not left behind
        // without its first session. The empty family starts a new one.
        insertRefreshToken(db, refreshTokenHash, account.userId, now, refreshExpiresAt, {});
        return account;
    });
}

std::optional<Account> AccountStore::findByEmailKey(const std::string& emailKey)
{
    return findAccount("SELECT id, email, email_verified, password_hash, session_generation FROM users WHERE email_key = ?",
                       emailKey);
}

std::optional<Account> AccountStore::findById(const std::string& userId)
{
    return findAccount("SELECT id, email, email_verified, password_hash, session_generation FROM users WHERE id = ?", userId);
}

// Shared by both finders. The query must take one parameter and select id, email, email_verified,
// password_hash and session_generation in that order, since the columns are read by position. Both
// callers search a unique column, so one step is enough.
std::optional<Account> AccountStore::findAccount(const char* query, const std::string& key)
{
    return m_db.read([&](Database& db) -> std::optional<Account> {
        auto row = db.prepare(query);
        if (!row.bind(1, key).step())
            return std::nullopt;
        return Account{row.text(0), row.text(1), row.integer(2) != 0, row.text(3), row.integer(4)};
    });
}

bool AccountStore::deleteAccount(const std::string& userId)
{
    return m_db.transaction([&](Database& db) {
        db.prepare("DELETE FROM users WHERE id = ?").bind(1, userId).run();
        // An unknown id deletes no row, which gives false rather than an error.
        return db.changes() > 0;
    });
}

std::int64_t AccountStore::accountCount()
{
    return m_db.read([](Database& db) {
        auto row = db.prepare("SELECT COUNT(*) FROM users");
        // COUNT(*) yields one row even for an empty table, so the result of step needs no check.
        row.step();
        return row.integer(0);
    });
}

std::vector<std::pair<std::string, std::string>> AccountStore::nonAsciiAddresses()
{
    return m_db.read([](Database& db) {
        std::vector<std::pair<std::string, std::string>> accounts;
        auto rows = db.prepare("SELECT id, email FROM users WHERE email GLOB '*[^ -~]*'");
        while (rows.step())
            accounts.emplace_back(rows.text(0), rows.text(1));
        return accounts;
    });
}

std::optional<std::string> AccountStore::commonPasswordHash()
{
    // The text before "m=" is 15 characters long, so the search for the next '$' starts at
    // character 17, just after the "m". In the example below it is found at position 15 of that
    // remainder, and 16 + 15 = 31 characters form the group key. The salt comes later and stays
    // out of it; otherwise nearly every hash would be a group of its own.
    return m_db.read([](Database& db) -> std::optional<std::string> {
        // Grouped by the hash's parameters: "$argon2id$v=19$m=65536,t=2,p=1$" up to its fourth '$'.
        auto row = db.prepare("SELECT password_hash FROM users GROUP BY substr(password_hash, 1, 16 + "
                              "instr(substr(password_hash, 17), '$')) ORDER BY COUNT(*) DESC LIMIT 1");
        if (!row.step())
            return std::nullopt;
        return row.text(0);
    });
}

void AccountStore::upgradePasswordHash(const std::string& userId, const std::string& oldHash, const std::string& newHash)
{
    m_db.transaction([&](Database& db) {
        // Matching the old hash makes this a compare-and-swap: if a reset has stored another hash
        // since the caller read oldHash, no row matches and the newer password stays. The session
        // generation is untouched, as the password itself is the same.
        db.prepare("UPDATE users SET password_hash = ? WHERE id = ? AND password_hash = ?")
            .bind(1, newHash)
            .bind(2, userId)
            .bind(3, oldHash)
            .run();
    });
}

void AccountStore::addRefreshToken(const std::string& tokenHash, const std::string& userId, std::int64_t now,
                                   std::int64_t expiresAt)
{
    m_db.transaction([&](Database& db) {
        // Expired tokens go first, so that they do not take up places in the session limit applied
        // below.
        db.prepare("DELETE FROM refresh_tokens WHERE user_id = ? AND expires_at <= ?").bind(1, userId).bind(2, now).run();
        // Inserted before the trimming, so the new session counts as the newest. With 101 unspent
        // tokens, OFFSET 100 skips the newest 100 and yields the family of the oldest, whose spent
        // tokens are deleted with it. LIMIT -1 means no limit; SQLite accepts OFFSET only after a
        // LIMIT.
        insertRefreshToken(db, tokenHash, userId, now, expiresAt, {});
        // A family's live token is its newest row; rowids grow with every insert.
        db.prepare("DELETE FROM refresh_tokens WHERE user_id = ?1 AND family IN (SELECT family FROM refresh_tokens "
                   "WHERE user_id = ?1 AND spent = 0 ORDER BY rowid DESC LIMIT -1 OFFSET ?2)")
            .bind(1, userId)
            .bind(2, std::int64_t(sessionsPerAccount))
            .run();
    });
}

AccountStore::Rotation AccountStore::rotateRefreshToken(const std::string& oldHash, const std::string& newHash,
                                                        std::int64_t now, std::int64_t expiresAt)
{
    // Lookup and marking share one transaction, so a token presented twice is rotated once and the
    // second call finds it spent.
    return m_db.transaction([&](Database& db) -> Rotation {
        auto find = db.prepare("SELECT user_id, expires_at, family, spent FROM refresh_tokens WHERE token_hash = ?");
        if (!find.bindBlob(1, oldHash).step())
            return {};
        const std::string userId = find.text(0);
        const bool live = find.integer(1) > now;
        const std::string family = find.text(2);
        // Checked before expiry: a spent token that comes back ends its family even when its own
        // lifetime is over, as long as its row is still kept.
        if (find.integer(3) != 0) {
            db.prepare("DELETE FROM refresh_tokens WHERE family = ?").bindBlob(1, family).run();
            return {std::nullopt, true};
        }
        if (!live) {
            // Only this row is removed, and reused stays false, because expiry says nothing about
            // copying.
            db.prepare("DELETE FROM refresh_tokens WHERE token_hash = ?").bindBlob(1, oldHash).run();
            return {};
        }
        db.prepare("UPDATE refresh_tokens SET spent = 1 WHERE token_hash = ?").bindBlob(1, oldHash).run();
        // The family is handed down. If A is replaced by B and B by C, all three rows carry A's
        // hash as family, so presenting A again deletes A, B and C. A rotation adds no family, so
        // the session limit is not applied here.
        insertRefreshToken(db, newHash, userId, now, expiresAt, family);
        db.prepare("DELETE FROM refresh_tokens WHERE user_id = ? AND expires_at <= ?").bind(1, userId).bind(2, now).run();
        // Keeps the newest 100 spent rows of the account across its families. With 101, the oldest
        // is deleted; presenting that token later counts as unknown and no longer ends its family.
        db.prepare("DELETE FROM refresh_tokens WHERE rowid IN (SELECT rowid FROM refresh_tokens "
                   "WHERE user_id = ?1 AND spent = 1 ORDER BY rowid DESC LIMIT -1 OFFSET ?2)")
            .bind(1, userId)
            .bind(2, std::int64_t(spentTokensPerAccount))
            .run();
        return {userId, false};
    });
}

void AccountStore::revokeRefreshToken(const std::string& tokenHash)
{
    m_db.transaction([&](Database& db) {
        // A spent token still leads to its family, so it signs out too. For an unknown one the
        // subquery gives NULL, which equals nothing, and no row is deleted.
        db.prepare("DELETE FROM refresh_tokens WHERE family = (SELECT family FROM refresh_tokens WHERE token_hash = ?)")
            .bindBlob(1, tokenHash)
            .run();
    });
}

void AccountStore::addLinkToken(const std::string& tokenHash, const std::string& userId, LinkPurpose purpose,
                                std::int64_t now, std::int64_t expiresAt)
{
    m_db.transaction([&](Database& db) {
        // Only expired links are cleared; earlier live links stay valid beside the new one.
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
        // Uses the same strict expiry and purpose match as takeToken, but finding a token here
        // does not promise that it can still be taken later.
        auto find = db.prepare("SELECT user_id FROM link_tokens WHERE token_hash = ? AND purpose = ? AND expires_at > ?");
        if (!find.bindBlob(1, tokenHash).bind(2, purposeName(purpose)).bind(3, now).step())
            return std::nullopt;
        return find.text(0);
    });
}

std::optional<std::string> AccountStore::verifyEmail(const std::string& tokenHash, std::int64_t now)
{
    return m_db.transaction([&](Database& db) -> std::optional<std::string> {
        const auto userId = takeToken(db, "link_tokens", tokenHash, purposeName(LinkPurpose::VerifyEmail), now);
        if (!userId)
            return std::nullopt;
        // Other verification links of the account stay in place; using one later merely sets the
        // flag to 1 again.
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
        const auto userId = takeToken(db, "link_tokens", tokenHash, purposeName(LinkPurpose::ResetPassword), now);
        if (!userId)
            return std::nullopt;
        // The generation moves in the same statement as the password, so neither can be stored
        // without the other.
        db.prepare("UPDATE users SET password_hash = ?, session_generation = session_generation + 1 WHERE id = ?")
            .bind(1, newPasswordHash)
            .bind(2, *userId)
            .run();
        // The generation concerns identity tokens; renewal goes through refresh_tokens, so these
        // rows must go as well.
        db.prepare("DELETE FROM refresh_tokens WHERE user_id = ?").bind(1, *userId).run();
        // takeToken has already removed the link that was used; this removes its siblings.
        // Verification links are kept.
        db.prepare("DELETE FROM link_tokens WHERE user_id = ? AND purpose = 'reset'").bind(1, *userId).run();
        return userId;
    });
}
