// vendrake-tokenpage: the sign-in's hidden token page in Qt WebEngine, in a process of its own.
//
// The browser engine costs the process that loads it some hundred megabytes and two processes
// of its own for as long as it lives, and a sign-in needs it for a second or two. So the app
// starts this program for one page and ends it with the page (platform/linux/ProcessTokenPage).
//
// Standard input: one line, {"html": "<page text>", "baseURL": "<address or empty>"}. Standard
// output: a line {"message": <value>} for each message the page posts to "recaptchaHandler", in
// order. The program ends when its standard input closes.
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A request is a page of a few kilobytes; anything near this is not one.
constexpr qsizetype maxRequestBytes = 1 << 20;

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
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// One whole line per write, so that the app never reads half a message.
void writeLine(QByteArray line)
{
    line += '\n';
    const char* at = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, at, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // the app is gone, and with it our input: we end
        at += written;
        left -= written;
    }
}

// The object the page reaches as "recaptchaHandler".
class MessageHandler : public QObject {
    Q_OBJECT

public:
    Q_INVOKABLE void postMessage(const QVariant& body)
    {
        const QJsonObject line{{QStringLiteral("message"), QJsonValue::fromVariant(body)}};
        writeLine(QJsonDocument(line).toJson(QJsonDocument::Compact));
    }
};

class QuietPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    // What the page's scripts log stays in the page.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

// A page that is never shown, in a profile of its own that keeps nothing on disk, with a web
// channel object standing in for the message handler.
class HiddenPage {
public:
    HiddenPage()
        : m_profile(new QWebEngineProfile) // no storage name: off the record
        , m_page(new QuietPage(m_profile))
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

    ~HiddenPage()
    {
        // A profile must outlive its pages.
        delete m_page;
        delete m_profile;
    }

    HiddenPage(const HiddenPage&) = delete;
    HiddenPage& operator=(const HiddenPage&) = delete;

    void load(const QString& html, const QUrl& baseURL) { m_page->setHtml(html, baseURL); }

private:
    QWebEngineProfile* m_profile;
    QWebEnginePage* m_page;
    QWebChannel m_channel;
    MessageHandler m_handler;
};

// Reads standard input as it comes: the request line, then nothing more until the app closes
// it, which ends the program.
class Input : public QObject {
public:
    explicit Input(std::function<void(const QByteArray&)> onRequest)
        : m_onRequest(std::move(onRequest))
        , m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { read(); });
    }

private:
    void read()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == EAGAIN)
                return;
            if (got <= 0) {
                m_notifier.setEnabled(false);
                QCoreApplication::exit(0);
                return;
            }
            if (m_requested)
                continue; // nothing else is asked of a page
            m_line.append(buffer, got);
            if (const qsizetype end = m_line.indexOf('\n'); end >= 0) {
                m_line.truncate(end);
                m_requested = true;
                m_onRequest(std::exchange(m_line, {}));
            } else if (m_line.size() > maxRequestBytes) {
                std::fputs("vendrake-tokenpage: the request is longer than a page can be\n", stderr);
                m_notifier.setEnabled(false);
                QCoreApplication::exit(2);
                return;
            }
        }
    }

    std::function<void(const QByteArray&)> m_onRequest;
    QSocketNotifier m_notifier;
    QByteArray m_line;
    bool m_requested = false;
};

} // namespace

int main(int argc, char* argv[])
{
    // The engine's start-up report is for people who debug it; QT_LOGGING_RULES still wins.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);

    std::unique_ptr<HiddenPage> page;
    const std::function<void(const QByteArray&)> onRequest = [&page](const QByteArray& line) {
        const QJsonObject request = QJsonDocument::fromJson(line).object();
        const QString html = request.value(QLatin1String("html")).toString();
        if (html.isEmpty()) {
            std::fputs("vendrake-tokenpage: the request holds no page\n", stderr);
            QCoreApplication::exit(2);
            return;
        }
        page = std::make_unique<HiddenPage>();
        page->load(html, QUrl(request.value(QLatin1String("baseURL")).toString()));
    };
    Input input(onRequest);
    const int status = app.exec();
    page.reset();
    return status;
}

#include "TokenPageHelper.moc"
