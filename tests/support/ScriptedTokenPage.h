#pragma once

#include "platform/TokenPage.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

// A token page that answers as the test says, standing in for the browser engine where the
// page itself is not under test. "token" asks the account server under the page's base address
// for a real token (as the server's token script does), so the backend accepts it.
struct TokenPageScript {
    // refuse: a page the browser engine will not start (see TokenPage::refusal).
    enum class Answer { token, error, never, body, refuse };
    Answer answer = Answer::token;
    int delayMs = 0;
    QVariant body;           // for Answer::body: posted as it is
    QString errorText = QStringLiteral("ERROR:Error: token request failed with status 403");
    QString refusalText = QStringLiteral("The browser engine cannot start here.");

    // What the pages saw and how many are alive.
    int loads = 0;
    int alive = 0;
    QString lastHtml;
    QUrl lastBaseURL;
};

class ScriptedTokenPage final : public TokenPage {
    Q_OBJECT

public:
    explicit ScriptedTokenPage(std::shared_ptr<TokenPageScript> script);
    ~ScriptedTokenPage() override;
    void load(const QString& html, const QUrl& baseURL) override;
    std::optional<QString> refusal() const override;

private:
    void answer(const QUrl& baseURL);

    std::shared_ptr<TokenPageScript> m_script;
    QNetworkAccessManager m_network;
};

// RecaptchaService's page factory for the script.
std::function<std::unique_ptr<TokenPage>()> scriptedPages(const std::shared_ptr<TokenPageScript>& script);
