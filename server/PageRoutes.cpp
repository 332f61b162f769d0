// What a browser or the app's hidden page opens: the two pages of mailed links, the token
// page's script with its token endpoint, and the threat-keyword list.
#include "AccountServer.h"

#include "HttpHelpers.h"
#include "ServerLog.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// Reads a file built into the program through Qt's resource system. One that cannot be opened
// gives an empty string, so its route then answers with an empty body.
std::string resource(const char* name)
{
    QFile file(QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

const std::string invalidLink = "<p class=\"error\">This link is invalid, has expired or was already used.</p>"
                                "<p>Ask for a new one from the Vendrake Tessaly app.</p>";

// Builds the form for both the first visit and each retry; an empty problem leaves out the error
// paragraph. The token travels in a hidden field so that the POST can present it again, and is
// escaped because it comes from the request and lands inside an attribute. Typed passwords are not
// put back.
std::string resetForm(const std::string& token, const std::string& problem)
{
    std::string html;
    if (!problem.empty())
        html += "<p class=\"error\">" + http::htmlEscape(problem) + "</p>";
    html += "<form method=\"post\" action=\"/auth/v1/reset-password\">"
            "<input type=\"hidden\" name=\"token\" value=\"" + http::htmlEscape(token) + "\">"
            "<label>New password<input type=\"password\" name=\"password\" autocomplete=\"new-password\" required></label>"
            "<label>Repeat the new password<input type=\"password\" name=\"confirm\" autocomplete=\"new-password\" required></label>"
            "<button type=\"submit\">SET NEW PASSWORD</button></form>";
    return html;
}

} // namespace

// The handlers that capture this use the store, hasher, settings and page tokens on each request,
// so this object must outlive the server's use of them.
void AccountServer::installPageRoutes(HttpServer& server)
{
    server.get("/auth/v1/verify-email", [this](const httplib::Request& req, httplib::Response& res) {
        // The store is handed the token's SHA-256, not the token; the reset routes below do the
        // same, so all must hash alike to find a link.
        const auto email = m_store.verifyEmail(crypto::sha256(req.get_param_value("token")), now());
        if (!email)
            return http::sendPage(res, 400, "Email not verified", invalidLink);
        http::sendPage(res, 200, "Email verified",
                       "<p>The address " + http::htmlEscape(*email)
                           + " is verified. You can now sign in to Vendrake Tessaly.</p>");
    });

    server.get("/auth/v1/reset-password", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string token = req.get_param_value("token");
        // Opening the page must leave the link usable, since the POST looks up the same token
        // again.
        if (!m_store.linkTokenOwner(crypto::sha256(token), AccountStore::LinkPurpose::ResetPassword, now()))
            return http::sendPage(res, 400, "Reset password", invalidLink);
        http::sendPage(res, 200, "Reset password", resetForm(token, {}));
    });

    server.post("/auth/v1/reset-password", [this](const httplib::Request& req, httplib::Response& res) {
        httplib::Params form;
        httplib::detail::parse_query_text(req.body, form);
        // A missing field reads as empty, so a form without "confirm" fails the comparison below
        // unless the password is empty as well.
        const auto field = [&form](const char* name) {
            const auto found = form.find(name);
            return found == form.end() ? std::string() : found->second;
        };
        const std::string token = field("token");
        const std::string password = field("password");
        const std::string tokenHash = crypto::sha256(token);
        // The cheap checks come first: a dead link, differing passwords or an unacceptable
        // password end the request before it occupies a hashing helper.
        if (!m_store.linkTokenOwner(tokenHash, AccountStore::LinkPurpose::ResetPassword, now()))
            return http::sendPage(res, 400, "Reset password", invalidLink);
        if (password != field("confirm"))
            return http::sendPage(res, 400, "Reset password", resetForm(token, "The two passwords differ."));
        if (const auto problem = passwordProblem(password))
            return http::sendPage(res, 400, "Reset password", resetForm(token, *problem));
        // Blocks until a helper is idle and has answered, which is why this route is registered
        // with the PasswordHash cost.
        const auto hash = m_hasher.hash(password, m_settings.hashCost);
        // The link has not been spent at this point, so the form goes back with the same token and
        // can simply be sent again.
        if (!hash)
            return http::sendPage(res, 503, "Reset password", resetForm(token, "The server is busy. Please try again."));
        // The link can expire or be used by another submission while the hash is being made, so
        // the store's answer here decides, not the earlier lookup.
        const auto userId = m_store.resetPassword(tokenHash, *hash, now());
        if (!userId)
            return http::sendPage(res, 400, "Reset password", invalidLink);
        serverLog("password of account " + *userId + " reset; its sessions were ended");
        http::sendPage(res, 200, "Password changed",
                       "<p>Your password has been changed. Sign in to Vendrake Tessaly with the new one.</p>");
    }, HttpServer::Cost::PasswordHash);

    // Loaded once, on the first call of this function; being static, it stays valid for the
    // handler, which needs no capture to use it.
    static const std::string tokenScript = resource(":/server/recaptcha-api.js");
    server.get("/recaptcha/api.js", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(tokenScript, "text/javascript; charset=utf-8");
    }, HttpServer::Cost::Cheap);

    server.post("/recaptcha/token", [this](const httplib::Request& req, httplib::Response& res) {
        const auto body = http::readStringMembers(req, res, {"siteKey", "action"});
        if (!body)
            return;
        // Checked before the action and before a token is issued, so a page with another key adds
        // nothing to the pending tokens.
        if (body->at("siteKey") != m_settings.siteKey)
            return http::sendError(req, res, 403, "invalid_site_key", "The site key is not known to this server.");
        static const QRegularExpression actionPattern(QStringLiteral("^[A-Za-z0-9_/]{1,100}$"));
        if (!actionPattern.match(QString::fromStdString(body->at("action"))).hasMatch())
            return http::sendError(req, res, 400, "invalid_action",
                                   "The action must be 1 to 100 letters, digits, underscores or slashes.");
        // The token is issued for this action and this client's key. Nothing back means too many
        // are pending, answered with 503 so that the page can try later.
        const auto token = m_pageTokens.issue(body->at("action"), clientKey(req), now());
        if (!token)
            return http::sendError(req, res, 503, "busy", "Too many security checks are pending. Please try again shortly.");
        http::sendJson(res, 200, {{"token", QString::fromStdString(*token)}});
    }, HttpServer::Cost::Cheap);

    static const std::string keywords = resource(":/server/threat-keywords.txt");
    server.get("/threat-keywords.txt", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(keywords, "text/plain; charset=utf-8");
    }, HttpServer::Cost::Cheap);
}
