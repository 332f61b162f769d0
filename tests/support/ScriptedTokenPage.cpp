/*
 * Plays a token page from a script that the test and its pages share. Each load is recorded in the
 * script and, unless the answer is never or refuse, a timer later posts one message: a scripted
 * value or the outcome of a real token request. The script is held by shared pointer, so its
 * counters can still be read after a page is gone.
 */
#include "ScriptedTokenPage.h"

#include "platform/AppConfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

ScriptedTokenPage::ScriptedTokenPage(std::shared_ptr<TokenPageScript> script)
    : m_script(std::move(script))
{
    ++m_script->alive;
}

ScriptedTokenPage::~ScriptedTokenPage()
{
    --m_script->alive;
}

void ScriptedTokenPage::load(const QString& html, const QUrl& baseURL)
{
    ++m_script->loads;
    m_script->lastHtml = html;
    m_script->lastBaseURL = baseURL;
    if (m_script->answer == TokenPageScript::Answer::never || m_script->answer == TokenPageScript::Answer::refuse)
        return;
    // Even with a delay of 0 the answer comes from the event loop, after load() has returned. A
    // page destroyed before then posts nothing, as the timer is bound to it.
    QTimer::singleShot(m_script->delayMs, this, [this, baseURL] { answer(baseURL); });
}

std::optional<QString> ScriptedTokenPage::refusal() const
{
    if (m_script->answer == TokenPageScript::Answer::refuse)
        return m_script->refusalText;
    return std::nullopt;
}

void ScriptedTokenPage::answer(const QUrl& baseURL)
{
    // The script is read again here, so a test may change the answer during the delay.
    switch (m_script->answer) {
    case TokenPageScript::Answer::never:
    case TokenPageScript::Answer::refuse:
        return;
    case TokenPageScript::Answer::error:
        emit messagePosted(m_script->errorText);
        return;
    case TokenPageScript::Answer::body:
        emit messagePosted(m_script->body);
        return;
    case TokenPageScript::Answer::token:
        break;
    }
    QNetworkRequest request(baseURL.resolved(QUrl(QStringLiteral("recaptcha/token"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QJsonObject body{{QStringLiteral("siteKey"), AppConfig::fromEnvironment().recaptchaSiteKey}, {QStringLiteral("action"), QStringLiteral("login")}};
    QNetworkReply* reply = m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        const QString token = answer.value(QLatin1String("token")).toString();
        // A failed request or a body that is no JSON object yields an empty token, and so an
        // ERROR: message.
        emit messagePosted(token.isEmpty() ? QStringLiteral("ERROR:") + reply->errorString() : token);
    });
}

std::function<std::unique_ptr<TokenPage>()> scriptedPages(const std::shared_ptr<TokenPageScript>& script)
{
    return [script] { return std::make_unique<ScriptedTokenPage>(script); };
}
