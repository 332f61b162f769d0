#include "screens/model/RecaptchaService.h"

#include "platform/LocalSockets.h"
#include "platform/MainThread.h"
#include "platform/TokenPage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace {

const QLatin1String errorPrefix("ERROR:");

// A text as a JavaScript string literal that cannot end the script element it sits in.
QString scriptLiteral(const QString& text)
{
    QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    literal = literal.mid(1, literal.size() - 2);
    return literal.replace(QLatin1Char('<'), QLatin1String("\\u003c"));
}

} // namespace

RecaptchaService::RecaptchaService(AppConfig config, PageFactory makePage, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_timeoutMs(m_config.recaptchaTimeoutMs)
    , m_makePage(std::move(makePage))
{
}

RecaptchaService::~RecaptchaService() = default;

void RecaptchaService::setPageFactory(PageFactory makePage)
{
    m_makePage = std::move(makePage);
}

bool RecaptchaService::isIdle() const
{
    return !m_webView && !m_timeoutTimer && !m_completion;
}

QString RecaptchaService::pageText(const QUrl& scriptURL, const QString& siteKey)
{
    QString source = scriptURL.toString(QUrl::FullyEncoded);
    source += (scriptURL.hasQuery() ? QLatin1Char('&') : QLatin1Char('?')) + QStringLiteral("render=")
        + QString::fromLatin1(QUrl::toPercentEncoding(siteKey));
    return QStringLiteral(
               "<!DOCTYPE html>\n"
               "<html>\n"
               "<head>\n"
               "<meta charset=\"utf-8\">\n"
               // A script that cannot load (server down, no network) ends the request now.
               "<script src=\"%1\" onerror=\"window.webkit.messageHandlers.recaptchaHandler.postMessage("
               "'ERROR:the token script did not load')\"></script>\n"
               "</head>\n"
               "<body>\n"
               "<script>\n"
               "grecaptcha.ready(function () {\n"
               "    grecaptcha.execute(%2, {action: 'login'}).then(function (token) {\n"
               "        window.webkit.messageHandlers.recaptchaHandler.postMessage(token);\n"
               "    }, function (error) {\n"
               "        window.webkit.messageHandlers.recaptchaHandler.postMessage('ERROR:' + String(error));\n"
               "    });\n"
               "});\n"
               "</script>\n"
               "</body>\n"
               "</html>\n")
        .arg(source.toHtmlEscaped(), scriptLiteral(siteKey));
}

void RecaptchaService::requestToken(Completion completion)
{
    if (m_completion) {
        Completion earlier = std::move(m_completion);
        m_completion = nullptr;
        release();
        onMain(this, [earlier] { earlier(std::nullopt); });
    }
    const quint64 request = ++m_request;
    m_completion = std::move(completion);
    m_refusal.reset();
    const auto server = [](const QUrl& url) { return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment); };
    QList<QUrl> servers{m_config.recaptchaScriptURL};
    if (server(m_config.recaptchaBaseURL) != server(m_config.recaptchaScriptURL))
        servers.append(m_config.recaptchaBaseURL);
    checkServers(request, servers);
}

QString RecaptchaService::foreignServerRefusal()
{
    return QStringLiteral("The security check's server on this computer belongs to another user, so the check was not run. "
                          "Please try again later.");
}

// Any local user can listen on a free port first: the page would run the script that user serves
// and ask that user's server for its token, telling them of every sign-in. The page loads its
// script and asks for the token from the addresses checked here. A name that does not resolve
// leads the page nowhere either; its script fails to load as it always did.
// The check's answer always comes queued, so the page never loads before requestToken returns.
void RecaptchaService::checkServers(quint64 request, QList<QUrl> servers)
{
    const QUrl server = servers.takeFirst();
    LocalSockets::checkServer(server, this, [this, request, servers](const LocalSockets::ServerCheck& check) {
        if (request != m_request || !m_completion)
            return;
        if (check.verdict == LocalSockets::ServerCheck::Verdict::anotherUsersServer) {
            m_refusal = foreignServerRefusal();
            finish(std::nullopt);
        } else if (servers.isEmpty()) {
            loadRecaptchaPage(request);
        } else {
            checkServers(request, servers);
        }
    });
}

void RecaptchaService::loadRecaptchaPage(quint64 request)
{
    if (request != m_request || !m_completion)
        return;
    std::unique_ptr<TokenPage> page = m_makePage();
    if (std::optional<QString> refusal = page->refusal()) {
        m_refusal = std::move(refusal);
        finish(std::nullopt);
        return;
    }
    page->setParent(this);
    m_webView = page.release();
    connect(m_webView, &TokenPage::messagePosted, this,
            [this, request](const QVariant& body) { handleMessage(request, body); });
    m_webView->load(pageText(m_config.recaptchaScriptURL, m_config.recaptchaSiteKey), m_config.recaptchaBaseURL);

    m_timeoutTimer = new QTimer(this);
    m_timeoutTimer->setSingleShot(true);
    // A coarse timer (Qt's choice for 2 s and more) may end the page up to 5 % early.
    m_timeoutTimer->setTimerType(Qt::PreciseTimer);
    connect(m_timeoutTimer, &QTimer::timeout, this, [this, request] { handleTimeout(request); });
    m_timeoutTimer->start(m_timeoutMs);
}

void RecaptchaService::handleMessage(quint64 request, const QVariant& body)
{
    if (request != m_request || !m_completion)
        return;
    if (body.typeId() == QMetaType::QString && !body.toString().startsWith(errorPrefix))
        finish(body.toString());
    else
        finish(std::nullopt);
}

void RecaptchaService::handleTimeout(quint64 request)
{
    if (request != m_request || !m_completion)
        return;
    finish(std::nullopt);
}

void RecaptchaService::finish(const std::optional<QString>& token)
{
    const Completion completion = std::move(m_completion);
    m_completion = nullptr;
    release();
    completion(token);
}

void RecaptchaService::release()
{
    if (m_timeoutTimer) {
        m_timeoutTimer->stop();
        m_timeoutTimer->deleteLater();
        m_timeoutTimer = nullptr;
    }
    if (m_webView) {
        m_webView->disconnect(this);
        m_webView->deleteLater();
        m_webView = nullptr;
    }
}
