#pragma once

#include "AccountStore.h"
#include "Crypto.h"
#include "DataFolder.h"
#include "HttpServer.h"
#include "IdentityTokens.h"
#include "Mailbox.h"
#include "PasswordHasher.h"
#include "RateLimiter.h"
#include "RequestLog.h"
#include "SignInThrottle.h"
#include "TokenPageTokens.h"
#include "WorkQueue.h"

#include <QJsonObject>

#include <httplib.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

struct ServerSettings {
    std::string siteKey;
    crypto::PasswordHashCost hashCost = crypto::PasswordHashCost::interactive();
};

// The maker's backend ("/api/...") and the sign-in service ("/auth/v1/..."), the token page's
// script and the keyword list, on one httplib server. Handlers run on the server's reading and
// worker threads; everything they share is safe to use from several at once.
class AccountServer {
public:
    // Throws Database::Error when the account database cannot be opened.
    AccountServer(const DataFolder& folder, const std::string& signingSecret, ServerSettings settings,
                  PasswordHasher& hasher);

    // Called once the listening address is known (the port may have been chosen by the system):
    // links in mail point there, and on loopback only requests naming it are served.
    void setAddress(const std::string& host, int port);
    void install(HttpServer& server);

private:
    static constexpr std::int64_t refreshLifetimeSeconds = 30 * 24 * 3600;
    static constexpr std::int64_t verifyLinkLifetimeSeconds = 24 * 3600;
    static constexpr std::int64_t resetLinkLifetimeSeconds = 3600;

    enum class SignInOutcome { Accepted, Refused, Throttled, InvisibleCharacters };
    struct SignIn {
        SignInOutcome outcome = SignInOutcome::Refused;
        std::optional<Account> account;
        std::int64_t retryAfter = 0;
    };

    void installBackendRoutes(HttpServer& server);
    void installAuthRoutes(HttpServer& server);
    void installPageRoutes(HttpServer& server);
    // Addresses stored before such addresses were refused stay; the log names them at start-up.
    void reportInvisibleAddresses();
    // True when the request was turned away (and answered).
    bool refuseForeignHost(const httplib::Request& req, httplib::Response& res) const;

    // Password check shared by the backend's login and the sign-in service, throttled per address.
    SignIn signIn(const std::string& email, const std::string& password, std::int64_t now);
    // The identity token's account, or an error answer already written and nothing returned.
    std::optional<IdentityTokens::Claims> authenticate(const httplib::Request& req, httplib::Response& res);
    // The same, for requests about the caller's own account, which must still exist.
    std::optional<Account> authenticatedAccount(const httplib::Request& req, httplib::Response& res);
    QJsonObject newSession(const Account& account, std::int64_t now);
    QJsonObject sessionJson(const Account& account, const std::string& refreshToken, std::int64_t now) const;
    bool mailLink(const Account& account, AccountStore::LinkPurpose purpose, std::int64_t now);
    void sendThrottled(const httplib::Request& req, httplib::Response& res, std::int64_t retryAfter) const;
    // True when the request was refused (answered 429 with Retry-After, the message followed by
    // when to try again) for being over one of the limits below.
    bool overLimit(WriteLimit& limit, const httplib::Request& req, httplib::Response& res, const std::string& address,
                   const char* what, const std::string& message);
    // Who sent the request: on loopback the user owning the client's socket (every local
    // client has the same address), elsewhere its address.
    std::string clientKey(const httplib::Request& req) const;

    static std::int64_t now();
    static bool isValidEmail(const std::string& email);
    // Nothing when the password is acceptable, otherwise why not.
    static std::optional<std::string> passwordProblem(const std::string& password);

    PasswordHasher& m_hasher;
    AccountStore m_store;
    IdentityTokens m_identityTokens;
    Mailbox m_mailbox;
    SignInThrottle m_throttle;
    TokenPageTokens m_pageTokens;
    ServerSettings m_settings;
    // Checked against when the address is unknown, so a miss costs as long as a wrong password.
    std::string m_decoyHash;
    std::string m_publicBase;
    std::set<std::string> m_allowedHosts;
    RequestLog m_requestLog;
    // What a client (and an address) may make the server write in an hour, so that another user
    // of this machine cannot fill its owner's disk: mail with its link row and log line, accounts,
    // sessions. Far beyond what the app asks for; rows that are replaced rather than added
    // (sessions, spent refresh tokens) are also bounded per account by the store.
    WriteLimit m_resetMails{20, 3, 3600};
    WriteLimit m_verificationMails{60, 10, 3600};
    WriteLimit m_signUps{300, 10, 3600};
    // Sign-ins and refreshes, each of which writes a session's token: counted per client only (no
    // address is passed), since failed sign-ins have their own throttle per address and the store
    // bounds the sessions of an account.
    WriteLimit m_sessions{2000, 0, 3600};
    // Last, so that it finishes its work while the store and the mailbox are still there.
    WorkQueue m_background;
};
