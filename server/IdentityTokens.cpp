/*
 * Issues and checks signed JWTs with one HMAC secret, keeping no record of what was issued.
 * issue() encodes a header and a payload, then signs the joined text; verify() goes the other way,
 * from signature to JSON to claims, and returns claims only when each step passes. Both get the
 * current time in seconds from the caller, so issuing and checking must use the same clock.
 */
#include "IdentityTokens.h"

#include "Crypto.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr const char* issuer = "vendrake-server";

std::string compactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::optional<QJsonObject> decodePart(const std::string& part)
{
    const auto bytes = crypto::base64UrlDecode(part);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(*bytes), &error);
    // An array is valid JSON too, but has no named members to read.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

IdentityTokens::IdentityTokens(std::string signingSecret)
    : m_secret(std::move(signingSecret))
{
}

std::string IdentityTokens::issue(const std::string& userId, const std::string& email, std::int64_t generation,
                                  std::int64_t now) const
{
    const std::string header = crypto::base64UrlEncode(compactJson({{"alg", "HS256"}, {"typ", "JWT"}}));
    const std::string payload = crypto::base64UrlEncode(compactJson({
        {"iss", issuer},
        {"sub", QString::fromStdString(userId)},
        {"email", QString::fromStdString(email)},
        {"gen", qint64(generation)},
        {"iat", qint64(now)},
        {"exp", qint64(now + lifetimeSeconds)},
    }));
    const std::string signedPart = header + '.' + payload;
    // The signature covers the encoded text, so verify() can check the received characters without
    // rebuilding the JSON.
    return signedPart + '.' + crypto::base64UrlEncode(crypto::hmacSha256(m_secret, signedPart));
}

std::optional<IdentityTokens::Claims> IdentityTokens::verify(const std::string& token, std::int64_t now) const
{
    const auto firstDot = token.find('.');
    const auto lastDot = token.rfind('.');
    // With a single dot, as in "a.b", both searches stop at the same place.
    if (firstDot == std::string::npos || firstDot == lastDot)
        return std::nullopt;
    const std::string signedPart = token.substr(0, lastDot);
    const auto signature = crypto::base64UrlDecode(std::string_view(token).substr(lastDot + 1));
    // The signature is checked before anything in the token is believed or even parsed.
    if (!signature || !crypto::hmacSha256Verify(m_secret, signedPart, *signature))
        return std::nullopt;

    const auto header = decodePart(token.substr(0, firstDot));
    // For "aaa.bb.c" the dots are at 3 and 6, so the length is 6 - 3 - 1 = 2, giving "bb".
    const auto payload = decodePart(token.substr(firstDot + 1, lastDot - firstDot - 1));
    // "alg" is only compared; it never selects how the signature is checked.
    if (!header || !payload || header->value("alg").toString() != QLatin1String("HS256"))
        return std::nullopt;
    const QJsonValue sub = payload->value("sub");
    const QJsonValue iat = payload->value("iat");
    const QJsonValue exp = payload->value("exp");
    if (payload->value("iss").toString() != QLatin1String(issuer) || !sub.isString() || sub.toString().isEmpty()
        || !iat.isDouble() || !exp.isDouble())
        return std::nullopt;

    Claims claims;
    claims.userId = sub.toString().toStdString();
    claims.email = payload->value("email").toString().toStdString();
    // Tokens issued before generations were counted belong to the first one.
    claims.generation = payload->value("gen").toInteger(0);
    claims.issuedAt = iat.toInteger();
    claims.expiresAt = exp.toInteger();
    // A token issued at 1000 expires at 4600: accepted at 4599, refused at 4600.
    if (claims.expiresAt <= now)
        return std::nullopt;
    return claims;
}
