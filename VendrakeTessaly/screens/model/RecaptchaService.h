#pragma once

#include "platform/AppConfig.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class TokenPage;

// Obtains a reCAPTCHA v3 token for the action "login" without showing anything: each request
// loads a hidden page that runs the token script with the app's site key and waits for the
// page to post the token, or for the time-out (the configuration's recaptchaTimeoutMs, 15 s).
//
// Main thread only. Each request's completion is called exactly once, on the main thread and
// after requestToken has returned: with the token, or with nothing when the page failed or the
// time-out struck. A request made while another runs ends the earlier one first (its
// completion gets nothing, its page and time-out are dropped), so nothing of an earlier
// request can ever complete a later one. A page the browser engine refuses to start, or whose
// script does not load, ends the request at once rather than at the time-out; so does a page
// whose script or token server on this machine belongs to another user.
class RecaptchaService : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(const std::optional<QString>& token)>;
    using PageFactory = std::function<std::unique_ptr<TokenPage>()>;

    // The page's script, base address, site key and time-out come from config.
    RecaptchaService(AppConfig config, PageFactory makePage, QObject* parent = nullptr);
    ~RecaptchaService() override;

    void requestToken(Completion completion);

    // Where each request's page comes from (the app's service uses the browser engine's).
    void setPageFactory(PageFactory makePage);
    // How long each later request's page may take; the configuration's until changed.
    void setTimeoutMs(int timeoutMs) { m_timeoutMs = timeoutMs; }
    // No request running: no page, no time-out.
    bool isIdle() const;
    // Why the last request got no page at all (see TokenPage::refusal), in words for the user.
    std::optional<QString> refusal() const { return m_refusal; }

    // The page that runs the token script from scriptURL with siteKey and posts the outcome.
    static QString pageText(const QUrl& scriptURL, const QString& siteKey);

    // What refusal() says when the page's script or token would come from another user's server.
    static QString foreignServerRefusal();

private:
    // Loads the page once no server of servers (one at least) is another user's.
    void checkServers(quint64 request, QList<QUrl> servers);
    void loadRecaptchaPage(quint64 request);
    void handleMessage(quint64 request, const QVariant& body);
    void handleTimeout(quint64 request);
    // Ends the running request and then calls its completion.
    void finish(const std::optional<QString>& token);
    // Stops the time-out and releases the page.
    void release();

    const AppConfig m_config;
    int m_timeoutMs;
    PageFactory m_makePage;
    // Children of the service, released with deleteLater: either may be the sender whose
    // signal ends the request.
    QPointer<TokenPage> m_webView;
    QPointer<QTimer> m_timeoutTimer;
    Completion m_completion;
    quint64 m_request = 0;
    std::optional<QString> m_refusal;
};
