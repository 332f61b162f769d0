/*
 * Answers the backend's login, password reset and account deletion requests, and holds the
 * sign-in, token, limit and mail helpers they rest on. The constructor opens the store and
 * prepares a decoy hash, setAddress fixes the base of mailed links and the accepted Host values,
 * and install hooks the handlers into the HTTP server. A request passes the Host check first, then
 * its route, which leaves as soon as a helper has written an error answer. Links are made from the
 * base that setAddress stores, so it has to run before any mail goes out.
 */
#include "AccountServer.h"

#include "Addresses.h"
#include "HttpHelpers.h"
#include "ServerLog.h"

#include "platform/LocalSockets.h"

#include <QHostAddress>
#include <QString>

#include <chrono>

namespace {

// Counted in UTF-16 units by passwordProblem, whereas the two limits below count bytes of UTF-8.
constexpr std::size_t minPasswordLength = 8;
constexpr std::size_t maxPasswordBytes = 1024;
// Shared by isValidEmail, signIn and the reset route, so an address that passes the first is never
// too long for the others.
constexpr std::size_t maxEmailBytes = 254;

std::string minutesText(std::int64_t seconds)
{
    // Rounds up, so that nobody is told to come back too early: 60 seconds give "1 minute", 61
    // give (61 + 59) / 60 = 2, and 0 gives "0 minutes".
    const std::int64_t minutes = (seconds + 59) / 60;
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

// The Retry-After of an answer, in words.
std::string retryText(const httplib::Response& res)
{
    // A missing header reads as an empty string, which turns into "a moment" instead of a number.
    const std::string seconds = res.get_header_value("Retry-After");
    return seconds.empty() ? std::string("a moment") : seconds + (seconds == "1" ? " second" : " seconds");
}

// The wildcard addresses do not count as loopback, so setAddress sets up no Host list for them.
bool isLoopbackHost(const std::string& host)
{
    return host == "localhost" || host == "::1" || host.starts_with("127.");
}

} // namespace

// The hasher is held by reference and must outlive this object. The settings parameter has been
// moved from by the time the body runs, which is why the body reads m_settings.
AccountServer::AccountServer(const DataFolder& folder, const std::string& signingSecret, ServerSettings settings,
                             PasswordHasher& hasher)
    : m_hasher(hasher)
    , m_store(folder.databasePath())
    , m_identityTokens(signingSecret)
    , m_mailbox(folder.mailboxPath())
    , m_settings(std::move(settings))
{
    // The decoy costs what a stored hash costs, which after a change of --hash-cost is not the
    // cost new hashes get until their accounts have signed in again.
    const auto stored = m_store.commonPasswordHash();
    // Empty when no account is stored yet or when the cost cannot be read from the hash; the
    // configured cost is used then.
    const auto storedCost = stored ? crypto::PasswordHashCost::of(*stored) : std::nullopt;
    // The hashed password is random and kept nowhere. Should hashing fail, the decoy is an empty
    // string, and signIn still refuses unknown addresses because it also tests for the account
    // itself.
    m_decoyHash = m_hasher.hash(crypto::randomToken(), storedCost.value_or(m_settings.hashCost)).value_or(std::string());
    reportInvisibleAddresses();
}

void AccountServer::reportInvisibleAddresses()
{
    // Caps the warnings at start-up, so that a store with many such addresses does not flood the
    // log.
    constexpr std::size_t named = 20;
    std::size_t found = 0;
    for (const auto& [userId, email] : m_store.nonAsciiAddresses()) {
        if (!hasInvisibleCharacters(email))
            continue;
        // The count goes on past the cap: with 23 such accounts, 20 are named and the closing line
        // reports 3 more.
        if (++found <= named)
            serverLog("warning: account " + userId + " has the address \"" + visibleAddress(email)
                      + "\", with an invisible or formatting character; the account is kept, but signing in "
                        "with such an address is refused");
    }
    if (found > named)
        serverLog("warning: " + std::to_string(found - named) + " more accounts have an address like that");
}

void AccountServer::setAddress(const std::string& host, int port)
{
    // Links in mail must be openable here, also when the server listens on every address.
    const std::string shownHost = http::urlHost(host == "0.0.0.0" || host == "::" ? std::string("127.0.0.1") : host);
    // Handlers read this string and the Host list without a lock, so both must be settled before
    // requests are served.
    m_publicBase = "http://" + shownHost + ":" + std::to_string(port);
    m_allowedHosts.clear();
    // On any other address the list stays empty, which refuseForeignHost takes as "accept every
    // Host".
    if (isLoopbackHost(host)) {
        // Only names of this machine: a page whose own name was re-pointed at 127.0.0.1 sends
        // its own name here and is turned away.
        const std::string suffix = std::string(1, ':').append(std::to_string(port));
        // The port is part of each entry because the Host header is compared whole. shownHost adds
        // the configured spelling, such as another 127.x address; when it equals one of the fixed
        // names, the set keeps a single entry.
        for (const std::string& name : {std::string("127.0.0.1"), std::string("localhost"), std::string("[::1]"), shownHost})
            m_allowedHosts.insert(name + suffix);
    }
}

// The handlers capture this object by pointer, so it must stay alive for as long as the server can
// call them.
void AccountServer::install(HttpServer& server)
{
    server.setPreRouting([this](const httplib::Request& req, httplib::Response& res) { return refuseForeignHost(req, res); });
    server.setClientIdentity([this](const httplib::Request& req) { return clientKey(req); });
    installBackendRoutes(server);
    installAuthRoutes(server);
    installPageRoutes(server);

    server.setErrorHandler([](const httplib::Request& req, httplib::Response& res) {
        // An answer that already has a body is left alone. Without this, the specific 404
        // "account_not_found" of a route would be overwritten by the general "not_found" below.
        if (!res.body.empty())
            return;
        switch (res.status) {
        case 404: http::sendError(req, res, 404, "not_found", "There is nothing at this address."); break;
        case 408: http::sendError(req, res, 408, "request_timeout", "The request took too long to arrive."); break;
        case 411: http::sendError(req, res, 411, "length_required", "Request bodies must be sent with a Content-Length."); break;
        case 413: http::sendError(req, res, 413, "payload_too_large", "The request body is too large."); break;
        case 431: http::sendError(req, res, 431, "headers_too_large", "The request's header lines are too many or too long."); break;
        // From the password lane, which turned the request away before it was queued.
        case 429:
            http::sendError(req, res, 429, "too_many_requests",
                            "The server is still working on earlier sign-in and sign-up requests from you. Please try again in "
                                + retryText(res) + ".");
            break;
        case 503:
            http::sendError(req, res, 503, "busy",
                            "The server is too busy to check more passwords now. Please try again in " + retryText(res) + ".");
            break;
        default: http::sendError(req, res, res.status, "bad_request", "The request could not be understood."); break;
        }
    });
    server.setExceptionHandler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
        std::string what = "unknown";
        // Rethrowing is the way to reach the text inside an exception_ptr. The text goes to the
        // log only, while the client gets a fixed message; something not derived from
        // std::exception is logged as "unknown".
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        serverLog("error: " + req.method + " " + req.path + ": " + what);
        http::sendError(req, res, 500, "internal_error", "The server could not complete the request. Please try again.");
    });
    server.setLogger([this](const httplib::Request& req, const httplib::Response& res, const std::string& client) {
        // The path only: query strings carry the tokens of mailed links.
        // Refused before its request line was read, a request has neither.
        const std::string what = req.method.empty() ? std::string("(unread request)") : req.method + " " + req.path;
        m_requestLog.write(client, what + " " + std::to_string(res.status));
    });
}

bool AccountServer::refuseForeignHost(const httplib::Request& req, httplib::Response& res) const
{
    // A request without a Host header yields an empty string, which is not in the list, so it is
    // refused whenever a list exists.
    if (m_allowedHosts.empty() || m_allowedHosts.contains(req.get_header_value("Host")))
        return false;
    http::sendError(req, res, 421, "unknown_host", "This server answers only requests addressed to this machine.");
    return true;
}

void AccountServer::installBackendRoutes(HttpServer& server)
{
    server.post("/api/auth/login", [this](const httplib::Request& req, httplib::Response& res) {
        // On a missing or malformed member the helper has written the error answer itself, so the
        // handler just returns.
        const auto body = http::readStringMembers(req, res, {"email", "password", "recaptcha_token", "platform"});
        if (!body)
            return;
        const std::int64_t time = now();
        // The page token is checked before the password, so a request without a valid one costs no
        // hashing and does not reach the sign-in throttle.
        if (!m_pageTokens.consume(body->at("recaptcha_token"), "login", time))
            return http::sendError(req, res, 403, "verification_failed",
                                   "Security verification failed: the token is unknown, expired or already used.");
        const SignIn result = signIn(body->at("email"), body->at("password"), time);
        if (result.outcome == SignInOutcome::InvisibleCharacters)
            return http::sendError(req, res, 400, "invalid_email", std::string(invisibleCharactersMessage));
        if (result.outcome == SignInOutcome::Throttled)
            return sendThrottled(req, res, result.retryAfter);
        // An unknown address and a wrong password share this answer, so it does not reveal which
        // addresses have accounts.
        if (result.outcome == SignInOutcome::Refused)
            return http::sendError(req, res, 401, "invalid_credentials", "The email address or password is incorrect.");
        http::sendJson(res, 200, {{"status", "success"}});
    }, HttpServer::Cost::PasswordHash);

    server.post("/api/password_reset/request", [this](const httplib::Request& req, httplib::Response& res) {
        const auto body = http::readStringMembers(req, res, {"email"});
        if (!body)
            return;
        const std::int64_t time = now();
        const std::string& email = body->at("email");
        // Both limits count requests whether or not the address has an account, so neither
        // tells the one from the other.
        if (overLimit(m_resetMails, req, res, email.size() <= maxEmailBytes ? addressKey(email) : std::string(),
                      "password reset requests", "Too many password reset requests."))
            return;
        // The look-up and the mail happen after the answer, so that it takes the same time
        // whatever the address.
        if (email.size() <= maxEmailBytes)
            m_background.post([this, key = addressKey(email), time] {
                // The key and the time are copied into the task because the request body is gone
                // when it runs. The link's lifetime therefore counts from the request, not from
                // when the queue gets to it.
                if (const auto account = m_store.findByEmailKey(key))
                    mailLink(*account, AccountStore::LinkPurpose::ResetPassword, time);
            });
        // Sent for an overlong address as well, although no task was queued for it.
        http::sendJson(res, 200, {{"status", "success"}, {"message", "If registered, a reset link has been sent."}});
    }, HttpServer::Cost::Cheap);

    server.post("/api/users/delete", [this](const httplib::Request& req, httplib::Response& res) {
        const auto claims = authenticate(req, res);
        if (!claims)
            return;
        const auto body = http::readStringMembers(req, res, {"userId"});
        if (!body)
            return;
        // The body must name the account the token was issued for; the deletion below uses the
        // token's id, so the body can confirm the target but not choose it.
        if (!crypto::constantTimeEquals(body->at("userId"), claims->userId))
            return http::sendError(req, res, 403, "forbidden", "The identity token does not belong to this account.");
        if (!m_store.deleteAccount(claims->userId))
            return http::sendError(req, res, 404, "account_not_found", "There is no such account.");
        serverLog("account " + claims->userId + " deleted through the backend");
        http::sendJson(res, 200, {{"status", "success"}});
    });
}

AccountServer::SignIn AccountServer::signIn(const std::string& email, const std::string& password, std::int64_t now)
{
    // No account has a longer address; refusing it here also keeps such keys out of the throttle.
    if (email.size() > maxEmailBytes)
        return {};
    // Before the throttle and the look-up: refused whether or not such an address is stored.
    if (hasInvisibleCharacters(email))
        return {SignInOutcome::InvisibleCharacters, std::nullopt, 0};
    // The throttle and the look-up use the same key, so failures are counted against exactly the
    // account that would be found.
    const std::string key = addressKey(email);
    if (const auto wait = m_throttle.begin(key, password, now))
        return {SignInOutcome::Throttled, std::nullopt, *wait};
    const auto account = m_store.findByEmailKey(key);
    const bool matches = m_hasher.verify(account ? account->passwordHash : m_decoyHash, password);
    // Both tests are needed: without an account the comparison ran against the decoy, and its
    // result must not count as a sign-in.
    if (!account || !matches)
        return {};
    m_throttle.succeeded(key);
    // Only here is the plain password of an existing account at hand, so hashes move to a new cost
    // as people sign in. If the new hash cannot be made, the old one stays and the sign-in is
    // accepted all the same.
    if (crypto::needsRehash(account->passwordHash, m_settings.hashCost))
        if (const auto upgraded = m_hasher.hash(password, m_settings.hashCost))
            m_store.upgradePasswordHash(account->userId, account->passwordHash, *upgraded);
    return {SignInOutcome::Accepted, account, 0};
}

std::optional<IdentityTokens::Claims> AccountServer::authenticate(const httplib::Request& req, httplib::Response& res)
{
    const auto token = http::bearerToken(req);
    if (!token) {
        res.set_header("WWW-Authenticate", "Bearer");
        http::sendError(req, res, 401, "missing_token", "This request needs an identity token (Authorization: Bearer).");
        return std::nullopt;
    }
    auto claims = m_identityTokens.verify(*token, now());
    // A token from before the account's last password reset is void; one of an account that
    // is gone stays for the caller to answer (deleting it again succeeds).
    if (claims)
        if (const auto account = m_store.findById(claims->userId); account && account->sessionGeneration != claims->generation)
            claims.reset();
    // Reached both by tokens that failed verification and by those reset just above for an
    // outdated generation; the client cannot tell the two apart.
    if (!claims) {
        res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        http::sendError(req, res, 401, "invalid_token", "The identity token is invalid or has expired. Please sign in again.");
        return std::nullopt;
    }
    return claims;
}

std::optional<Account> AccountServer::authenticatedAccount(const httplib::Request& req, httplib::Response& res)
{
    const auto claims = authenticate(req, res);
    if (!claims)
        return std::nullopt;
    // authenticate lets the token of a deleted account through, so existence is settled here. An
    // empty result means the error answer has been written.
    auto account = m_store.findById(claims->userId);
    if (!account)
        http::sendError(req, res, 404, "account_not_found", "The account no longer exists.");
    return account;
}

QJsonObject AccountServer::newSession(const Account& account, std::int64_t now)
{
    const std::string refreshToken = crypto::randomToken();
    // Only the SHA-256 of the token is stored, so the plain token exists just in the answer and
    // cannot be read back later. It expires 2,592,000 seconds, or 30 days, after now.
    m_store.addRefreshToken(crypto::sha256(refreshToken), account.userId, now, now + refreshLifetimeSeconds);
    return sessionJson(account, refreshToken, now);
}

QJsonObject AccountServer::sessionJson(const Account& account, const std::string& refreshToken, std::int64_t now) const
{
    // The identity token carries the account's current sessionGeneration, the value authenticate
    // later compares with the stored one to void tokens issued before a password reset.
    return {
        {"idToken", QString::fromStdString(m_identityTokens.issue(account.userId, account.email, account.sessionGeneration, now))},
        {"refreshToken", QString::fromStdString(refreshToken)},
        {"expiresIn", qint64(IdentityTokens::lifetimeSeconds)},
        {"user",
         QJsonObject{{"userId", QString::fromStdString(account.userId)},
                     {"email", QString::fromStdString(account.email)},
                     {"emailVerified", account.emailVerified}}},
    };
}

bool AccountServer::mailLink(const Account& account, AccountStore::LinkPurpose purpose, std::int64_t now)
{
    const bool verify = purpose == AccountStore::LinkPurpose::VerifyEmail;
    const std::string token = crypto::randomToken();
    // The row is written before the mail is delivered, so the link works as soon as it arrives.
    // The lifetimes, 86,400 and 3,600 seconds, are repeated in words in the mail texts below and
    // must be changed together with them.
    m_store.addLinkToken(crypto::sha256(token), account.userId, purpose, now,
                         now + (verify ? verifyLinkLifetimeSeconds : resetLinkLifetimeSeconds));
    const std::string link = m_publicBase + (verify ? "/auth/v1/verify-email?token=" : "/auth/v1/reset-password?token=") + token;
    if (verify)
        return m_mailbox.deliver(account.email, "verify-email", "Verify your email address for Vendrake Tessaly",
                                 "Open this link to verify your email address. It is valid for 24 hours.", link);
    return m_mailbox.deliver(account.email, "reset-password", "Reset your Vendrake Tessaly password",
                             "Someone asked to reset the password of your account. If it was you, open this link "
                             "within one hour to choose a new password; otherwise ignore this message.",
                             link);
}

void AccountServer::sendThrottled(const httplib::Request& req, httplib::Response& res, std::int64_t retryAfter) const
{
    // The header has the exact seconds and the text rounded minutes: a wait of 90 gives
    // "Retry-After: 90" and "2 minutes".
    res.set_header("Retry-After", std::to_string(retryAfter));
    http::sendError(req, res, 429, "too_many_attempts",
                    "Too many failed sign-in attempts for this address. Try again in " + minutesText(retryAfter) + ".");
}

bool AccountServer::overLimit(WriteLimit& limit, const httplib::Request& req, httplib::Response& res,
                              const std::string& address, const char* what, const std::string& message)
{
    // Taking from the limit and testing it are one call, so a request that is let through has
    // already been counted. An empty address leaves the client as the only key.
    const auto refusal = limit.take(clientKey(req), address, now(), what);
    if (!refusal)
        return false;
    res.set_header("Retry-After", std::to_string(refusal->retryAfter));
    http::sendError(req, res, 429, "too_many_requests", message + " Try again in " + minutesText(refusal->retryAfter) + ".");
    return true;
}

std::string AccountServer::clientKey(const httplib::Request& req) const
{
    const QHostAddress address(QString::fromStdString(req.remote_addr));
    // Both ends of the connection are passed to find the socket's owner. If none is found, the key
    // falls back to the address, which such loopback clients then share. The "uid" and "address"
    // prefixes keep the two kinds of key from colliding.
    if (address.isLoopback())
        if (const auto uid = LocalSockets::peerOwner(address, quint16(req.remote_port),
                                                     QHostAddress(QString::fromStdString(req.local_addr)),
                                                     quint16(req.local_port)))
            return "uid " + std::to_string(*uid);
    return "address " + req.remote_addr;
}

std::int64_t AccountServer::now()
{
    // Wall-clock seconds since the epoch, because expiry times are stored in the database and must
    // still mean the same after a restart, which a steady clock does not promise.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool AccountServer::isValidEmail(const std::string& email)
{
    // The shortest address that can pass is one character on each side of the sign, as in "a@b".
    if (email.size() < 3 || email.size() > maxEmailBytes)
        return false;
    const auto at = email.rfind('@');
    // The position of the last "@" equals the length of the part before it, so this limits that
    // part to 1 to 64 bytes and demands at least one byte after it. That keeps front() and back()
    // below off an empty string.
    if (at == std::string::npos || at == 0 || at > 64 || at + 1 >= email.size())
        return false;
    const std::string domain = email.substr(at + 1);
    if (domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string::npos)
        return false;
    // The bytes must be unsigned: where char is signed, the first byte of "é", 0xC3, would be -61
    // and count as below a space, so every non-ASCII address would be refused.
    for (unsigned char c : email)
        if (c <= ' ' || c == 0x7f)
            return false;
    return true;
}

std::optional<std::string> AccountServer::passwordProblem(const std::string& password)
{
    // Decoding first makes the minimum count UTF-16 units rather than bytes: seven "é" are 14
    // bytes but only 7 units, and are refused. A character outside the basic plane counts as two.
    if (QString::fromStdString(password).size() < qsizetype(minPasswordLength))
        return "The password must be at least " + std::to_string(minPasswordLength) + " characters long.";
    // The maximum is on the raw bytes: 400 characters of three bytes each make 1,200 and are
    // refused, while exactly 1,024 bytes pass.
    if (password.size() > maxPasswordBytes)
        return "The password must be at most " + std::to_string(maxPasswordBytes) + " bytes long.";
    return std::nullopt;
}
