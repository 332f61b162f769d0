// The sign-in service under /auth/v1, spoken by the app's AuthClient (see README.md).
#include "AccountServer.h"

#include "Addresses.h"
#include "HttpHelpers.h"
#include "ServerLog.h"

// Each handler first reads its body or authenticates; when that yields nothing, it returns at once
// and leaves the response as the helper set it. The lambdas capture this, so the AccountServer
// must outlive their use by the server. The two routes that work on passwords are registered with
// Cost::PasswordHash.
void AccountServer::installAuthRoutes(HttpServer& server)
{
    server.post("/auth/v1/accounts", [this](const httplib::Request& req, httplib::Response& res) {
        const auto body = http::readStringMembers(req, res, {"email", "password"});
        if (!body)
            return;
        // Tests the address as it was typed, before normalisation can alter it.
        if (hasInvisibleCharacters(body->at("email")))
            return http::sendError(req, res, 400, "invalid_email", std::string(invisibleCharactersMessage));
        const std::string email = normalizedAddress(body->at("email"));
        const std::string& password = body->at("password");
        if (!isValidEmail(email))
            return http::sendError(req, res, 400, "invalid_email", "The email address is badly formatted.");
        if (const auto problem = passwordProblem(password))
            return http::sendError(req, res, 400, "weak_password", *problem);
        // Counted before the hash, also when the address turns out to be taken: a refused sign-up
        // costs no password work.
        if (overLimit(m_signUps, req, res, addressKey(email), "sign-ups", "Too many accounts were asked for."))
            return;
        // Hashed before the store is called, so the slow work does not lengthen the database
        // transaction.
        const auto hash = m_hasher.hash(password, m_settings.hashCost);
        if (!hash)
            return http::sendError(req, res, 503, "busy", "The server is too busy to create an account now. Please try again.");
        const std::int64_t time = now();
        // The store receives only the digest; the token itself goes into the answer below.
        const std::string refreshToken = crypto::randomToken();
        // Stays empty both when createAccount finds the address taken and when the constraint
        // error is swallowed, so both cases end in the same 409.
        std::optional<Account> account;
        try {
            account = m_store.createAccount(email, addressKey(email), *hash, crypto::sha256(refreshToken), time,
                                            time + refreshLifetimeSeconds);
        } catch (const Database::Error& error) {
            // Two sign-ups for one address at once: the second meets the unique index.
            if (!Database::isConstraintError(error))
                throw;
        }
        if (!account)
            return http::sendError(req, res, 409, "email_exists", "The email address is already in use by another account.");
        serverLog("account " + account->userId + " created");
        http::sendJson(res, 201, sessionJson(*account, refreshToken, time));
    }, HttpServer::Cost::PasswordHash);

    server.post("/auth/v1/sessions", [this](const httplib::Request& req, httplib::Response& res) {
        const auto body = http::readStringMembers(req, res, {"email", "password"});
        if (!body)
            return;
        // Uses the same m_sessions limit as the refresh route, also without an address, so
        // sign-ins and renewals count together.
        if (overLimit(m_sessions, req, res, {}, "sign-ins and session renewals", "Too many sign-ins."))
            return;
        const std::int64_t time = now();
        // The address is passed on as typed. Every outcome not answered below goes on to
        // dereference result.account, so a new outcome without an account needs its own branch.
        const SignIn result = signIn(body->at("email"), body->at("password"), time);
        if (result.outcome == SignInOutcome::InvisibleCharacters)
            return http::sendError(req, res, 400, "invalid_email", std::string(invisibleCharactersMessage));
        if (result.outcome == SignInOutcome::Throttled)
            return sendThrottled(req, res, result.retryAfter);
        // One answer for every refusal, so it does not tell whether the address or the password
        // was wrong.
        if (result.outcome == SignInOutcome::Refused)
            return http::sendError(req, res, 401, "invalid_credentials", "The email address or password is incorrect.");
        http::sendJson(res, 200, newSession(*result.account, time));
    }, HttpServer::Cost::PasswordHash);

    server.post("/auth/v1/sessions/refresh", [this](const httplib::Request& req, httplib::Response& res) {
        const auto body = http::readStringMembers(req, res, {"refreshToken"});
        if (!body)
            return;
        if (overLimit(m_sessions, req, res, {}, "sign-ins and session renewals", "Too many session renewals."))
            return;
        const std::int64_t time = now();
        // Made before the old token is checked, because the rotation stores its digest in the same
        // transaction. If the old one is refused, the new token is neither stored nor sent.
        const std::string newToken = crypto::randomToken();
        const auto rotation = m_store.rotateRefreshToken(crypto::sha256(body->at("refreshToken")), crypto::sha256(newToken),
                                                         time, time + refreshLifetimeSeconds);
        // A reused token comes back without a userId, so the request still ends in the 401 below,
        // worded as for an unknown or expired token.
        if (rotation.reused)
            serverLog("a spent refresh token was presented again; its session was ended");
        // Read after the rotation, which gives only the owner's id. An account deleted in the
        // meantime also leads to the 401.
        const auto account = rotation.userId ? m_store.findById(*rotation.userId) : std::nullopt;
        if (!account)
            return http::sendError(req, res, 401, "invalid_refresh_token",
                                   "The session has expired or was ended. Please sign in again.");
        http::sendJson(res, 200, sessionJson(*account, newToken, time));
    });

    server.post("/auth/v1/sessions/revoke", [this](const httplib::Request& req, httplib::Response& res) {
        const auto body = http::readStringMembers(req, res, {"refreshToken"});
        if (!body)
            return;
        // Holding the token is all that is asked for here. An unknown one deletes nothing and
        // still gets 204, so signing out can be repeated.
        m_store.revokeRefreshToken(crypto::sha256(body->at("refreshToken")));
        res.status = 204;
    });

    server.get("/auth/v1/account", [this](const httplib::Request& req, httplib::Response& res) {
        const auto account = authenticatedAccount(req, res);
        if (!account)
            return;
        http::sendJson(res, 200,
                       {{"userId", QString::fromStdString(account->userId)},
                        {"email", QString::fromStdString(account->email)},
                        {"emailVerified", account->emailVerified}});
    });

    server.post("/auth/v1/account/verification-email", [this](const httplib::Request& req, httplib::Response& res) {
        const auto account = authenticatedAccount(req, res);
        if (!account)
            return;
        // Counted under the address key, so different spellings of one address share a count.
        if (overLimit(m_verificationMails, req, res, addressKey(account->email), "verification emails",
                      "Too many verification emails were asked for."))
            return;
        // The result decides the answer, so the sending is not left to run after the response.
        if (!mailLink(*account, AccountStore::LinkPurpose::VerifyEmail, now()))
            return http::sendError(req, res, 500, "mail_failed", "The verification email could not be sent. Please try again.");
        res.status = 204;
    });

    server.remove("/auth/v1/account", [this](const httplib::Request& req, httplib::Response& res) {
        // The claims are enough here; authenticatedAccount would ask for an account, which may
        // already be gone.
        const auto claims = authenticate(req, res);
        if (!claims)
            return;
        // An account the backend has already deleted counts as deleted: the app deletes it
        // there first and here right after.
        if (m_store.deleteAccount(claims->userId))
            serverLog("account " + claims->userId + " deleted");
        res.status = 204;
    });
}
