// The root view's routing with the app's own sign-in client and token service, against the real
// account server and a real keyring: a new user creates an account, cannot get in before the
// address is verified, verifies it through the mailed link, signs in, signs out; and a restart
// of the app (a second process) finds the kept session.
#include "MainLoop.h"
#include "ScreenHarness.h"
#include "ScriptedTokenPage.h"
#include "ServerProcess.h"

#include "app/AppServices.h"
#include "app/ContentViewModel.h"
#include "platform/AppConfig.h"
#include "platform/AuthClient.h"
#include "screens/model/LoginViewModel.h"
#include "screens/model/RecaptchaService.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString email = QStringLiteral("ada@example.com");
const QString password = QStringLiteral("correct horse battery");
// Set in the second process of a restart: what it must show ("dashboard" or "login").
const char childExpects[] = "VENDRAKE_TEST_CHILD_EXPECTS";

} // namespace

class TestContentView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newUserGetsInOnlyOnceVerified();
    void childRoutesAfterRestart();

private:
    // Starts this test program again, as the app would start again, and lets it check its route.
    void restartExpecting(const QString& route);
    // The root view, loaded as the app loads it, with the app's services.
    QQuickItem* loadRoot(ScreenHarness& harness);
    static LoginViewModel* loginViewModel(ScreenHarness& harness);
    static ContentViewModel* contentViewModel(ScreenHarness& harness);

    QTemporaryDir m_root;
    std::unique_ptr<ServerProcess> m_server;
    std::shared_ptr<TokenPageScript> m_script = std::make_shared<TokenPageScript>();
    std::unique_ptr<AppServices> m_services;
};

void TestContentView::initTestCase()
{
    if (!qEnvironmentVariableIsSet(childExpects)) {
        m_server = startTestServer(m_root.filePath(QStringLiteral("data")));
        QVERIFY(m_server);
        qputenv("VENDRAKE_SERVER_URL", m_server->baseURL().toUtf8());
        // Generous: each token takes a round trip to the account server, which on a loaded
        // machine can outlast a short time-out.
        qputenv("VENDRAKE_RECAPTCHA_TIMEOUT_MS", "60000");
    }
}

void TestContentView::init()
{
    // As the app does at start-up, before any screen.
    m_services = std::make_unique<AppServices>(AppConfig::fromEnvironment(), scriptedPages(m_script));
}

void TestContentView::cleanup()
{
    m_services.reset();
}

QQuickItem* TestContentView::loadRoot(ScreenHarness& harness)
{
    m_services->provideTo(harness.engine());
    return harness.load(QStringLiteral("app/ContentView.qml"), {}, QSize(800, 900));
}

LoginViewModel* TestContentView::loginViewModel(ScreenHarness& harness)
{
    return qobject_cast<LoginViewModel*>(harness.root()->property("loginViewModel").value<QObject*>());
}

ContentViewModel* TestContentView::contentViewModel(ScreenHarness& harness)
{
    return qobject_cast<ContentViewModel*>(harness.root()->property("viewModel").value<QObject*>());
}

void TestContentView::newUserGetsInOnlyOnceVerified()
{
    if (qEnvironmentVariableIsSet(childExpects))
        QSKIP("runs in the first process only");
    ScreenHarness harness;
    QVERIFY(loadRoot(harness));
    ContentViewModel* router = contentViewModel(harness);
    QVERIFY(router);
    QSignalSpy dashboardShown(router, &ContentViewModel::showsDashboardChanged);
    QTRY_VERIFY(harness.find(QStringLiteral("loginScreen")));
    LoginViewModel* model = loginViewModel(harness);
    QVERIFY(model);

    // Account creation: the service signs the new user in and out; the login screen stays.
    QVERIFY(harness.type(QStringLiteral("loginEmailField"), email));
    QVERIFY(harness.type(QStringLiteral("loginPasswordField"), password));
    QVERIFY(harness.click(QStringLiteral("createAccountButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!model->isCreatingAccount(), 30000);
    QCOMPARE(harness.text(QStringLiteral("loginStatus")),
             QStringLiteral("SUCCESS: Account created! Please verify your email at ") + email + QStringLiteral(" before logging in."));
    QCOMPARE(m_services->auth().currentUser(), std::nullopt);

    // Not verified yet: refused, and the dashboard never shows, not even for a moment.
    QVERIFY(harness.type(QStringLiteral("loginPasswordField"), password));
    QVERIFY(harness.click(QStringLiteral("loginButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!model->isLoading(), 30000);
    QCOMPARE(harness.text(QStringLiteral("loginStatus")), QStringLiteral("Email not verified. Please check your inbox."));
    QTRY_COMPARE(m_services->auth().currentUser(), std::nullopt);
    // The screens follow the sign-in state through queued listener calls.
    QVERIFY(runQueuedBlocks());
    QCOMPARE(dashboardShown.size(), 0);
    QVERIFY(!harness.find(QStringLiteral("dashboardView")));

    // Verified through the mailed link: in.
    const QString link = m_server->latestLink(QStringLiteral("verify-email"), email);
    QVERIFY(!link.isEmpty());
    QCOMPARE(HttpClient(m_server->baseURL()).get(link).status, 200);
    QVERIFY(harness.click(QStringLiteral("loginButton")));
    QTRY_VERIFY_WITH_TIMEOUT(harness.find(QStringLiteral("dashboardView")), 30000);
    QTRY_VERIFY(!harness.find(QStringLiteral("loginScreen")));
    QVERIFY(model->errorMessage() == std::nullopt);
    QCOMPARE(model->password(), QString());

    // An account creation started meanwhile takes the login screen back while it runs.
    // Its page never answers, so only the time-out ends it: short here.
    m_script->answer = TokenPageScript::Answer::never;
    m_services->recaptcha().setTimeoutMs(500);
    model->setPassword(QStringLiteral("another password"));
    model->createAccount();
    QVERIFY(!router->showsDashboard());
    QVERIFY(harness.find(QStringLiteral("loginScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(harness.find(QStringLiteral("dashboardView")), 30000);
    m_script->answer = TokenPageScript::Answer::token;
    m_services->recaptcha().setTimeoutMs(m_services->config().recaptchaTimeoutMs);

    // A restart finds the kept session and goes straight to the dashboard.
    restartExpecting(QStringLiteral("dashboard"));

    // Sign-out from the account sheet: back to the login screen with the address, without a
    // password, and the sheet goes with the dashboard.
    model->setPassword(QStringLiteral("typed meanwhile"));
    QVERIFY(harness.click(QStringLiteral("accountButton")));
    QPointer<QQuickWindow> accountSheet = harness.sheetWindow(QStringLiteral("accountSheet"));
    QVERIFY(accountSheet);
    QTRY_VERIFY(accountSheet->isExposed());
    QCOMPARE(ScreenHarness::itemIn(accountSheet, QStringLiteral("userEmail"))->property("text").toString(), email);
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(accountSheet, QStringLiteral("logoutButton"))));
    QTRY_VERIFY(harness.find(QStringLiteral("loginScreen")));
    QVERIFY(!harness.find(QStringLiteral("accountView")));
    QCOMPARE(harness.text(QStringLiteral("loginEmailField")), email);
    QCOMPARE(harness.text(QStringLiteral("loginPasswordField")), QString());
    QCOMPARE(model->password(), QString());

    restartExpecting(QStringLiteral("login"));
}

void TestContentView::restartExpecting(const QString& route)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childExpects), route);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childRoutesAfterRestart")});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("PASS   : TestContentView::childRoutesAfterRestart()"), output.constData());
}

void TestContentView::childRoutesAfterRestart()
{
    const QString expected = qEnvironmentVariable(childExpects);
    if (expected.isEmpty())
        QSKIP("runs in the second process of a restart only");
    ScreenHarness harness;
    QVERIFY(loadRoot(harness));
    const QString screen = expected == QLatin1String("dashboard") ? QStringLiteral("dashboardView") : QStringLiteral("loginScreen");
    const QString other = expected == QLatin1String("dashboard") ? QStringLiteral("loginScreen") : QStringLiteral("dashboardView");
    // Looked at on every turn of the event loop: the other screen never shows on the way.
    bool otherShown = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] { otherShown = otherShown || harness.find(other); });
    watch.start(0);
    QTRY_VERIFY_WITH_TIMEOUT(harness.find(screen), 30000);
    // The kept session is checked with the service; it stands, so nothing changes. A token
    // asked for now comes with that check's answer or after it.
    auto answered = std::make_shared<bool>(false);
    QObject asking;
    m_services->auth().getIDToken(&asking, [answered](const QString&, const std::optional<AuthError>&) { *answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(*answered, 30000);
    QVERIFY(runQueuedBlocks());
    QVERIFY(harness.find(screen));
    QVERIFY(!otherShown);
}

VENDRAKE_TEST_MAIN_GUI(TestContentView)
#include "tst_contentview.moc"
