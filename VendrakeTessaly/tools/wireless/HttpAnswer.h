#pragma once

#include <QString>

class QNetworkReply;

// What a finished request came to, for the measurements that time requests.
namespace HttpAnswer {

// The final answer's status after redirects, or 0 when no whole HTTP answer came (no
// connection, refused certificate, a time-out also after the head).
int status(const QNetworkReply& reply);

// Why a request did not give the answer wanted, in words for people: the status with its
// reason ("HTTP 404 Not Found"), else the transport's own description.
QString failure(const QNetworkReply& reply);

} // namespace HttpAnswer
