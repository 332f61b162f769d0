// The token page in the real browser engine, in the program the app starts for it, loading the
// account server's token script the way the app does: through RecaptchaService, with the
// addresses and site key from AppConfig.
#include "ServerProcess.h"
#include "TestEnvironment.h"

#include "platform/AppConfig.h"
#include "platform/TokenPage.h"
#include "screens/model/RecaptchaService.h"

#include <QCoreApplication>
#include <QDir>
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
    void programThatCannotServeFailsAtOnce_data();
    void programThatCannotServeFailsAtOnce();

private:
    struct Outcome {
        int calls = 0;
        std::optional<QString> token;
        std::optional<QString> refusal;
    };
    // Runs one request with the page of the program at `program`; the page, and the program's
    // process, must be gone afterwards.
    void requestToken(Outcome& outcome, const QString& program = QStringLiteral(VENDRAKE_TOKENPAGE_PROGRAM));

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

namespace {

// The processes whose parent is this one, from the kernel's process table.
int childProcesses()
{
    const QString me = QString::number(QCoreApplication::applicationPid());
    int count = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold spaces and parentheses, the last ")" ends it.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == me.toLatin1())
            ++count;
    }
    return count;
}

} // namespace

void TestTokenPage::requestToken(Outcome& outcome, const QString& program)
{
    // The account server is one already.
    const int childrenBefore = childProcesses();
    QPointer<TokenPage> page;
    // The configuration as the app reads it at start-up.
    RecaptchaService service(AppConfig::fromEnvironment(), [&page, program] {
        std::unique_ptr<TokenPage> created = TokenPage::create(program);
        page = created.get();
        return created;
    });
    service.requestToken([&outcome](const std::optional<QString>& token) {
        ++outcome.calls;
        outcome.token = token;
    });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.calls > 0, 30000);
    QVERIFY(service.isIdle());
    outcome.refusal = service.refusal();
    // The engine's page is released with the request, and its process ends: an idle app carries
    // neither.
    QTRY_VERIFY(page.isNull());
    QTRY_COMPARE_WITH_TIMEOUT(childProcesses(), childrenBefore, 10000);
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
    const std::unique_ptr<TokenPage> page = TokenPage::create(QStringLiteral(VENDRAKE_TOKENPAGE_PROGRAM));
    QVERIFY(page->refusal().has_value());
    QVERIFY2(page->refusal()->contains(QLatin1String("QTWEBENGINE_DISABLE_SANDBOX")), qPrintable(*page->refusal()));
    page->load(QStringLiteral("<p>x</p>"), QUrl());

    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCOMPARE(TokenPage::create(QStringLiteral(VENDRAKE_TOKENPAGE_PROGRAM))->refusal(), std::nullopt);
}

// A program that is missing is refused with a reason; one that ends without an answer ends the
// request at once instead of leaving it to the time-out.
void TestTokenPage::programThatCannotServeFailsAtOnce_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("refused");
    QTest::newRow("missing") << m_root.filePath(QStringLiteral("no-such-program")) << true;
    QTest::newRow("ends at once") << QStringLiteral("/bin/true") << false;
    QTest::newRow("ends with a failure") << QStringLiteral("/bin/false") << false;
}

void TestTokenPage::programThatCannotServeFailsAtOnce()
{
    QFETCH(QString, program);
    QFETCH(bool, refused);
    qputenv("VENDRAKE_SERVER_URL", m_server->baseURL().toUtf8());
    qputenv("VENDRAKE_RECAPTCHA_TIMEOUT_MS", "600000");

    Outcome outcome;
    requestToken(outcome, program);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(outcome.token, std::nullopt);
    QCOMPARE(outcome.refusal.has_value(), refused);
    if (refused)
        QVERIFY2(outcome.refusal->contains(QLatin1String("vendrake-tokenpage")), qPrintable(*outcome.refusal));
}

int main(int argc, char* argv[])
{
    TestEnvironment environment;
    // The browser engine's sandbox cannot start as root, which tests and CI run as.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication app(argc, argv);
    TestTokenPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tokenpage.moc"
