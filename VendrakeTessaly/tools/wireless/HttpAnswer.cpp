#include "tools/wireless/HttpAnswer.h"

#include <QNetworkReply>

namespace HttpAnswer {

namespace {

// Qt files HTTP statuses of 4xx and 5xx under these two ranges; everything else that went wrong
// went wrong in the transport, possibly after a head had come.
bool transportFailed(const QNetworkReply& reply)
{
    const int error = reply.error();
    const bool contentError = error >= QNetworkReply::ContentAccessDenied && error < QNetworkReply::ProtocolUnknownError;
    const bool serverError = error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError;
    return error != QNetworkReply::NoError && !contentError && !serverError;
}

} // namespace

int status(const QNetworkReply& reply)
{
    return transportFailed(reply) ? 0 : reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString failure(const QNetworkReply& reply)
{
    const int code = status(reply);
    if (code == 0)
        return reply.errorString();
    const QString reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    return reason.isEmpty() ? QStringLiteral("HTTP %1").arg(code) : QStringLiteral("HTTP %1 %2").arg(code).arg(reason);
}

} // namespace HttpAnswer
