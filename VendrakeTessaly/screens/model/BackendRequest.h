#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QObject;

// The maker's backend answered, or did not.
struct BackendReply {
    bool transportFailed = false; // no HTTP answer at all
    QString transportError;       // then: the failure's description
    int status = 0;
    QByteArray body;
};

// Sends a request in the form every request to the maker's backend takes: a POST to the
// backend's address (the configuration's flaskAPIURL) followed by path, one compact JSON object as body, "Content-Type:
// application/json" as the only header of ours, a 60-second time-out. A request that acts on
// the account also proves who sends it: a bearerToken (the user's identity token) adds
// "Authorization: Bearer <token>". done runs on the context's thread, unless context is gone
// by then. False, with nothing sent, when no valid address results. Nothing is sent either when
// the address leads to a server on this machine that another user runs, or its name does not
// resolve: done then gets a transport failure that says so.
bool postToBackend(QNetworkAccessManager& network, const QUrl& base, const QString& path, const QJsonObject& body, QObject* context,
                   std::function<void(const BackendReply&)> done, const QString& bearerToken = QString());
