#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

// A hidden web page whose script hands its result back through the message handler
// "recaptchaHandler": window.webkit.messageHandlers.recaptchaHandler.postMessage(body).
// A page is loaded once and never shown; destroying it stops the page and releases what the
// browser engine holds for it, so an idle app carries no page.
class TokenPage : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Loads the page text under baseURL as its base address (none when baseURL is not valid).
    virtual void load(const QString& html, const QUrl& baseURL) = 0;

    // A page of the desktop's browser engine.
    static std::unique_ptr<TokenPage> create();
    // What the browser engine needs of the process; call before the application object exists.
    static void prepareProcess();

signals:
    // Each message the page posts, in order: a text, or whatever other value the script gave.
    void messagePosted(const QVariant& body);
};
