// The token page in the real browser engine, loading the account server's token script the way
// the app does: through RecaptchaService, with the addresses and site key from AppConfig.
#include "ServerProcess.h"
#include "TestEnvironment.h"

#include "platform/AppConfig.h"
#include "platform/TokenPage.h"
#include "screens/RecaptchaService.h"
#include "screens/components/ScreenSetup.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <memory>

class TestTokenPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void pageAnswersThroughTheHandler_data();
    void pageAnswersThroughTheHandler();
    void scriptThatCannotLoadFailsAtOnce();
    void rootWithoutTheSandboxSwitchGetsARefusal();

private:
    struct Outcome {
        int calls = 0;
        std::optional<QString> token;
    };
    // Runs one request with the browser engine's page; the page must be gone afterwards.
    void requestToken(Outcome& outcome);

    QTemporaryDir m_root;
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<HttpClient> m_http;
};

void TestTokenPage::initTestCase()
{
    m_server = startTestServer(m_root.filePath(QStringLiteral("data")));
    QVERIFY(m_server);
    m_http = std::make_unique<HttpClient>(m_server->baseURL());
    QCOMPARE(m_http->postJson(QStringLiteral("/auth/v1/accounts"), {{"email", "page@example.com"}, {"password", "page password"}}).status,
             201);
}

void TestTokenPage::cleanup()
{
    for (const char* name : {"VENDRAKE_SERVER_URL", "VENDRAKE_RECAPTCHA_SITE_KEY", "VENDRAKE_RECAPTCHA_SCRIPT_URL",
                             "VENDRAKE_RECAPTCHA_TIMEOUT_MS"})
        qunsetenv(name);
}

void TestTokenPage::requestToken(Outcome& outcome)
{
    QPointer<TokenPage> page;
    // The configuration as the app reads it at start-up.
    RecaptchaService service(AppConfig::fromEnvironment(), [&page] {
        std::unique_ptr<TokenPage> created = TokenPage::create();
        page = created.get();
        return created;
    });
    service.requestToken([&outcome](const std::optional<QString>& token) {
        ++outcome.calls;
        outcome.token = token;
    });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.calls > 0, 30000);
    QVERIFY(service.isIdle());
    // The engine's page is released with the request: an idle app carries none.
    QTRY_VERIFY(page.isNull());
    // A second answer could only come from the web engine's own process, which marks nothing
    // it does not do: a short wait stands for the time it would take.
    QTest::qWait(200);
    QCOMPARE(outcome.calls, 1);
}

void TestTokenPage::pageAnswersThroughTheHandler_data()
{
    QTest::addColumn<QString>("siteKey"); // empty: the configured one
    QTest::addColumn<bool>("getsToken");
    QTest::newRow("configured site key") << QString() << true;
    QTest::newRow("key the server does not know") << QStringLiteral("someone_elses_site_key_0000000000000000") << false;
    // Were the key pasted into the page unescaped, this would forge a message instead.
    QTest::newRow("key that tries to leave the script")
        << QStringLiteral("k', {}); window.webkit.messageHandlers.recaptchaHandler.postMessage('forged'); ('") << false;
    QTest::newRow("key that tries to end the script element") << QStringLiteral("k</script><script>x") << false;
}

void TestTokenPage::pageAnswersThroughTheHandler()
{
    QFETCH(QString, siteKey);
    QFETCH(bool, getsToken);
    qputenv("VENDRAKE_SERVER_URL", m_server->baseURL().toUtf8());
    if (!siteKey.isEmpty())
        qputenv("VENDRAKE_RECAPTCHA_SITE_KEY", siteKey.toUtf8());
    // Long enough that an answer cannot be mistaken for the time-out.
    qputenv("VENDRAKE_RECAPTCHA_TIMEOUT_MS", "120000");

    Outcome outcome;
    requestToken(outcome);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(outcome.token.has_value(), getsToken);
    if (!getsToken)
        return;
    QVERIFY(!outcome.token->isEmpty());
    const QJsonObject login{
        {"email", "page@example.com"}, {"password", "page password"}, {"recaptcha_token", *outcome.token}, {"platform", "ios"}};
    QCOMPARE(m_http->postJson(QStringLiteral("/api/auth/login"), login).status, 200);
}

void TestTokenPage::scriptThatCannotLoadFailsAtOnce()
{
    qputenv("VENDRAKE_SERVER_URL", m_server->baseURL().toUtf8());
    // A port nobody listens on: the script never loads.
    const quint16 port = unusedLocalPort();
    qputenv("VENDRAKE_RECAPTCHA_SCRIPT_URL", QStringLiteral("http://127.0.0.1:%1/recaptcha/api.js").arg(port).toUtf8());
    // Far beyond the wait of requestToken: an answer at all shows the page did not sit it out.
    qputenv("VENDRAKE_RECAPTCHA_TIMEOUT_MS", "600000");

    Outcome outcome;
    requestToken(outcome);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(outcome.token, std::nullopt);
}

// The engine's sandbox aborts the process for root; the page must refuse before it gets there.
void TestTokenPage::rootWithoutTheSandboxSwitchGetsARefusal()
{
    if (::geteuid() != 0)
        QSKIP("only root is refused");
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    auto restore = qScopeGuard([&flags] {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        if (!flags.isEmpty())
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    });
    const std::unique_ptr<TokenPage> page = TokenPage::create();
    QVERIFY(page->refusal().has_value());
    QVERIFY2(page->refusal()->contains(QLatin1String("QTWEBENGINE_DISABLE_SANDBOX")), qPrintable(*page->refusal()));
    page->load(QStringLiteral("<p>x</p>"), QUrl());

    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCOMPARE(TokenPage::create()->refusal(), std::nullopt);
}

int main(int argc, char* argv[])
{
    TestEnvironment environment;
    // The browser engine's sandbox cannot start as root, which tests and CI run as.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    TokenPage::prepareProcess();
    prepareScreenAttributes();
    QGuiApplication app(argc, argv);
    configureApplication(app);
    TestTokenPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tokenpage.moc"
