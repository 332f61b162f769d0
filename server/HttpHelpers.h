#pragma once

#include <QJsonObject>

#include <httplib.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Request reading and answer writing shared by every route.
namespace http {

constexpr std::size_t maxBodyBytes = 16 * 1024;

void sendJson(httplib::Response& res, int status, const QJsonObject& body);

// An error in the shape of the API the path belongs to: {"status": "error", "message": ...}
// under /api/, {"error": code, "message": ...} everywhere else. Messages are whole sentences
// that a client can show as they are.
void sendError(const httplib::Request& req, httplib::Response& res, int status, const std::string& code,
               const std::string& message);

// The named members of a JSON object body, each required to be a string. Anything else is
// answered (415 or 400) here and gives nothing, before the caller has changed anything.
std::optional<std::map<std::string, std::string>> readStringMembers(const httplib::Request& req, httplib::Response& res,
                                                                    std::initializer_list<std::string_view> names);

// The credential of an "Authorization: Bearer ..." header.
std::optional<std::string> bearerToken(const httplib::Request& req);

std::string htmlEscape(std::string_view text);

// The host as it stands in a URL: IPv6 addresses in brackets.
std::string urlHost(const std::string& host);

// A small self-contained page for the links opened from mail (no scripts, no outside content).
void sendPage(httplib::Response& res, int status, const std::string& title, const std::string& bodyHtml);

} // namespace http
