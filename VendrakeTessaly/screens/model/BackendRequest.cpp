#include "screens/model/BackendRequest.h"

#include "platform/LocalSockets.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>

bool postToBackend(QNetworkAccessManager& network, const QUrl& base, const QString& path, const QJsonObject& body, QObject* context,
                   std::function<void(const BackendReply&)> done, const QString& bearerToken)
{
    const QUrl address(base.toString(QUrl::FullyEncoded) + path, QUrl::StrictMode);
    if (base.isEmpty() || !address.isValid() || address.host().isEmpty())
        return false;
    // Logins carry the password: nothing goes to a listener on this machine of another user.
    if (!LocalSockets::mayReceiveCredentials(address))
        return false;
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!bearerToken.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + bearerToken.toUtf8());
    request.setTransferTimeout(60000);
    QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, done = std::move(done)] {
        reply->deleteLater();
        BackendReply result;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            result.transportFailed = true;
            result.transportError = reply->errorString();
        } else {
            result.status = status.toInt();
            result.body = reply->readAll();
        }
        done(result);
    });
    return true;
}
