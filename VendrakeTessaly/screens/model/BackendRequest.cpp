/*
 * Posts one JSON object to the backend in two asynchronous stages: a check of who runs the
 * listening server, then the HTTP request itself. An unusable address is told by the return value;
 * a refusal by the check, a lost connection or an HTTP answer comes through done as a
 * BackendReply. The request's data is captured by value and done is moved from stage to stage, so
 * nothing refers to the caller's variables once the call has returned.
 */
#include "screens/model/BackendRequest.h"

#include "platform/LocalSockets.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>

namespace {

QString foreignServer()
{
    return QStringLiteral("The server on this computer belongs to another user, so nothing was sent to it.");
}

} // namespace

bool postToBackend(QNetworkAccessManager& network, const QUrl& base, const QString& path, const QJsonObject& body, QObject* context,
                   std::function<void(const BackendReply&)> done, const QString& bearerToken)
{
    const QUrl address(base.toString(QUrl::FullyEncoded) + path, QUrl::StrictMode);
    if (base.isEmpty() || !address.isValid() || address.host().isEmpty())
        return false;
    // Logins carry the password: nothing goes to a listener of another user, by whichever
    // address or name of this machine the backend's address reaches it.
    QPointer<QNetworkAccessManager> sender(&network);
    // The lambda is mutable because it moves done on into the reply's handler; the captures of a
    // const lambda could only be copied.
    LocalSockets::checkServer(address, context, [sender, address, body, context, bearerToken, done = std::move(done)](
                                                    const LocalSockets::ServerCheck& check) mutable {
        // Shared by each path that ends before the post: status stays 0 and body empty, and only
        // the description differs.
        BackendReply unsent;
        unsent.transportFailed = true;
        switch (check.verdict) {
        case LocalSockets::ServerCheck::Verdict::anotherUsersServer:
            unsent.transportError = foreignServer();
            return done(unsent);
        case LocalSockets::ServerCheck::Verdict::unresolved:
            unsent.transportError = check.failure;
            return done(unsent);
        case LocalSockets::ServerCheck::Verdict::mayConnect:
            break;
        }
        // As a request would end had the network access manager gone while it ran.
        if (!sender) {
            unsent.transportError = QStringLiteral("Operation canceled");
            return done(unsent);
        }
        QNetworkRequest request(address);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (!bearerToken.isEmpty())
            request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + bearerToken.toUtf8());
        // In milliseconds. Running out aborts the reply, which then still emits finished, so done
        // hears of it like of another failure.
        request.setTransferTimeout(60000);
        QNetworkReply* reply = sender->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        QObject::connect(reply, &QNetworkReply::finished, context, [reply, done = std::move(done)] {
            // Deferred, because the reply is still emitting the signal that runs this handler, and
            // is read below.
            reply->deleteLater();
            BackendReply result;
            // The status code decides, not the reply's error: Qt reports an error for a 401 too,
            // yet the server did answer, and the caller gets that status and its body.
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
    });
    return true;
}
