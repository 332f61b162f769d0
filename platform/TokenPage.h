#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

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
    // Why this page can never load, in words for the user; nothing for a page that can. A
    // refused page loads nothing and posts nothing, so whoever loads it must ask first.
    virtual std::optional<QString> refusal() const { return std::nullopt; }

    // A page of the desktop's browser engine, or a refused one where the engine cannot start
    // here: its sandbox ends the whole process, not just the page, when it refuses to run.
    static std::unique_ptr<TokenPage> create();
    // What the browser engine needs of the process; call before the application object exists.
    static void prepareProcess();

signals:
    // Each message the page posts, in order: a text, or whatever other value the script gave.
    void messagePosted(const QVariant& body);
};
