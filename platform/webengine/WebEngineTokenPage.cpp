// The token page in Qt WebEngine: a page that is never shown, in a profile of its own that keeps
// nothing on disk, with a web channel object standing in for the message handler.
#include "platform/TokenPage.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

namespace {

// Defines window.webkit.messageHandlers.recaptchaHandler before any script of the page runs.
// The channel connects asynchronously, so messages posted before it is up wait for it.
const char bridgeScript[] = R"JS(
(function () {
    'use strict';
    var handler = null;
    var waiting = [];
    function postMessage(body) {
        if (handler)
            handler.postMessage(body);
        else
            waiting.push(body);
    }
    window.webkit = { messageHandlers: { recaptchaHandler: { postMessage: postMessage } } };
    new QWebChannel(qt.webChannelTransport, function (channel) {
        handler = channel.objects.recaptchaHandler;
        waiting.forEach(function (body) { handler.postMessage(body); });
        waiting = [];
    });
})();
)JS";

QString channelScript()
{
    static const QString script = [] {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return script;
}

// The object the page reaches as "recaptchaHandler".
class MessageHandler : public QObject {
    Q_OBJECT

public:
    explicit MessageHandler(TokenPage& page)
        : m_page(page)
    {
    }

    Q_INVOKABLE void postMessage(const QVariant& body) { emit m_page.messagePosted(body); }

private:
    TokenPage& m_page;
};

class QuietPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    // What the page's scripts log stays in the page.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

class WebEngineTokenPage final : public TokenPage {
public:
    WebEngineTokenPage()
        : m_profile(new QWebEngineProfile(this)) // no storage name: off the record
        , m_page(new QuietPage(m_profile, this))
        , m_handler(*this)
    {
        m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);

        QWebEngineScript bridge;
        bridge.setName(QStringLiteral("recaptchaHandler"));
        bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
        bridge.setWorldId(QWebEngineScript::MainWorld);
        bridge.setRunsOnSubFrames(false);
        bridge.setSourceCode(channelScript() + QString::fromUtf8(bridgeScript));
        m_page->scripts().insert(bridge);

        m_channel.registerObject(QStringLiteral("recaptchaHandler"), &m_handler);
        m_page->setWebChannel(&m_channel, QWebEngineScript::MainWorld);
    }

    ~WebEngineTokenPage() override
    {
        // A profile must outlive its pages.
        delete m_page;
        delete m_profile;
    }

    void load(const QString& html, const QUrl& baseURL) override
    {
        m_page->setHtml(html, baseURL.isValid() ? baseURL : QUrl());
    }

private:
    QWebEngineProfile* m_profile;
    QWebEnginePage* m_page;
    QWebChannel m_channel;
    MessageHandler m_handler;
};

// Stands in for a page where the browser engine would abort the process on starting one.
class RefusedTokenPage final : public TokenPage {
public:
    explicit RefusedTokenPage(QString reason)
        : m_reason(std::move(reason))
    {
    }

    void load(const QString&, const QUrl&) override {}
    std::optional<QString> refusal() const override { return m_reason; }

private:
    QString m_reason;
};

// The engine's sandbox will not run for root and aborts the process instead; only the
// variable (or the matching command-line switch in its flags) lets it start without one.
std::optional<QString> sandboxRefusal()
{
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
        || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox")))
        return std::nullopt;
    return QStringLiteral("The security check cannot run as root. Start the app as a regular user, "
                          "or set QTWEBENGINE_DISABLE_SANDBOX=1 for it (./run does).");
}

} // namespace

std::unique_ptr<TokenPage> TokenPage::create()
{
    if (std::optional<QString> reason = sandboxRefusal())
        return std::make_unique<RefusedTokenPage>(std::move(*reason));
    return std::make_unique<WebEngineTokenPage>();
}

void TokenPage::prepareProcess()
{
    QtWebEngineQuick::initialize();
}

#include "WebEngineTokenPage.moc"
