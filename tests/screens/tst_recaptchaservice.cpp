// RecaptchaService with a page that answers as each case says: what the completion gets, that
// it gets it exactly once and never before requestToken has returned, and that the page and
// the time-out are gone afterwards.
#include "MainLoop.h"
#include "OtherUser.h"
#include "ScriptedTokenPage.h"
#include "TestMain.h"

#include "platform/AppConfig.h"
#include "screens/model/RecaptchaService.h"

#include <QtTest>

#include <unistd.h>

namespace {

struct Calls {
    QList<std::optional<QString>> tokens;
};

// The completion of one request: records each call.
RecaptchaService::Completion recordInto(Calls& calls)
{
    return [&calls](const std::optional<QString>& token) { calls.tokens.append(token); };
}

} // namespace

class TestRecaptchaService : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pageAnswer_data();
    void pageAnswer();
    void laterRequestIsNeverCompletedByAnEarlierOne();
    void refusedPageEndsTheRequestAtOnce();
    void pageIsBuiltWithTheConfiguredAddressesAndKey();
    void anotherUsersServerGetsNoPage_data();
    void anotherUsersServerGetsNoPage();

private:
    // Requests a token and checks that the request ends without one, for the reason given, and
    // without a page ever loading.
    void requestIsRefused(RecaptchaService& service, Calls& calls, const QString& reason);

    std::shared_ptr<TokenPageScript> m_script;
};

void TestRecaptchaService::init()
{
    m_script = std::make_shared<TokenPageScript>();
    qputenv("VENDRAKE_RECAPTCHA_TIMEOUT_MS", "400");
}

void TestRecaptchaService::cleanup()
{
    for (const char* name : {"VENDRAKE_RECAPTCHA_TIMEOUT_MS", "VENDRAKE_RECAPTCHA_BASE_URL", "VENDRAKE_RECAPTCHA_SCRIPT_URL",
                             "VENDRAKE_RECAPTCHA_SITE_KEY"})
        qunsetenv(name);
}

void TestRecaptchaService::pageAnswer_data()
{
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QVariant>("body");
    QTest::addColumn<QVariant>("expected"); // the token, or invalid for none

    QTest::newRow("token") << true << QVariant("03AGdBq2_x-y") << QVariant("03AGdBq2_x-y");
    QTest::newRow("leading ERROR:") << true << QVariant("ERROR:Error: network") << QVariant();
    QTest::newRow("ERROR: alone") << true << QVariant("ERROR:") << QVariant();
    QTest::newRow("ERROR: not at the start is a token") << true << QVariant("tokERROR:x") << QVariant("tokERROR:x");
    QTest::newRow("lower-case error: is a token") << true << QVariant("error:x") << QVariant("error:x");
    QTest::newRow("object") << true << QVariant(QVariantMap{{"token", "t"}}) << QVariant();
    QTest::newRow("number") << true << QVariant(42.0) << QVariant();
    QTest::newRow("never answers: time-out") << false << QVariant() << QVariant();
}

void TestRecaptchaService::pageAnswer()
{
    QFETCH(bool, answers);
    QFETCH(QVariant, body);
    QFETCH(QVariant, expected);
    m_script->answer = answers ? TokenPageScript::Answer::body : TokenPageScript::Answer::never;
    m_script->body = body;
    RecaptchaService service(AppConfig::fromEnvironment(), scriptedPages(m_script));
    // A page that answers must not race the short time-out when the machine is loaded; only the
    // page that never answers is ended by it.
    if (answers)
        service.setTimeoutMs(60000);

    Calls calls;
    service.requestToken(recordInto(calls));
    QVERIFY(calls.tokens.isEmpty());
    QTRY_COMPARE(calls.tokens.size(), 1);
    QCOMPARE(calls.tokens.first().has_value(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(*calls.tokens.first(), expected.toString());
    QVERIFY(service.isIdle());
    QTRY_COMPARE(m_script->alive, 0);

    // Past every timer armed so far: no second call.
    QVERIFY(waitPastTimersArmedBefore(400));
    QCOMPARE(calls.tokens.size(), 1);
    QCOMPARE(m_script->loads, 1);
}

void TestRecaptchaService::laterRequestIsNeverCompletedByAnEarlierOne()
{
    RecaptchaService service(AppConfig::fromEnvironment(), scriptedPages(m_script));
    m_script->answer = TokenPageScript::Answer::never;
    Calls first;
    service.requestToken(recordInto(first));
    // The first page loads and its time-out starts; no timer can fire before the second
    // request, since the event loop does not run in between.
    QCoreApplication::sendPostedEvents(&service, QEvent::MetaCall);
    QCOMPARE(m_script->loads, 1);

    // The second request starts within the first one's time-out; its page answers after the
    // point where the first time-out would have struck, well within its own.
    service.setTimeoutMs(60000);
    m_script->answer = TokenPageScript::Answer::body;
    m_script->body = QStringLiteral("second-token");
    m_script->delayMs = 600;
    Calls second;
    service.requestToken(recordInto(second));
    QVERIFY(first.tokens.isEmpty());
    QTRY_COMPARE(first.tokens.size(), 1);
    QCOMPARE(first.tokens.first(), std::nullopt);
    QTRY_COMPARE(m_script->loads, 2);
    QCOMPARE(m_script->alive, 1); // the first page went with its request

    QTRY_COMPARE(second.tokens.size(), 1);
    QCOMPARE(second.tokens.first(), std::optional<QString>(QStringLiteral("second-token")));
    QVERIFY(runQueuedBlocks());
    QCOMPARE(first.tokens.size(), 1);
    QCOMPARE(second.tokens.size(), 1);
    QVERIFY(service.isIdle());
    QCOMPARE(m_script->alive, 0);
}

void TestRecaptchaService::requestIsRefused(RecaptchaService& service, Calls& calls, const QString& reason)
{
    service.setTimeoutMs(60000);
    service.requestToken(recordInto(calls));
    QTRY_COMPARE(calls.tokens.size(), 1);
    QCOMPARE(calls.tokens.first(), std::nullopt);
    QCOMPARE(service.refusal(), std::optional<QString>(reason));
    QCOMPARE(m_script->loads, 0);
    QVERIFY(service.isIdle());
}

void TestRecaptchaService::refusedPageEndsTheRequestAtOnce()
{
    m_script->answer = TokenPageScript::Answer::refuse;
    RecaptchaService service(AppConfig::fromEnvironment(), scriptedPages(m_script));
    Calls calls;
    requestIsRefused(service, calls, m_script->refusalText);
    if (QTest::currentTestFailed())
        return;

    // A later request whose page does start carries no earlier refusal.
    m_script->answer = TokenPageScript::Answer::error;
    service.requestToken(recordInto(calls));
    QCOMPARE(service.refusal(), std::nullopt);
    QTRY_COMPARE(calls.tokens.size(), 2);
    QCOMPARE(service.refusal(), std::nullopt);
}

void TestRecaptchaService::pageIsBuiltWithTheConfiguredAddressesAndKey()
{
    qputenv("VENDRAKE_RECAPTCHA_SCRIPT_URL", "https://scripts.example.com/recaptcha/api.js");
    qputenv("VENDRAKE_RECAPTCHA_BASE_URL", "https://www.example.com");
    qputenv("VENDRAKE_RECAPTCHA_SITE_KEY", "6LdAbCdEfGhIjKlMnOpQrStUvWxYz0123456789_");
    m_script->answer = TokenPageScript::Answer::never;
    RecaptchaService service(AppConfig::fromEnvironment(), scriptedPages(m_script));
    Calls calls;
    service.requestToken(recordInto(calls));
    QTRY_COMPARE(m_script->loads, 1);

    const QString html = m_script->lastHtml;
    QCOMPARE(m_script->lastBaseURL, QUrl(QStringLiteral("https://www.example.com")));
    QVERIFY2(html.contains(QStringLiteral(
                 "<script src=\"https://scripts.example.com/recaptcha/api.js?render=6LdAbCdEfGhIjKlMnOpQrStUvWxYz0123456789_\" "
                 "onerror=\"window.webkit.messageHandlers.recaptchaHandler.postMessage('ERROR:")),
             qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("grecaptcha.ready(")), qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("grecaptcha.execute(\"6LdAbCdEfGhIjKlMnOpQrStUvWxYz0123456789_\", {action: 'login'})")),
             qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("window.webkit.messageHandlers.recaptchaHandler.postMessage(token)")), qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("postMessage('ERROR:' + String(error))")), qPrintable(html));
    QTRY_COMPARE(calls.tokens.size(), 1);
}

void TestRecaptchaService::anotherUsersServerGetsNoPage_data()
{
    QTest::addColumn<QByteArray>("variable"); // the address that leads to the other user's port
    QTest::addColumn<QString>("address");

    QTest::newRow("script") << QByteArray("VENDRAKE_RECAPTCHA_SCRIPT_URL") << QStringLiteral("http://127.0.0.1:%1/recaptcha/api.js");
    QTest::newRow("script by name")
        << QByteArray("VENDRAKE_RECAPTCHA_SCRIPT_URL") << QStringLiteral("http://localhost:%1/recaptcha/api.js");
    QTest::newRow("base") << QByteArray("VENDRAKE_RECAPTCHA_BASE_URL") << QStringLiteral("http://127.0.0.1:%1/");
    QTest::newRow("base by name") << QByteArray("VENDRAKE_RECAPTCHA_BASE_URL") << QStringLiteral("http://localhost:%1/");
}

void TestRecaptchaService::anotherUsersServerGetsNoPage()
{
    QFETCH(QByteArray, variable);
    QFETCH(QString, address);
    if (!OtherUser::available())
        QSKIP("Needs root to listen as another user.");
    // The page would run whatever script that user serves, and tell them of each sign-in.
    OtherUser::Listener foreign;
    QVERIFY(foreign.start("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
    qputenv(variable.constData(), address.arg(foreign.port()).toUtf8());
    m_script->answer = TokenPageScript::Answer::body;
    m_script->body = QStringLiteral("foreign-token");
    RecaptchaService service(AppConfig::fromEnvironment(), scriptedPages(m_script));
    Calls calls;
    requestIsRefused(service, calls,
                     QStringLiteral("The security check's server on this computer belongs to another user, so the check "
                                    "was not run. Please try again later."));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(foreign.stop(), 0);

    // An own server there is used.
    quint16 port = 0;
    const int own = OtherUser::listenAt(OtherUser::Place(), 0, &port);
    QVERIFY(own >= 0);
    qputenv(variable.constData(), address.arg(port).toUtf8());
    RecaptchaService served(AppConfig::fromEnvironment(), scriptedPages(m_script));
    served.setTimeoutMs(60000); // its page answers: no race with the short time-out
    served.requestToken(recordInto(calls));
    QTRY_COMPARE(calls.tokens.size(), 2);
    ::close(own);
    QCOMPARE(calls.tokens.last(), std::optional<QString>(QStringLiteral("foreign-token")));
    QCOMPARE(served.refusal(), std::nullopt);
    QCOMPARE(m_script->loads, 1);
}

VENDRAKE_TEST_MAIN_CORE(TestRecaptchaService)
#include "tst_recaptchaservice.moc"
