// The sign-in client against the real account server, keeping its session in a real keyring
// (a private session bus with an unlocked keyring of the test's own).
#include "LocalHttpServer.h"
#include "OtherUser.h"
#include "ServerProcess.h"
#include "MainLoop.h"
#include "TestMain.h"
#include "TestPrinting.h"

#include "platform/AuthClient.h"
#include "platform/Console.h"
#include "platform/SecretStore.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The one password of the accounts these tests create. It is also the text searched for in the
// kept session, in files and in console lines, so it must not turn up there for another reason.
const QString password = QStringLiteral("correct horse battery");

// Every call a listener gets, in order.
struct ListenerCalls {
    // An entry without a value is a call that said nobody is signed in, so the size counts calls
    // and the entries tell who was signed in at each.
    QList<std::optional<AuthUser>> users;
};

// The listener keeps a reference to the list, not a copy, so the list must still exist whenever a
// call arrives.
AuthClient::StateListener recordInto(ListenerCalls& calls)
{
    return [&calls](const std::optional<AuthUser>& user) { calls.users.append(user); };
}

// One shape for the answers to sign-in, account creation and token requests. The callbacks assign
// it whole from braces, as {true, user, error, token}, so the order of the fields matters.
struct Result {
    bool done = false;
    std::optional<AuthUser> user;
    std::optional<AuthError> error;
    QString token;
};

// The keyring, refusing every write when asked: the one way to have a keyring that fails.
class RefusingStore final : public SecretStore {
public:
    Read read(const QString& name) override { return keyring().read(name); }
    // Reports failure without touching the keyring. Reads and removals still go to the real one,
    // so a later read shows that nothing was stored.
    bool write(const QString&, const QString&, const QByteArray&) override { return false; }
    Status remove(const QString& name) override { return keyring().remove(name); }
};

} // namespace

// Tests the client from outside, through its callbacks, its listeners, the item it keeps in the
// keyring and what the server answers to plain HTTP requests. One server runs for the whole class,
// so accounts outlast the test that made them and each test uses addresses of its own. The keyring
// item is cleared before each test. A new client on the same keyring stands for the next run of
// the application.
class TestAuthClient : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void newAccountIsVerifiedThroughTheMailedLink();
    void failuresLeaveNobodySignedIn_data();
    void failuresLeaveNobodySignedIn();
    void sessionSurvivesRestartsUntilSignOut();
    void sessionEndedAtTheServerEndsAtRestart();
    void tokenRequestsAtOnceShareOneRefresh();
    void deleteUserDeletesOnlyTheSignedInAccount();
    void withoutAKeyringTheSessionEndsWithTheRun();

private:
    std::unique_ptr<AuthClient> makeClient(SecretStore& store = keyring()) const;
    static void signIn(AuthClient& client, const QString& email, const QString& pass, Result& result);
    static std::optional<QByteArray> keptSession();

    // Declared before the server, so it is destroyed after it: the data directory exists for as
    // long as the server object does.
    QTemporaryDir m_root;
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<HttpClient> m_http;
    // Counts the rows of the failure test run so far. Only zero or not zero matters.
    int m_accounts = 0;
};

void TestAuthClient::initTestCase()
{
    m_server = startTestServer(m_root.filePath(QStringLiteral("data")));
    QVERIFY(m_server);
    m_http = std::make_unique<HttpClient>(m_server->baseURL());
}

// Qt Test runs this before every test function and every data row, so no session left by one leaks
// into the next. Only a failed removal stops the test, since there is often nothing to remove.
void TestAuthClient::init()
{
    QVERIFY(keyring().remove(AuthClient::sessionItemName) != SecretStore::Status::failed);
}

std::unique_ptr<AuthClient> TestAuthClient::makeClient(SecretStore& store) const
{
    return std::make_unique<AuthClient>(QUrl(m_server->baseURL() + QStringLiteral("/auth/v1")), store);
}

// Turns the asynchronous sign-in into a blocking step: the wait runs the event loop until the
// callback has filled in the result. A timeout marks the test as failed but returns only from this
// helper, not from the test function that called it.
void TestAuthClient::signIn(AuthClient& client, const QString& email, const QString& pass, Result& result)
{
    QObject context;
    client.signIn(email, pass, &context, [&result](const std::optional<AuthUser>& user, const std::optional<AuthError>& error) {
        result = {true, user, error, {}};
    });
    QTRY_VERIFY_WITH_TIMEOUT(result.done, 30000);
}

// Reads the keyring directly instead of asking a client, so it shows what was really stored. A
// missing item and a failed read both give no value.
std::optional<QByteArray> TestAuthClient::keptSession()
{
    const SecretStore::Read read = keyring().read(AuthClient::sessionItemName);
    if (read.status != SecretStore::Status::ok)
        return std::nullopt;
    return read.data;
}

// The listener's list follows the whole story: nobody, the new unverified user, nobody after
// sign-out, then the verified user. That makes four calls; sending the mail adds none.
void TestAuthClient::newAccountIsVerifiedThroughTheMailedLink()
{
    const QString email = QStringLiteral("new.user@example.com");
    auto client = makeClient();
    ListenerCalls calls;
    QObject context;
    client->addStateDidChangeListener(&context, recordInto(calls));
    QVERIFY(calls.users.isEmpty()); // never during the call that adds it
    QTRY_COMPARE(calls.users.size(), 1);
    QCOMPARE(calls.users.at(0), std::nullopt);

    Result created;
    client->createUser(email, password, &context, [&created](const std::optional<AuthUser>& user, const std::optional<AuthError>& error) {
        created = {true, user, error, {}};
    });
    QTRY_VERIFY_WITH_TIMEOUT(created.done, 30000);
    QVERIFY(!created.error);
    QVERIFY(created.user);
    QCOMPARE(created.user->email, email);
    QVERIFY(!created.user->isEmailVerified);
    // The current user is already set when the callback has run, while the listener's call may
    // still be queued. Hence a plain comparison here and a waiting one for the listener.
    QCOMPARE(client->currentUser(), created.user);
    QTRY_COMPARE(calls.users.size(), 2);
    QCOMPARE(calls.users.at(1), created.user);

    bool mailed = false;
    std::optional<AuthError> mailError;
    client->sendEmailVerification(&context, [&](const std::optional<AuthError>& error) {
        mailed = true;
        mailError = error;
    });
    QTRY_VERIFY(mailed);
    QVERIFY2(!mailError, mailError ? qPrintable(mailError->localizedDescription) : "");
    const QString link = m_server->latestLink(QStringLiteral("verify-email"), email);
    QVERIFY(!link.isEmpty());

    client->signOut();
    QCOMPARE(client->currentUser(), std::nullopt);
    QTRY_COMPARE(calls.users.size(), 3);
    QCOMPARE(calls.users.at(2), std::nullopt);

    // The link is opened over plain HTTP while nobody is signed in. The verified flag then reaches
    // the client with the next sign-in, and the same uid shows it is the same account.
    QCOMPARE(m_http->get(link).status, 200);
    Result signedIn;
    signIn(*client, email, password, signedIn);
    QVERIFY(!signedIn.error);
    QCOMPARE(signedIn.user->uid, created.user->uid);
    QVERIFY(signedIn.user->isEmailVerified);
    QTRY_COMPARE(calls.users.size(), 4);
    QCOMPARE(calls.users.at(3), signedIn.user);
}

// Each row is one failing call. The service column picks the address the client talks to: the real
// server, a port where nothing answers, a stub with a useless answer, or, for "foreign", a
// listener run by another user.
void TestAuthClient::failuresLeaveNobodySignedIn_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("service"); // "server", "down" or "garbled"
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("description"); // empty: any whole sentence

    // A wrong password and an unknown address must give the same code and sentence, so the answer
    // does not tell which addresses have accounts.
    const QString wrong = QStringLiteral("The email address or password is incorrect.");
    QTest::newRow("wrong password") << "signIn" << "keeper@example.com" << "not the password" << "server"
                                    << "invalid_credentials" << wrong;
    QTest::newRow("unknown address") << "signIn" << "nobody@example.com" << password << "server" << "invalid_credentials" << wrong;
    QTest::newRow("address taken") << "createUser" << "keeper@example.com" << password << "server" << "email_exists"
                                   << "The email address is already in use by another account.";
    QTest::newRow("badly formatted address") << "createUser" << "not an address" << password << "server" << "invalid_email"
                                             << "The email address is badly formatted.";
    QTest::newRow("weak password") << "createUser" << "weak@example.com" << "short" << "server" << "weak_password" << "";
    QTest::newRow("service down") << "signIn" << "keeper@example.com" << password << "down" << "network_error"
                                  << "The sign-in service cannot be reached. Please check your connection and try again.";
    QTest::newRow("another user's server") << "signIn" << "keeper@example.com" << password << "foreign" << "untrusted_server"
                                           << "";
    QTest::newRow("answer without a session") << "signIn" << "keeper@example.com" << password << "garbled" << "invalid_response"
                                              << "The sign-in service gave an answer that could not be read. Please try again.";
}

void TestAuthClient::failuresLeaveNobodySignedIn()
{
    QFETCH(QString, operation);
    QFETCH(QString, email);
    QFETCH(QString, pass);
    QFETCH(QString, service);
    QFETCH(QString, code);
    QFETCH(QString, description);
    // Only the first row creates the account. The server keeps it for the later rows, where
    // creating it again would meet an address already taken.
    if (!m_accounts++)
        QVERIFY(m_server->createAccount(QStringLiteral("keeper@example.com"), password, true));

    LocalHttpServer garbled;
    // The status is 200 and the body is valid JSON, but the token is a number and the rest is
    // absent. The failure must therefore come from checking the content, not from the status or
    // the parser.
    garbled.route("POST", QStringLiteral("/auth/v1/.*"), LocalHttpServer::Response::json(200, R"({"idToken": 7})"));
    QUrl url(m_server->baseURL() + QStringLiteral("/auth/v1"));
    if (service == QLatin1String("down"))
        url = QUrl(QStringLiteral("http://127.0.0.1:%1/auth/v1").arg(unusedLocalPort()));
    else if (service == QLatin1String("garbled"))
        url = garbled.url(QStringLiteral("/auth/v1"));
    // Any local user can listen on a loopback port first; the password must not reach them.
    OtherUser::Listener foreign;
    if (service == QLatin1String("foreign")) {
        // Skips this row only; the other rows still run.
        if (!OtherUser::available())
            QSKIP("Needs root to listen as another user.");
        QVERIFY(foreign.start());
        url = QUrl(QStringLiteral("http://127.0.0.1:%1/auth/v1").arg(foreign.port()));
    }
    AuthClient client(url, keyring());
    ListenerCalls calls;
    QObject context;
    client.addStateDidChangeListener(&context, recordInto(calls));

    Result result;
    auto done = [&result](const std::optional<AuthUser>& user, const std::optional<AuthError>& error) {
        result = {true, user, error, {}};
    };
    if (operation == QLatin1String("signIn"))
        client.signIn(email, pass, &context, done);
    else
        client.createUser(email, pass, &context, done);
    QTRY_VERIFY_WITH_TIMEOUT(result.done, 30000);
    QVERIFY(result.error);
    QCOMPARE(result.error->code, code);
    if (description.isEmpty())
        QVERIFY(result.error->localizedDescription.endsWith(QLatin1Char('.')));
    else
        QCOMPARE(result.error->localizedDescription, description);
    QCOMPARE(result.user, std::nullopt);
    QCOMPARE(client.currentUser(), std::nullopt);
    // Listeners hear of a change through queued calls.
    QVERIFY(runQueuedBlocks());
    // The queued calls were run first, so a stray second call would be counted by now. Waiting for
    // a size of 1 would pass before such a call arrived.
    QCOMPARE(calls.users.size(), 1); // the first call only
    QCOMPARE(keptSession(), std::nullopt);
    if (service == QLatin1String("foreign"))
        QCOMPARE(foreign.stop(), 0);
}

void TestAuthClient::sessionSurvivesRestartsUntilSignOut()
{
    const QString email = QStringLiteral("stays@example.com");
    QVERIFY(m_server->createAccount(email, password, true));
    QString uid;
    {
        auto first = makeClient();
        Result result;
        signIn(*first, email, password, result);
        QVERIFY(!result.error);
        uid = result.user->uid;
        // The keyring may be written after the sign-in has answered. Waiting here, before the
        // client is destroyed, makes sure the next run has a session to find.
        QTRY_VERIFY(keptSession());
    }
    QByteArray kept = *keptSession();
    QVERIFY(!kept.contains(password.toUtf8()));

    // Each run finds the user at its listener's first call, and each run's refresh of the
    // one-use refresh token is kept for the next.
    for (int run = 0; run < 3; ++run) {
        auto client = makeClient();
        ListenerCalls calls;
        QObject context;
        client->restoreSession();
        // Added after the restore has begun, the listener must get the user in its first call, not
        // nobody first and the user second.
        client->addStateDidChangeListener(&context, recordInto(calls));
        QTRY_COMPARE(calls.users.size(), 1);
        QVERIFY(calls.users.at(0));
        QCOMPARE(calls.users.at(0)->uid, uid);
        QVERIFY(calls.users.at(0)->isEmailVerified);
        Result token;
        client->getIDToken(&context, [&token](const QString& idToken, const std::optional<AuthError>& error) {
            token = {true, {}, error, idToken};
        });
        QTRY_VERIFY(token.done);
        QVERIFY(!token.error);
        // The server itself accepts the token, so it is more than a string that looks right.
        QCOMPARE(m_http->get(QStringLiteral("/auth/v1/account"), token.token).status, 200);
        // Waits until the stored bytes differ from those of the run before. Ending the run earlier
        // could leave the next one with a refresh token already used up.
        QTRY_VERIFY(keptSession() != std::optional<QByteArray>(kept));
        kept = *keptSession();
        // Refreshing a token does not change who is signed in, so the listener hears nothing.
        QCOMPARE(calls.users.size(), 1);
        // Runs 0 and 1 leave the session for the run after them; only the last one signs out.
        if (run == 2) {
            // Copied first, because the refresh token is still needed after the keyring item is
            // gone.
            const QByteArray keptBeforeSignOut = kept;
            client->signOut();
            QTRY_COMPARE(keptSession(), std::nullopt);
            // Revoked at the service too.
            const QString refreshToken =
                QJsonDocument::fromJson(keptBeforeSignOut).object().value(QLatin1String("refreshToken")).toString();
            // Asked repeatedly, since signing out takes no callback that would tell when the
            // service has dealt with it.
            QTRY_COMPARE(m_http->postJson(QStringLiteral("/auth/v1/sessions/refresh"), {{"refreshToken", refreshToken}}).status, 401);
        }
    }

    auto afterSignOut = makeClient();
    ListenerCalls calls;
    QObject context;
    afterSignOut->restoreSession();
    afterSignOut->addStateDidChangeListener(&context, recordInto(calls));
    QTRY_COMPARE(calls.users.size(), 1);
    QCOMPARE(calls.users.at(0), std::nullopt);
}

void TestAuthClient::sessionEndedAtTheServerEndsAtRestart()
{
    const QString email = QStringLiteral("revoked@example.com");
    QVERIFY(m_server->createAccount(email, password, true));
    {
        auto first = makeClient();
        Result result;
        signIn(*first, email, password, result);
        QVERIFY(!result.error);
        QTRY_VERIFY(keptSession());
    }
    // Ended elsewhere (as a password reset does).
    const QString refreshToken = QJsonDocument::fromJson(*keptSession()).object().value(QLatin1String("refreshToken")).toString();
    // Revoked by a direct request, behind the client's back, so the keyring still holds a session
    // that the server no longer accepts.
    QCOMPARE(m_http->postJson(QStringLiteral("/auth/v1/sessions/revoke"), {{"refreshToken", refreshToken}}).status, 204);

    auto client = makeClient();
    ListenerCalls calls;
    QObject context;
    client->restoreSession();
    client->addStateDidChangeListener(&context, recordInto(calls));
    // Two calls are expected: the kept user first, then nobody once the server has refused the
    // session.
    QTRY_COMPARE_WITH_TIMEOUT(calls.users.size(), 2, 30000);
    QVERIFY(calls.users.at(0));
    QCOMPARE(calls.users.at(1), std::nullopt);
    QCOMPARE(client->currentUser(), std::nullopt);
    QTRY_COMPARE(keptSession(), std::nullopt);
}

void TestAuthClient::tokenRequestsAtOnceShareOneRefresh()
{
    const QString email = QStringLiteral("busy@example.com");
    QVERIFY(m_server->createAccount(email, password, true));
    {
        auto first = makeClient();
        Result result;
        signIn(*first, email, password, result);
        QTRY_VERIFY(keptSession());
    }
    auto client = makeClient();
    ListenerCalls calls;
    QObject context;
    client->addStateDidChangeListener(&context, recordInto(calls));
    client->restoreSession();
    QTRY_VERIFY(client->currentUser());
    // The restore's own check of the session is in flight; three callers join it.
    QList<Result> results(3);
    // The list has its full size before the loop. The callbacks hold references to its elements,
    // so it must not grow or move until all three have answered.
    for (Result& result : results)
        client->getIDToken(&context, [&result](const QString& token, const std::optional<AuthError>& error) {
            result = {true, {}, error, token};
        });
    QTRY_VERIFY(std::all_of(results.begin(), results.end(), [](const Result& r) { return r.done; }));
    for (const Result& result : results) {
        QVERIFY(!result.error);
        // Equal tokens show that the callers shared one refresh. The refresh token works once, so
        // separate refreshes would compete for it.
        QCOMPARE(result.token, results.first().token);
    }
    QVERIFY(client->currentUser());
    QCOMPARE(m_http->get(QStringLiteral("/auth/v1/account"), results.first().token).status, 200);
}

void TestAuthClient::deleteUserDeletesOnlyTheSignedInAccount()
{
    const QString email = QStringLiteral("leaving@example.com");
    QVERIFY(m_server->createAccount(email, password, true));
    auto client = makeClient();
    Result signedIn;
    signIn(*client, email, password, signedIn);
    QVERIFY(!signedIn.error);
    QTRY_VERIFY(keptSession());
    ListenerCalls calls;
    QObject context;
    client->addStateDidChangeListener(&context, recordInto(calls));
    QTRY_COMPARE(calls.users.size(), 1);

    // A user captured by a screen that is no longer the one signed in.
    std::optional<AuthError> staleError;
    bool staleDone = false;
    // Only the uid differs from the signed-in user, and the address still matches, so the refusal
    // must rest on the uid.
    AuthUser stale = *signedIn.user;
    stale.uid = QStringLiteral("0123456789abcdef0123456789abcdef");
    client->deleteUser(stale, &context, [&](const std::optional<AuthError>& error) {
        staleDone = true;
        staleError = error;
    });
    // Even a refusal is not delivered during the call itself, so callers can rely on the callback
    // coming later.
    QVERIFY(!staleDone);
    QTRY_VERIFY(staleDone);
    QVERIFY(staleError);
    QCOMPARE(staleError->code, QStringLiteral("no_current_user"));
    QVERIFY(client->currentUser());

    std::optional<AuthError> error;
    bool done = false;
    client->deleteUser(*signedIn.user, &context, [&](const std::optional<AuthError>& e) {
        done = true;
        error = e;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    QVERIFY(!error);
    QCOMPARE(client->currentUser(), std::nullopt);
    // Call 1 came from adding the listener and call 2 from the real deletion. The refused one
    // added none.
    QTRY_COMPARE(calls.users.size(), 2);
    QCOMPARE(calls.users.at(1), std::nullopt);
    QTRY_COMPARE(keptSession(), std::nullopt);
    // Signing in again must fail, which tells an account deleted at the server from a client that
    // merely signed out.
    Result again;
    signIn(*client, email, password, again);
    QVERIFY(again.error);
}

void TestAuthClient::withoutAKeyringTheSessionEndsWithTheRun()
{
    const QString email = QStringLiteral("no.keyring@example.com");
    QVERIFY(m_server->createAccount(email, password, true));
    RefusingStore refusing;
    // Starts before the client exists, so it catches what the client prints from the beginning.
    ConsoleCapture console;
    auto client = makeClient(refusing);
    Result signedIn;
    signIn(*client, email, password, signedIn);
    QVERIFY(!signedIn.error);
    QVERIFY(client->currentUser());
    QTRY_VERIFY(console.contains(QStringLiteral("⚠️ [AuthClient] The keyring is unavailable: the session ends with this run")));
    Result token;
    QObject context;
    client->getIDToken(&context, [&token](const QString& idToken, const std::optional<AuthError>& error) {
        token = {true, {}, error, idToken};
    });
    QTRY_VERIFY(token.done);
    // Needed for the searches below too: an empty text is contained in every line, so they would
    // say nothing about the token.
    QVERIFY(!token.token.isEmpty());

    // Nothing of the session went anywhere else.
    QCOMPARE(filesContaining(token.token.toUtf8()), QStringList());
    QCOMPARE(filesContaining(password.toUtf8()), QStringList());
    for (const QString& line : console.lines()) {
        QVERIFY(!line.contains(token.token));
        QVERIFY(!line.contains(password));
    }

    // The next run uses the same store, whose reads reach the real keyring. The item was cleared
    // before the test and the write was refused, so nobody is found.
    auto nextRun = makeClient(refusing);
    ListenerCalls calls;
    nextRun->restoreSession();
    nextRun->addStateDidChangeListener(&context, recordInto(calls));
    QTRY_COMPARE(calls.users.size(), 1);
    QCOMPARE(calls.users.at(0), std::nullopt);
}

VENDRAKE_TEST_MAIN_CORE(TestAuthClient)
#include "tst_authclient.moc"
