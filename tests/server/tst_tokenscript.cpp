// The token script in a real browser engine: the app's token page, in its own program, loads
// /recaptcha/api.js from the server and gets a token the backend accepts. The browser engine
// runs only in that program, so this test keeps every check of the sanitizers, leaks included.
#include "ServerProcess.h"
#include "TestEnvironment.h"

#include "platform/AppConfig.h"
#include "platform/TokenPage.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <memory>

// Runs a test server with one account, has a TokenPage load HTML that asks the server's script for
// a token, and checks the message the page posts back. Each data row gives a site key, an action,
// the expected start of that message and the status a login must then get. A token is spent on a
// login at the same server that served the script. The rows rely on the server, client and account
// that initTestCase sets up once.
class TestTokenScript : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pageGetsToken_data();
    void pageGetsToken();

private:
    // What the page ends with: "TOKEN:<token>" or "ERROR:<text>".
    QString runPage(const QString& siteKey, const QString& action);

    // Declared before m_server, so it is destroyed after it: the server's data folder outlives the
    // server object.
    QTemporaryDir m_root;
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<HttpClient> m_http;
};

void TestTokenScript::initTestCase()
{
    m_server = startTestServer(m_root.filePath(QStringLiteral("data")));
    QVERIFY(m_server);
    m_http = std::make_unique<HttpClient>(m_server->baseURL());
    QCOMPARE(m_http->postJson(QStringLiteral("/auth/v1/accounts"), {{"email", "page@example.com"}, {"password", "page password"}}).status,
             201);
}

QString TestTokenScript::runPage(const QString& siteKey, const QString& action)
{
    // The three-argument arg() fills all places in one pass, so a % sequence inside a value is not
    // replaced again. The site key goes in twice, for the script's address and for execute().
    const QString html = QStringLiteral(
        "<!DOCTYPE html><html><head><script src=\"%1/recaptcha/api.js?render=%2\"></script></head><body><script>"
        "const post = function (text) { window.webkit.messageHandlers.recaptchaHandler.postMessage(text); };"
        "grecaptcha.ready(function () {"
        "  grecaptcha.execute('%2', {action: '%3'}).then("
        "    function (token) { post('TOKEN:' + token); },"
        "    function (error) { post('ERROR:' + error); });"
        "});</script></body></html>")
                             .arg(m_server->baseURL(), siteKey, action);
    const std::unique_ptr<TokenPage> page = TokenPage::create(QStringLiteral(VENDRAKE_TOKENPAGE_PROGRAM));
    // This text starts with neither TOKEN: nor ERROR:, so the row fails and QVERIFY2 prints the
    // reason. The timeout below works the same way.
    if (const std::optional<QString> refusal = page->refusal())
        return QStringLiteral("page refused: ") + *refusal;
    QString outcome;
    // Only the first non-empty message counts; later ones cannot change the outcome.
    connect(page.get(), &TokenPage::messagePosted, this, [&outcome](const QVariant& body) {
        if (outcome.isEmpty())
            outcome = body.toString();
    });
    page->load(html, QUrl(m_server->baseURL() + QStringLiteral("/")));
    if (!QTest::qWaitFor([&outcome] { return !outcome.isEmpty(); }, 30000))
        return QStringLiteral("no answer within 30 seconds");
    return outcome;
}

void TestTokenScript::pageGetsToken_data()
{
    QTest::addColumn<QString>("siteKey");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("loginStatus");
    QTest::newRow("configured key, login") << AppConfig::fromEnvironment().recaptchaSiteKey << "login" << "TOKEN:" << 200;
    // The page still gets a token for "signup", but the login must turn it down with 403: the
    // action is checked at login, not when the token is made.
    QTest::newRow("configured key, other action") << AppConfig::fromEnvironment().recaptchaSiteKey << "signup" << "TOKEN:" << 403;
    QTest::newRow("unknown key") << "not-our-key" << "login" << "ERROR:" << 0;
}

void TestTokenScript::pageGetsToken()
{
    QFETCH(QString, siteKey);
    QFETCH(QString, action);
    QFETCH(QString, outcome);
    QFETCH(int, loginStatus);
    const QString result = runPage(siteKey, action);
    QVERIFY2(result.startsWith(outcome), qPrintable(result));
    // Status 0 marks a row that ends without a token, so there is nothing to log in with.
    if (!loginStatus)
        return;
    // Skips the six characters of "TOKEN:".
    const QString token = result.mid(6);
    const QJsonObject login{{"email", "page@example.com"}, {"password", "page password"}, {"recaptcha_token", token}, {"platform", "ios"}};
    QCOMPARE(m_http->postJson(QStringLiteral("/api/auth/login"), login).status, loginStatus);
}

int main(int argc, char* argv[])
{
    TestEnvironment environment;
    // The browser engine's sandbox cannot start as root, which tests and CI run as.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication app(argc, argv);
    TestTokenScript test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tokenscript.moc"
