#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Everything secret-bearing goes through libsodium: random material, hashes of stored tokens,
// the signature of identity tokens, password hashes and every comparison of secrets.
namespace crypto {

// Must succeed before any other function here is used.
bool initialize();

std::string randomBytes(std::size_t count);
// Random bytes in URL-safe base64 without padding: fit for links, headers and JSON alike.
std::string randomToken(std::size_t bytes = 32);
// Lower-case hex of random bytes; used for identifiers.
std::string randomHex(std::size_t bytes);

std::string base64UrlEncode(std::string_view data);
std::optional<std::string> base64UrlDecode(std::string_view text);

// Raw SHA-256; tokens are stored only as this digest, so a copy of the database holds no usable token.
std::string sha256(std::string_view data);

std::string hmacSha256(std::string_view key, std::string_view message);
bool hmacSha256Verify(std::string_view key, std::string_view message, std::string_view mac);

// Comparison whose time does not depend on where the texts differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

// Argon2id cost; the defaults are libsodium's interactive limits.
struct PasswordHashCost {
    unsigned long long opsLimit;
    std::size_t memLimit;
    static PasswordHashCost interactive();
    // "interactive", "moderate" or "low" (a cost fit only for tests).
    static std::optional<PasswordHashCost> named(std::string_view name);
    // The cost an encoded Argon2id hash was made with.
    static std::optional<PasswordHashCost> of(std::string_view encodedHash);
};

// An encoded Argon2id hash (with its salt and cost), or nothing when memory ran out.
std::optional<std::string> hashPassword(std::string_view password, const PasswordHashCost& cost);
bool verifyPassword(const std::string& encodedHash, std::string_view password);
// Whether an encoded hash was made with another cost (or algorithm) than this one.
bool needsRehash(const std::string& encodedHash, const PasswordHashCost& cost);

} // namespace crypto
