#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

// A hidden web page whose script hands its result back through the message handler
// "recaptchaHandler": window.webkit.messageHandlers.recaptchaHandler.postMessage(body).
// A page is loaded once and never shown; destroying it stops the page and ends the process the
// browser engine runs it in, so an idle app carries neither.
class TokenPage : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Loads the page text under baseURL as its base address (none when baseURL is not valid).
    virtual void load(const QString& html, const QUrl& baseURL) = 0;
    // Why this page can never load, in words for the user; nothing for a page that can. A
    // refused page loads nothing and posts nothing, so whoever loads it must ask first.
    virtual std::optional<QString> refusal() const { return std::nullopt; }

    // A page of the desktop's browser engine, run by the program at helperPath in a process of
    // its own, or a refused one where that program is missing or the engine cannot start here.
    static std::unique_ptr<TokenPage> create(const QString& helperPath = installedHelperPath());
    // The token page's program: beside the app in the build, in libexec/vendrake once installed.
    static QString installedHelperPath();

signals:
    // Each message the page posts, in order: a text, or whatever other value the script gave. A
    // page whose engine failed posts one text starting "ERROR:" that says so.
    void messagePosted(const QVariant& body);
};
