// The login view model against the real account server (sign-in service and backend), with a
// token page that answers with a real token, with "ERROR:…", or never. Where a case needs the
// backend to answer otherwise, a local HTTP server stands in for it and records what it got.
#include "LocalHttpServer.h"
#include "ScriptedTokenPage.h"
#include "ServerProcess.h"
#include "TestMain.h"
#include "TestPrinting.h"

#include "platform/AppConfig.h"
#include "platform/AuthClient.h"
#include "platform/Console.h"
#include "platform/SecretStore.h"
#include "screens/model/LoginViewModel.h"
#include "screens/model/RecaptchaService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The one password of both accounts made in initTestCase(); rows that need a failing sign-in pass
// something else.
const QString password = QStringLiteral("correct horse battery");
const QString verified = QStringLiteral("verified@example.com");
const QString unverified = QStringLiteral("unverified@example.com");

using Answer = TokenPageScript::Answer;
using Response = LocalHttpServer::Response;

// One view model with its own sign-in client and token service, as the root view has, configured
// as the app is at start-up.
struct Fixture {
    // Read when the fixture is constructed, and the first member because the token service and the
    // view model are built from it. Tests therefore set the environment, including useBackend(),
    // before they create a fixture.
    const AppConfig config = AppConfig::fromEnvironment();
    std::shared_ptr<TokenPageScript> script = std::make_shared<TokenPageScript>();
    std::unique_ptr<AuthClient> auth;
    std::unique_ptr<RecaptchaService> recaptcha;
    std::unique_ptr<LoginViewModel> model;

    // The sign-in client gets the given server directly, while the backend address comes from the
    // configuration. That is how a row can replace or cut off the backend and still sign in at the
    // real service.
    Fixture(const QString& serverBase, Answer answer)
        : auth(std::make_unique<AuthClient>(QUrl(serverBase + QStringLiteral("/auth/v1")), keyring()))
        , recaptcha(std::make_unique<RecaptchaService>(config, scriptedPages(script)))
        , model(std::make_unique<LoginViewModel>(*auth, *recaptcha, config.flaskAPIURL))
    {
        // Set after the page factory was given the script. That works because the script is shared
        // and no page is loaded before an operation starts.
        script->answer = answer;
        // A page that never answers ends only at the time-out, kept short to be seen. Every other
        // page keeps the generous configured one: its token takes a round trip to the account
        // server, which on a loaded machine can outlast a short time-out.
        if (answer == Answer::never)
            recaptcha->setTimeoutMs(500);
    }

    void fill(const QString& email, const QString& pass)
    {
        model->setEmail(email);
        model->setPassword(pass);
    }
};

} // namespace

// Lets the kind of page answer stand as a column of test data.
Q_DECLARE_METATYPE(TokenPageScript::Answer)
Q_DECLARE_METATYPE(LocalHttpServer::Response)

class TestLoginViewModel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void login_data();
    void login();
    void createAccount_data();
    void createAccount();
    void requestPasswordReset_data();
    void requestPasswordReset();
    void lateTokenReachesNoViewModel();

private:
    // Points the backend at the stand-in ("stand-in"), at nothing ("down") or at the server.
    void useBackend(const QString& backend);

    // Declared before the server, so the directory holding the server's data is removed only after
    // the server object is gone.
    QTemporaryDir m_root;
    std::unique_ptr<ServerProcess> m_server;
    // Made anew for each row by init(), so its list of recorded requests and its routes start
    // empty.
    std::unique_ptr<LocalHttpServer> m_standIn;
};

void TestLoginViewModel::initTestCase()
{
    // One server serves all the tests, so accounts and mails left by one row are still there for
    // the next. Rows have to allow for that.
    m_server = startTestServer(m_root.filePath(QStringLiteral("data")));
    QVERIFY(m_server);
    QVERIFY(m_server->createAccount(verified, password, true));
    QVERIFY(m_server->createAccount(unverified, password, false));
}

void TestLoginViewModel::init()
{
    // A session stored by an earlier successful row could make the next client start signed in.
    // Having nothing to remove is fine; only a failed removal stops the test.
    QVERIFY(keyring().remove(AuthClient::sessionItemName) != SecretStore::Status::failed);
    m_standIn = std::make_unique<LocalHttpServer>();
    QVERIFY(m_standIn->isListening());
    // Serves as the address of both sign-in service and backend until useBackend() redirects the
    // latter.
    qputenv("VENDRAKE_SERVER_URL", m_server->baseURL().toUtf8());
    qputenv("VENDRAKE_RECAPTCHA_TIMEOUT_MS", "60000");
}

void TestLoginViewModel::cleanup()
{
    // The last name is set by useBackend() only. Left behind, it would send the next "server" row
    // to an address that is no longer served.
    for (const char* name : {"VENDRAKE_SERVER_URL", "VENDRAKE_RECAPTCHA_TIMEOUT_MS", "VENDRAKE_FLASK_API_URL"})
        qunsetenv(name);
    m_standIn.reset();
}

void TestLoginViewModel::useBackend(const QString& backend)
{
    // The name "server" matches neither branch and sets nothing, which leaves the backend at the
    // address derived from VENDRAKE_SERVER_URL.
    if (backend == QLatin1String("stand-in"))
        qputenv("VENDRAKE_FLASK_API_URL", m_standIn->url().toString().toUtf8());
    else if (backend == QLatin1String("down"))
        qputenv("VENDRAKE_FLASK_API_URL", QStringLiteral("http://127.0.0.1:%1").arg(unusedLocalPort()).toUtf8());
}

void TestLoginViewModel::login_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<Answer>("token");
    QTest::addColumn<QString>("backend");     // "server", "stand-in" (answering standIn) or "down"
    QTest::addColumn<Response>("standIn");
    QTest::addColumn<QVariant>("message");    // the status line afterwards; invalid: absent
    QTest::addColumn<QStringList>("console"); // the lines printed (a trailing "*" matches any end)
    QTest::addColumn<bool>("signedIn");

    const Response none;
    // The console lines of a login in the order they can appear: start, token, the backend's
    // verdict, then the outcome at the sign-in service.
    const QString started = QStringLiteral("🔒 Initiating reCAPTCHA verification...");
    const QString gotToken = QStringLiteral("✅ reCAPTCHA token obtained. Proceeding to API login.");
    const QString accepted = QStringLiteral("✅ Flask API login successful via reCAPTCHA gate.");
    const QString refused = QStringLiteral("⚠️ Flask API refused the login; falling back to direct sign-in with the authentication service.");
    const QString verifiedLine = QStringLiteral("✅ Signed in with the authentication service; the email address is verified.");
    const QString wrong = QStringLiteral("The email address or password is incorrect.");

    // Missing input is refused before anything is printed or loaded, hence the empty list of
    // lines.
    QTest::newRow("empty address") << "" << password << Answer::token << "server" << none
                                   << QVariant("Email and password are required.") << QStringList() << false;
    QTest::newRow("empty password") << verified << "" << Answer::token << "server" << none
                                    << QVariant("Email and password are required.") << QStringList() << false;
    QTest::newRow("page posts ERROR") << verified << password << Answer::error << "stand-in" << none
                                      << QVariant("Security verification failed. Please try again.")
                                      << QStringList{started, "❌ reCAPTCHA failed: Token was nil or timed out."} << false;
    QTest::newRow("page never answers") << verified << password << Answer::never << "stand-in" << none
                                        << QVariant("Security verification failed. Please try again.")
                                        << QStringList{started, "❌ reCAPTCHA failed: Token was nil or timed out."} << false;
    // Where the browser engine would end the process, the user reads why instead.
    QTest::newRow("engine refuses the page") << verified << password << Answer::refuse << "stand-in" << none
                                             << QVariant(TokenPageScript().refusalText)
                                             << QStringList{started, "❌ reCAPTCHA failed: Token was nil or timed out."} << false;
    // An invalid QVariant stands for no status line, which login() compares as nullopt and not as
    // an empty text.
    QTest::newRow("backend accepts") << verified << password << Answer::token << "server" << none << QVariant()
                                     << QStringList{started, gotToken, accepted, verifiedLine} << true;
    // An unreachable backend does not block the user; the sign-in service decides alone. The
    // error's wording comes from the network layer, so only its start is compared.
    QTest::newRow("backend down") << verified << password << Answer::token << "down" << none << QVariant()
                                  << QStringList{started, gotToken, "❌ API Error: *", verifiedLine} << true;
    // The body claims success but the status code is 500, and the code wins: the answer counts as
    // a refusal.
    QTest::newRow("backend answers 500") << verified << password << Answer::token << "stand-in"
                                         << Response::json(500, R"({"status": "success"})") << QVariant()
                                         << QStringList{started, gotToken, refused, verifiedLine} << true;
    QTest::newRow("backend answers status error") << verified << password << Answer::token << "stand-in"
                                                  << Response::json(200, R"({"status": "error"})") << QVariant()
                                                  << QStringList{started, gotToken, refused, verifiedLine} << true;
    // The value is compared with its case, so "SUCCESS" is a refusal like any other word.
    QTest::newRow("backend answers SUCCESS in capitals") << verified << password << Answer::token << "stand-in"
                                                         << Response::json(200, R"({"status": "SUCCESS"})") << QVariant()
                                                         << QStringList{started, gotToken, refused, verifiedLine} << true;
    // The right entry inside a list does not count; the answer itself has to be an object.
    QTest::newRow("backend answers a list") << verified << password << Answer::token << "stand-in"
                                            << Response::json(200, R"([{"status": "success"}])") << QVariant()
                                            << QStringList{started, gotToken, refused, verifiedLine} << true;
    // The backend's acceptance signs nobody in. The password is still checked by the sign-in
    // service, and its refusal is what the user reads.
    QTest::newRow("backend accepts what the service refuses") << verified << "wrong password" << Answer::token << "stand-in"
                                                              << Response::json(200, R"({"status": "success"})") << QVariant(wrong)
                                                              << QStringList{started, gotToken, accepted, "❌ Login error: " + wrong}
                                                              << false;
    // The password is right and the service accepts it, yet the user must not end up signed in
    // while the address is unverified.
    QTest::newRow("address not verified") << unverified << password << Answer::token << "server" << none
                                          << QVariant("Email not verified. Please check your inbox.")
                                          << QStringList{started, gotToken, accepted, "⚠️ User signed in but email is not verified."}
                                          << false;
    // Blanks count as filled and go out unchanged.
    QTest::newRow("address of blanks") << "   " << password << Answer::token << "stand-in" << Response::json(401, "{}")
                                       << QVariant(wrong) << QStringList{started, gotToken, refused, "❌ Login error: " + wrong}
                                       << false;
}

void TestLoginViewModel::login()
{
    QFETCH(QString, email);
    QFETCH(QString, pass);
    QFETCH(Answer, token);
    QFETCH(QString, backend);
    QFETCH(Response, standIn);
    QFETCH(QVariant, message);
    QFETCH(QStringList, console);
    QFETCH(bool, signedIn);
    m_standIn->route("POST", QStringLiteral("/api/auth/login"), standIn);
    // Comes before the fixture, whose configuration is read on construction.
    useBackend(backend);

    Fixture fixture(m_server->baseURL(), token);
    fixture.fill(email, pass);
    // Attached after the fields are filled and just before login(), so it counts the changes of
    // this one attempt.
    QSignalSpy loading(fixture.model.get(), &LoginViewModel::isLoadingChanged);
    ConsoleCapture capture;
    fixture.model->login();
    const bool started = !email.isEmpty() && !pass.isEmpty();
    // The flag has to be up as soon as login() returns, before the event loop runs, and has to
    // stay down for missing input.
    QCOMPARE(fixture.model->isLoading(), started);
    if (started)
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.model->isLoading(), 30000);
    // One change up and one down. A login refused for missing input must not flicker the flag at
    // all.
    QCOMPARE(loading.size(), started ? 2 : 0);

    QCOMPARE(fixture.model->errorMessage(), message.isValid() ? std::optional<QString>(message.toString()) : std::nullopt);
    const QStringList lines = capture.lines();
    // Compared first because the loop below indexes both lists by the same position; a mismatch
    // ends the test here.
    QCOMPARE(lines.size(), console.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // "❌ API Error: *" is cut by one character, and the line then has to start with "❌ API
        // Error: ".
        if (console.at(i).endsWith(QLatin1Char('*')))
            QVERIFY2(lines.at(i).startsWith(console.at(i).chopped(1)), qPrintable(lines.at(i)));
        else
            QCOMPARE(lines.at(i), console.at(i));
    }
    // The password must not be printed. An empty one is left out because every string contains the
    // empty string.
    for (const QString& line : lines)
        QVERIFY2(!line.contains(pass) || pass.isEmpty(), qPrintable(line));

    QCOMPARE(fixture.auth->currentUser().has_value(), signedIn);
    QCOMPARE(fixture.model->email(), email);
    // A successful sign-in clears the password; every other end keeps it.
    QCOMPARE(fixture.model->password(), signedIn ? QString() : pass);
    // One page load per attempt. A refused page is turned away before it loads, so it counts as
    // none, as does a login with missing input.
    QCOMPARE(fixture.script->loads, started && token != Answer::refuse ? 1 : 0);

    // Without a token nothing reaches the backend; with one, the request has its fixed form.
    const QList<LocalHttpServer::Request> requests = m_standIn->requests(QStringLiteral("/api/auth/login"));
    if (backend != QLatin1String("stand-in"))
        return;
    // Exactly one request when there was a token, so the backend is not asked twice; none when the
    // verification failed.
    QCOMPARE(requests.size(), token == Answer::token ? 1 : 0);
    if (requests.isEmpty())
        return;
    const LocalHttpServer::Request& request = requests.first();
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // Parsing the body and writing it out again has to give the same bytes, which fixes the
    // compact form and the key order that Qt's JSON writer uses.
    QCOMPARE(request.body, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // With the four fields checked below, this rules out any additional one.
    QCOMPARE(body.size(), 4);
    QCOMPARE(body.value("email").toString(), email);
    QCOMPARE(body.value("password").toString(), pass);
    QCOMPARE(body.value("platform").toString(), QStringLiteral("ios"));
    // A real token cannot be predicted, so only its presence is checked. The loop below relies on
    // this too, since a search for an empty token would match every line.
    QVERIFY(!body.value("recaptcha_token").toString().isEmpty());
    for (const QString& line : lines)
        QVERIFY(!line.contains(body.value("recaptcha_token").toString()));
}

void TestLoginViewModel::createAccount_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<Answer>("token");
    QTest::addColumn<bool>("breakMailbox");
    QTest::addColumn<QString>("message");
    // Whether the account exists on the server afterwards, which is not the same as success: when
    // the verification mail fails, the account is there but the message is an error.
    QTest::addColumn<bool>("created");

    QTest::newRow("empty password") << "fresh@example.com" << "" << Answer::token << false << "Email and password are required."
                                    << false;
    QTest::newRow("no token") << "fresh@example.com" << password << Answer::error << false << "Security verification failed."
                              << false;
    QTest::newRow("no token in time") << "fresh@example.com" << password << Answer::never << false
                                      << "Security verification failed." << false;
    // The expected text is taken from a default script, the same source the fixture's script has
    // it from, so the two cannot differ.
    QTest::newRow("engine refuses the page") << "fresh@example.com" << password << Answer::refuse << false
                                             << TokenPageScript().refusalText << false;
    // This address was registered in initTestCase().
    QTest::newRow("address taken") << verified << password << Answer::token << false
                                   << "The email address is already in use by another account." << false;
    QTest::newRow("badly formatted address") << "fresh at example" << password << Answer::token << false
                                             << "The email address is badly formatted." << false;
    // Has an address of its own because the account remains on the server after the failure. With
    // the address of the last row, that row would find it taken.
    QTest::newRow("verification mail fails") << "unmailed@example.com" << password << Answer::token << true
                                             << "The verification email could not be sent. Please try again." << true;
    // The earlier rows with this address stop before an account is made, so it is still free here.
    QTest::newRow("created") << "fresh@example.com" << password << Answer::token << false
                             << "SUCCESS: Account created! Please verify your email at fresh@example.com before logging in." << true;
}

void TestLoginViewModel::createAccount()
{
    QFETCH(QString, email);
    QFETCH(QString, pass);
    QFETCH(Answer, token);
    QFETCH(bool, breakMailbox);
    QFETCH(QString, message);
    QFETCH(bool, created);

    // A file where the mailbox folder was: the server cannot deliver.
    const QString mailbox = m_server->mailboxFolder();
    if (breakMailbox) {
        // The folder has to go before a file can take its name. The file stays on disk when the
        // object closes it at the end of this block.
        QVERIFY(QDir(mailbox).removeRecursively());
        QFile blocker(mailbox);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    // Runs on an early return from a failed check as well, so later rows get a working mailbox.
    // The file is removed first, since a folder cannot be made under its name.
    auto restoreMailbox = qScopeGuard([&] {
        if (breakMailbox) {
            QFile::remove(mailbox);
            QDir().mkpath(mailbox);
        }
    });

    Fixture fixture(m_server->baseURL(), token);
    fixture.fill(email, pass);
    QList<bool> creating;
    // Stores the flag's value at each change, so the order can be checked as well as the number.
    connect(fixture.model.get(), &LoginViewModel::isCreatingAccountChanged, this,
            [&] { creating.append(fixture.model->isCreatingAccount()); });
    ConsoleCapture capture;
    fixture.model->createAccount();
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.model->isCreatingAccount(), 30000);
    // Holds for the row with the empty password too: unlike login(), this operation raises and
    // lowers its flag even when the input is refused.
    QCOMPARE(creating, (QList<bool>{true, false}));
    QVERIFY(!fixture.model->isLoading());
    QCOMPARE(fixture.model->errorMessage(), std::optional<QString>(message));
    // Account creation prints nothing, whether it succeeds or fails.
    QCOMPARE(capture.lines(), QStringList());

    // Whatever happened, the new account is not left signed in.
    QCOMPARE(fixture.auth->currentUser(), std::nullopt);
    QCOMPARE(fixture.model->email(), email);
    const bool succeeded = message.startsWith(QLatin1String("SUCCESS"));
    // Cleared only when the message reports success. After a failed verification mail it is kept,
    // although the account exists by then.
    QCOMPARE(fixture.model->password(), succeeded ? QString() : pass);
    if (created) {
        // The account exists and can sign in, unverified.
        HttpClient http(m_server->baseURL());
        // Asked over plain HTTP, past the view model, so the answer shows what the server holds
        // and leaves the fixture's client signed out.
        const HttpReply signIn = http.postJson(QStringLiteral("/auth/v1/sessions"), {{"email", email}, {"password", password}});
        QCOMPARE(signIn.status, 200);
        QCOMPARE(signIn.json().value("user").toObject().value("emailVerified").toBool(), false);
        // A link exists exactly when the mailbox was working. The guard has not run yet, so a
        // broken mailbox is still broken here.
        QCOMPARE(m_server->latestLink(QStringLiteral("verify-email"), email).isEmpty(), breakMailbox);
    }
}

void TestLoginViewModel::requestPasswordReset_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("backend");
    QTest::addColumn<Response>("standIn");
    QTest::addColumn<QString>("message");

    const QString sent = QStringLiteral("SUCCESS: If registered, a reset link has been sent.");
    QTest::newRow("empty address") << "" << "stand-in" << Response() << "Please enter your email address first.";
    QTest::newRow("the server") << verified << "server" << Response() << sent;
    // Any HTTP answer counts as sent, an error status included; only the absence of an answer is
    // reported as a failure.
    QTest::newRow("404") << verified << "stand-in" << Response::text(404, "no such page") << sent;
    QTest::newRow("500") << verified << "stand-in" << Response::json(500, R"({"status": "error"})") << sent;
    // The connection is accepted and then closed without a reply, in contrast to the next row,
    // where there is nothing to connect to.
    QTest::newRow("no answer") << verified << "stand-in" << Response::dropped() << "Request failed. Please check your connection.";
    QTest::newRow("backend down") << verified << "down" << Response() << "Request failed. Please check your connection.";
}

void TestLoginViewModel::requestPasswordReset()
{
    QFETCH(QString, email);
    QFETCH(QString, backend);
    QFETCH(Response, standIn);
    QFETCH(QString, message);
    standIn.delayMs = 200;
    m_standIn->route("POST", QStringLiteral("/api/password_reset/request"), standIn);
    useBackend(backend);

    Fixture fixture(m_server->baseURL(), Answer::token);
    fixture.fill(email, password);
    // A status line from before stays until the answer comes.
    fixture.fill(QString(), QString());
    // A login with both fields empty is refused at once and leaves a status line without any
    // network traffic.
    fixture.model->login();
    const std::optional<QString> earlier = fixture.model->errorMessage();
    QVERIFY(earlier);
    fixture.fill(email, password);
    // Counted beforehand because the server is shared and may hold mails from earlier rows.
    const qsizetype mailsBefore = m_server->mails(QStringLiteral("reset-password")).size();

    ConsoleCapture capture;
    fixture.model->requestPasswordReset();
    // An empty address is refused within the call, so there is no waiting state and the new
    // message is already in place.
    if (!email.isEmpty()) {
        QVERIFY(fixture.model->isLoading());
        QCOMPARE(fixture.model->errorMessage(), earlier);
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.model->isLoading(), 30000);
    }
    QVERIFY(!fixture.model->isLoading());
    QCOMPARE(fixture.model->errorMessage(), std::optional<QString>(message));
    QCOMPARE(capture.lines(), QStringList());
    // A password reset needs no token, so no page may be loaded.
    QCOMPARE(fixture.script->loads, 0);
    QCOMPARE(fixture.auth->currentUser(), std::nullopt);
    // The reset leaves the typed password alone, also when it reports success.
    QCOMPARE(fixture.model->password(), password);

    // The server mails the link just after its answer.
    if (backend == QLatin1String("server"))
        QTRY_COMPARE(m_server->mails(QStringLiteral("reset-password")).size(), mailsBefore + 1);
    if (backend != QLatin1String("stand-in"))
        return;
    const QList<LocalHttpServer::Request> requests = m_standIn->requests(QStringLiteral("/api/password_reset/request"));
    // A connection dropped without an answer may be tried again by the network stack.
    QCOMPARE(requests.isEmpty(), email.isEmpty());
    // Each attempt has to carry the same fixed body, holding the address and nothing else.
    for (const LocalHttpServer::Request& request : requests) {
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.body, QJsonDocument(QJsonObject{{"email", email}}).toJson(QJsonDocument::Compact));
    }
}

void TestLoginViewModel::lateTokenReachesNoViewModel()
{
    Fixture fixture(m_server->baseURL(), Answer::token);
    // Keeps the token on its way long enough for the view model to be destroyed first.
    fixture.script->delayMs = 200;
    fixture.fill(verified, password);
    fixture.model->login();
    // Only the view model goes. The token service and the sign-in client live on, so the token
    // still arrives and finds its requester gone.
    fixture.model.reset();
    QTRY_VERIFY_WITH_TIMEOUT(fixture.recaptcha->isIdle(), 30000);
    // A sign-in started by the late token would end at the account server; nothing marks one
    // that never started, so a short wait stands for the time it would take.
    QTest::qWait(300);
    // The account is verified and the password right, so a sign-in set off by the late token would
    // succeed and show here.
    QCOMPARE(fixture.auth->currentUser(), std::nullopt);
}

VENDRAKE_TEST_MAIN_CORE(TestLoginViewModel)
#include "tst_loginviewmodel.moc"
