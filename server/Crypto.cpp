/*
 * Wraps libsodium's random bytes, encodings, digests and Argon2id password hashing in functions on
 * standard strings. Binary values travel in std::string, so they may contain NUL bytes and their
 * length is size(). Text that cannot be decoded and hashing that fails give an empty optional
 * instead of an exception. A PasswordHashCost sets the price of a new hash, can be read back from
 * a stored one, and tells needsRehash what to compare with.
 */
#include "Crypto.h"

#include <sodium.h>

#include <cstdio>

namespace crypto {

bool initialize()
{
    // sodium_init gives 1 when the library was already set up, so a repeated call succeeds too. It
    // belongs before any other function here.
    return sodium_init() >= 0;
}

std::string randomBytes(std::size_t count)
{
    std::string bytes(count, '\0');
    randombytes_buf(bytes.data(), bytes.size());
    return bytes;
}

std::string randomToken(std::size_t bytes)
{
    return base64UrlEncode(randomBytes(bytes));
}

std::string randomHex(std::size_t bytes)
{
    const std::string raw = randomBytes(bytes);
    // Two digits a byte plus the NUL that sodium_bin2hex writes: 16 bytes need 33 characters, and
    // 32 remain after pop_back.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    hex.pop_back();
    return hex;
}

std::string base64UrlEncode(std::string_view data)
{
    constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::string text(sodium_base64_ENCODED_LEN(data.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(), variant);
    text.resize(text.size() - 1); // the terminating NUL
    return text;
}

std::optional<std::string> base64UrlDecode(std::string_view text)
{
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium stops at the first foreign character instead of failing.
    // Without the comparison, "QUJD*" would pass as "ABC".
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING)
            != 0
        || end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

std::string sha256(std::string_view data)
{
    std::string digest(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()), reinterpret_cast<const unsigned char*>(data.data()),
                       data.size());
    return digest;
}

std::string hmacSha256(std::string_view key, std::string_view message)
{
    crypto_auth_hmacsha256_state state;
    // The multi-part calls take a key of any length; the one-shot function expects a fixed size.
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    std::string mac(crypto_auth_hmacsha256_BYTES, '\0');
    crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(mac.data()));
    // The state is derived from the key, and sodium_memzero is not optimised away as a plain
    // memset may be.
    sodium_memzero(&state, sizeof state);
    return mac;
}

bool hmacSha256Verify(std::string_view key, std::string_view message, std::string_view mac)
{
    return constantTimeEquals(hmacSha256(key, message), mac);
}

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    // Lengths of the values compared here (digests, identifiers) are not secret.
    if (a.size() != b.size())
        return false;
    return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

PasswordHashCost PasswordHashCost::interactive()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

std::optional<PasswordHashCost> PasswordHashCost::named(std::string_view name)
{
    if (name == "interactive")
        return interactive();
    if (name == "moderate")
        return PasswordHashCost{crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
    // The memory limit is in bytes, here 8 MiB.
    if (name == "low")
        return PasswordHashCost{crypto_pwhash_OPSLIMIT_MIN, 8u * 1024 * 1024};
    return std::nullopt;
}

std::optional<PasswordHashCost> PasswordHashCost::of(std::string_view encodedHash)
{
    // $argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$<salt>$<hash>
    constexpr std::string_view prefix = "$argon2id$v=19$m=";
    if (!encodedHash.starts_with(prefix))
        return std::nullopt;
    // sscanf needs a terminated string, which a string_view does not promise.
    const std::string parameters(encodedHash.substr(prefix.size(), 40));
    unsigned long long kibibytes = 0;
    unsigned long long passes = 0;
    // "65536,t=2,p=1$" gives 65536 KiB and 2 passes, hence 67108864 bytes. The upper bound keeps
    // the multiplication by 1024 from overflowing.
    if (std::sscanf(parameters.c_str(), "%llu,t=%llu,", &kibibytes, &passes) != 2 || kibibytes == 0 || passes == 0
        || kibibytes > (1ull << 32))
        return std::nullopt;
    return PasswordHashCost{passes, std::size_t(kibibytes * 1024)};
}

std::optional<std::string> hashPassword(std::string_view password, const PasswordHashCost& cost)
{
    char encoded[crypto_pwhash_STRBYTES];
    // The result carries its own salt and cost, so verifyPassword needs nothing else stored.
    // Hashing fails mostly when the memory cannot be had.
    if (crypto_pwhash_str_alg(encoded, password.data(), password.size(), cost.opsLimit, cost.memLimit,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return std::nullopt;
    return std::string(encoded);
}

bool verifyPassword(const std::string& encodedHash, std::string_view password)
{
    return crypto_pwhash_str_verify(encodedHash.c_str(), password.data(), password.size()) == 0;
}

bool needsRehash(const std::string& encodedHash, const PasswordHashCost& cost)
{
    // A string that sodium cannot parse gives -1 and so also counts as needing a new hash.
    return crypto_pwhash_str_needs_rehash(encodedHash.c_str(), cost.opsLimit, cost.memLimit) != 0;
}

} // namespace crypto
