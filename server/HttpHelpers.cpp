/*
 * Checks incoming requests and writes JSON or HTML answers on behalf of the route handlers.
 * readStringMembers() goes from content type to parsing to the single members and answers the
 * first failure itself through sendError(), so a caller that gets nothing back has nothing left to
 * send. The functions share no state and work on the request and response they are given.
 */
#include "HttpHelpers.h"

#include <QJsonDocument>

#include <cctype>

namespace http {

namespace {

bool isJsonContentType(const std::string& value)
{
    // Parameters are cut off at the semicolon, then blanks and case are dropped:
    // "Application/JSON; charset=utf-8" becomes "application/json". Without a semicolon find gives
    // npos and the whole value is taken; a missing header ends up empty and is turned down.
    const std::string type = value.substr(0, value.find(';'));
    std::string lower;
    for (char c : type)
        if (c != ' ' && c != '\t')
            lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower == "application/json";
}

} // namespace

void sendJson(httplib::Response& res, int status, const QJsonObject& body)
{
    res.status = status;
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

void sendError(const httplib::Request& req, httplib::Response& res, int status, const std::string& code,
               const std::string& message)
{
    const QString text = QString::fromStdString(message);
    // The decoded path picks the shape, so a request refused before its path was known gets the
    // second one. The code is left out under /api/.
    if (req.path.starts_with("/api/"))
        sendJson(res, status, {{"status", "error"}, {"message", text}});
    else
        sendJson(res, status, {{"error", QString::fromStdString(code)}, {"message", text}});
}

std::optional<std::map<std::string, std::string>> readStringMembers(const httplib::Request& req, httplib::Response& res,
                                                                    std::initializer_list<std::string_view> names)
{
    // A page elsewhere can post plain text here without asking; it cannot post JSON.
    if (!isJsonContentType(req.get_header_value("Content-Type"))) {
        sendError(req, res, 415, "unsupported_media_type", "Requests must be sent as application/json.");
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
    if (error.error != QJsonParseError::NoError) {
        sendError(req, res, 400, "invalid_json", "The request body is not valid JSON.");
        return std::nullopt;
    }
    // An array at the top is valid JSON as well, so the shape needs a check of its own.
    if (!document.isObject()) {
        sendError(req, res, 400, "invalid_request", "The request body must be a JSON object.");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    std::map<std::string, std::string> members;
    for (std::string_view name : names) {
        const QJsonValue value = object.value(QLatin1String(name.data(), qsizetype(name.size())));
        // An absent name gives Undefined, while an explicit null is a value that is not a string
        // and gets the next message.
        if (value.isUndefined()) {
            sendError(req, res, 400, "invalid_request", "The member \"" + std::string(name) + "\" is missing.");
            return std::nullopt;
        }
        if (!value.isString()) {
            sendError(req, res, 400, "invalid_request", "The member \"" + std::string(name) + "\" must be a string.");
            return std::nullopt;
        }
        // A lone surrogate ("\ud800") would become "?" on the way to UTF-8: two different
        // requests would mean the same.
        if (!value.toString().isValidUtf16()) {
            sendError(req, res, 400, "invalid_request", "The member \"" + std::string(name) + "\" is not valid text.");
            return std::nullopt;
        }
        // Members of the body that were not asked for are passed over without an error.
        members.emplace(name, value.toString().toStdString());
    }
    return members;
}

std::optional<std::string> bearerToken(const httplib::Request& req)
{
    const std::string value = req.get_header_value("Authorization");
    constexpr std::string_view scheme = "bearer ";
    // A value no longer than the scheme has no room for a token. This also covers a missing
    // header, which reads as empty, and keeps the loop below inside the value.
    if (value.size() <= scheme.size())
        return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(value[i])) != scheme[i])
            return std::nullopt;
    // Further blanks on both sides go, those inside stay: "Bearer   abc " gives "abc".
    std::string token = value.substr(scheme.size());
    while (!token.empty() && (token.front() == ' '))
        token.erase(token.begin());
    while (!token.empty() && (token.back() == ' '))
        token.pop_back();
    if (token.empty())
        return std::nullopt;
    return token;
}

std::string htmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the ampersands written here are not escaped again. With both
    // kinds of quote covered, the result can stand in a quoted attribute as well as in text.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string urlHost(const std::string& host)
{
    // A colon occurs in neither a host name nor an IPv4 address, so it marks IPv6: ::1 becomes
    // [::1]. The host has to come without brackets, or it would get a second pair.
    if (host.find(':') == std::string::npos)
        return host;
    std::string bracketed;
    bracketed.reserve(host.size() + 2);
    bracketed.append(1, '[').append(host).append(1, ']');
    return bracketed;
}

// The title is escaped here, but bodyHtml goes in as markup: callers pass the texts they put into
// it through htmlEscape() themselves.
void sendPage(httplib::Response& res, int status, const std::string& title, const std::string& bodyHtml)
{
    res.status = status;
    // With default-src at none, scripts and images do not load; the inline style below needs its
    // own exception, and forms may be sent to this origin only.
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'");
    // Repeats frame-ancestors for browsers that do not know that directive.
    res.set_header("X-Frame-Options", "DENY");
    // The links carry their token in the address; it must not travel on as a referrer.
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_content("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                    "<title>" + htmlEscape(title) + " · Vendrake Tessaly</title>"
                    "<style>body{font-family:sans-serif;background:#0b1220;color:#e6edf3;max-width:32rem;margin:4rem auto;padding:0 1rem}"
                    "h1{font-family:monospace;color:#3fa9f5}label{display:block;margin-top:1rem}"
                    "input{width:100%;padding:.5rem;margin-top:.25rem;box-sizing:border-box}"
                    "button{margin-top:1.5rem;padding:.6rem 1.2rem;background:#2ecc71;border:0;border-radius:8px;font-weight:bold}"
                    ".error{color:#ff5c5c}</style></head><body><h1>" + htmlEscape(title) + "</h1>" + bodyHtml + "</body></html>\n",
                    "text/html; charset=utf-8");
}

} // namespace http
