// The account sheet with the app's own sign-in client against the real account server and a
// real keyring: the card, sign-out, the confirmation, deletion at the backend and then at the
// sign-in service. Where the backend must answer otherwise, a local stand-in takes its place
// and records what it got.
#include "LocalHttpServer.h"
#include "ScreenHarness.h"
#include "ServerProcess.h"

#include "platform/AppConfig.h"
#include "platform/AuthClient.h"
#include "platform/Console.h"
#include "platform/SecretStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Response = LocalHttpServer::Response;

namespace {

// Used both to create accounts and by accountExists() to open a session, so the two must agree or
// every account would seem to be gone.
const QString password = QStringLiteral("correct horse battery");

// The account sheet as the dashboard presents it.
const QByteArray presenter = R"(
    import QtQuick
    import VendrakeTessaly.screens
    import VendrakeTessaly.components
    Item {
        property alias showingAccountSheet: accountSheet.presented
        Sheet {
            id: accountSheet
            objectName: "accountSheet"
            content: Component { AccountView {} }
        }
    }
)";

} // namespace

// Lets a Response be stored in a test data column and fetched again. It has to stand outside the
// unnamed namespace because it specialises a Qt template.
Q_DECLARE_METATYPE(LocalHttpServer::Response)

class TestAccountView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void withNobodySignedInNothingIsSent();
    void logoutSignsOutAndCloses();
    void deletionRemovesTheAccountEverywhere();
    void backendRefusalKeepsTheAccount_data();
    void backendRefusalKeepsTheAccount();
    void unreachableBackendShowsTheTransportError();
    void secondDeletionIsIgnoredWhileOneRuns();
    void failedDeletionAtTheSignInService();

private:
    // Signs a new verified account in with the app's client; its user.
    std::optional<AuthUser> signIn(const QString& email);
    // The signed-in user's current token, or an empty string if none arrives in time.
    QString idToken();
    // Opens the account sheet; its window.
    QQuickWindow* openSheet(ScreenHarness& harness);
    // Presses "Delete Account" and then "Delete" in the confirmation.
    bool confirmDeletion(QQuickWindow* sheet);
    // Signs a new account in, lets the stand-in answer for the backend, opens the sheet and
    // confirms the deletion; the sheet.
    QQuickWindow* deleteWithBackendAnswer(ScreenHarness& harness, const QString& email, const Response& answer);
    // Null when the screen or the alert cannot be found.
    static QObject* alert(QQuickWindow* sheet, const QString& name);
    static bool clickAlertButton(QObject* alert, int index);
    void useStandIn(bool standIn);
    bool accountExists(const QString& email);

    // Holds the server's data for the whole run. Being declared before the server, it is destroyed
    // after it, so the directory is not removed under a running process.
    QTemporaryDir m_root;
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<LocalHttpServer> m_standIn;
    // What the screens of a test's harness reach, as the app would provide them.
    AppConfig m_config;
    std::unique_ptr<AuthClient> m_auth;
    // Never reset between rows, so each row of a data-driven test gets an address the shared
    // server has not seen yet.
    int m_accounts = 0;
};

void TestAccountView::initTestCase()
{
    // One server serves all the tests and keeps their accounts, which is why each test uses its
    // own email address.
    m_server = startTestServer(m_root.filePath(QStringLiteral("data")));
    QVERIFY(m_server);
    // Clears a session that an earlier run may have left in the keyring. Having nothing to remove
    // is fine; only a keyring failure stops the tests.
    QVERIFY(keyring().remove(AuthClient::sessionItemName) != SecretStore::Status::failed);
    // Must be set before init() runs, because init() builds the configuration from the
    // environment.
    qputenv("VENDRAKE_SERVER_URL", m_server->baseURL().toUtf8());
}

void TestAccountView::init()
{
    m_standIn = std::make_unique<LocalHttpServer>();
    QVERIFY(m_standIn->isListening());
    // Reading the environment again also undoes any backend address the previous test put into the
    // configuration.
    m_config = AppConfig::fromEnvironment();
    m_auth = std::make_unique<AuthClient>(m_config.authServiceURL, keyring());
}

void TestAccountView::cleanup()
{
    // Signing out comes first, while the client still exists, so that the next test's client does
    // not begin with this user's session.
    m_auth->signOut();
    m_auth.reset();
    m_standIn.reset();
}

void TestAccountView::useStandIn(bool standIn)
{
    // Only the backend's address changes. The sign-in client was built with its own address in
    // init() and keeps talking to the real server either way.
    m_config.flaskAPIURL = standIn ? m_standIn->url() : AppConfig::fromEnvironment().flaskAPIURL;
}

std::optional<AuthUser> TestAccountView::signIn(const QString& email)
{
    if (!m_server->createAccount(email, password, true))
        return std::nullopt;
    bool done = false;
    // The callback only marks the end of the attempt. A refused sign-in therefore comes out as no
    // current user, which the callers see as an empty result.
    m_auth->signIn(email, password, this, [&done](const std::optional<AuthUser>&, const std::optional<AuthError>&) {
        done = true;
    });
    if (!QTest::qWaitFor([&done] { return done; }, 30000))
        return std::nullopt;
    return m_auth->currentUser();
}

QString TestAccountView::idToken()
{
    QString token;
    bool done = false;
    m_auth->getIDToken(this, [&](const QString& value, const std::optional<AuthError>&) {
        token = value;
        done = true;
    });
    return QTest::qWaitFor([&done] { return done; }, 30000) ? token : QString();
}

bool TestAccountView::accountExists(const QString& email)
{
    // Asks the server directly instead of through the app's client, so the check leaves the
    // signed-in user alone. Any status other than 200 counts as "no such account".
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    return HttpClient(m_server->baseURL()).postJson(QStringLiteral("/auth/v1/sessions"), body).status == 200;
}

QQuickWindow* TestAccountView::openSheet(ScreenHarness& harness)
{
    // The services have to be registered before the presenter is loaded, so that the screen finds
    // them when it is created.
    harness.services().provide(*m_auth);
    harness.services().provide<const AppConfig>(m_config);
    QQuickItem* root = harness.loadInline(presenter);
    if (!root)
        return nullptr;
    root->setProperty("showingAccountSheet", true);
    // Waiting for the window processes events, during which it could be destroyed; the QPointer
    // then returns null instead of a dangling address.
    QPointer<QQuickWindow> sheet = harness.sheetWindow(QStringLiteral("accountSheet"));
    if (!sheet || !QTest::qWaitForWindowExposed(sheet))
        return nullptr;
    return sheet;
}

QObject* TestAccountView::alert(QQuickWindow* sheet, const QString& name)
{
    // Searches below the account screen with findChild on plain QObjects, because an alert is not
    // necessarily an item in the window's item tree.
    QQuickItem* screen = ScreenHarness::itemIn(sheet, QStringLiteral("accountView"));
    return screen ? screen->findChild<QObject*>(name) : nullptr;
}

bool TestAccountView::clickAlertButton(QObject* alert, int index)
{
    // The buttons are looked up in the alert's own content item. They are numbered from 0: in the
    // confirmation 0 is "Cancel" and 1 is "Delete".
    auto* content = alert->property("contentItem").value<QQuickItem*>();
    return content && ScreenHarness::click(ScreenHarness::itemIn(content, QStringLiteral("alertButton%1").arg(index)));
}

bool TestAccountView::confirmDeletion(QQuickWindow* sheet)
{
    if (!ScreenHarness::click(ScreenHarness::itemIn(sheet, QStringLiteral("deleteAccountButton"))))
        return false;
    QObject* confirmation = alert(sheet, QStringLiteral("deleteConfirmationAlert"));
    // The click has to wait until the alert reports that it is open, since before that its buttons
    // may not take input.
    if (!confirmation || !QTest::qWaitFor([confirmation] { return confirmation->property("opened").toBool(); }))
        return false;
    // True means only that "Delete" was clicked; the deletion itself is still running, and the
    // caller waits for its outcome.
    return clickAlertButton(confirmation, 1);
}

QQuickWindow* TestAccountView::deleteWithBackendAnswer(ScreenHarness& harness, const QString& email,
                                                      const Response& answer)
{
    if (!signIn(email))
        return nullptr;
    // The route and the address are set before the sheet opens, so the first request already meets
    // the prepared answer. The account itself is real and lives on the test server.
    m_standIn->route("POST", QStringLiteral("/api/users/delete"), answer);
    useStandIn(true);
    QQuickWindow* sheet = openSheet(harness);
    return sheet && confirmDeletion(sheet) ? sheet : nullptr;
}

void TestAccountView::withNobodySignedInNothingIsSent()
{
    useStandIn(true);
    ScreenHarness harness;
    QPointer<QQuickWindow> sheet = openSheet(harness);
    QVERIFY(sheet);
    QCOMPARE(ScreenHarness::sizeOf(sheet), QSize(400, 450));
    QCOMPARE(sheet->title(), QStringLiteral("Account — VendrakeTessaly"));
    QCOMPARE(ScreenHarness::itemIn(sheet, QStringLiteral("userEmail"))->property("text").toString(),
             QStringLiteral("No email found"));

    // The confirmation, then "Cancel": nothing happens.
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(sheet, QStringLiteral("deleteAccountButton"))));
    QObject* confirmation = alert(sheet, QStringLiteral("deleteConfirmationAlert"));
    QVERIFY(confirmation);
    QTRY_VERIFY(confirmation->property("opened").toBool());
    QCOMPARE(confirmation->property("title").toString(), QStringLiteral("Delete Account?"));
    QCOMPARE(confirmation->property("message").toString(),
             QStringLiteral("Are you sure you want to permanently delete your account? This action cannot be undone. "
                            "All your data will be removed from our servers."));
    QVERIFY(clickAlertButton(confirmation, 0));
    QTRY_VERIFY(!confirmation->property("visible").toBool());
    QObject* error = alert(sheet, QStringLiteral("deleteErrorAlert"));
    // Cancelling must not lead to the error alert that a confirmed deletion without a user brings
    // up below.
    QVERIFY(!error->property("visible").toBool());

    // "Delete": the error, and no request.
    QVERIFY(confirmDeletion(sheet));
    QTRY_VERIFY(error->property("opened").toBool());
    QCOMPARE(error->property("title").toString(), QStringLiteral("Error"));
    QCOMPARE(error->property("message").toString(), QStringLiteral("No user logged in"));
    QVERIFY(clickAlertButton(error, 0));
    QTRY_VERIFY(!error->property("visible").toBool());
    QVERIFY(sheet->isVisible());
    // Checked once at the end, so it covers both the cancelled and the confirmed attempt.
    QCOMPARE(m_standIn->requests().size(), 0);
}

void TestAccountView::logoutSignsOutAndCloses()
{
    const std::optional<AuthUser> user = signIn(QStringLiteral("leaving@example.com"));
    QVERIFY(user);
    ScreenHarness harness;
    QPointer<QQuickWindow> sheet = openSheet(harness);
    QVERIFY(sheet);
    QCOMPARE(ScreenHarness::itemIn(sheet, QStringLiteral("userEmail"))->property("text").toString(),
             QStringLiteral("leaving@example.com"));
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(sheet, QStringLiteral("logoutButton"))));
    QTRY_VERIFY(!sheet);
    // The sheet closed itself, and the presenter's property has to follow, or setting it to true
    // again would change nothing and the sheet could not be reopened.
    QCOMPARE(harness.root()->property("showingAccountSheet").toBool(), false);
    QCOMPARE(m_auth->currentUser(), std::nullopt);
    // Logging out ends the session only; the account can still be signed in to.
    QVERIFY(accountExists(QStringLiteral("leaving@example.com")));
}

void TestAccountView::deletionRemovesTheAccountEverywhere()
{
    const QString email = QStringLiteral("gone@example.com");
    QVERIFY(signIn(email));
    ConsoleCapture console;
    ScreenHarness harness;
    QPointer<QQuickWindow> sheet = openSheet(harness);
    QVERIFY(sheet);
    // The string form of the signal is needed because the alert is known only as a QObject. The
    // spy also catches an error that appears and is gone again before the sheet closes.
    QSignalSpy errorShown(alert(sheet, QStringLiteral("deleteErrorAlert")), SIGNAL(opened()));
    QVERIFY(confirmDeletion(sheet));
    // The sheet closing by itself is the sign of success; after a failure it stays open with the
    // error.
    QTRY_VERIFY_WITH_TIMEOUT(!sheet, 30000);
    QCOMPARE(errorShown.size(), 0);
    QCOMPARE(m_auth->currentUser(), std::nullopt);
    QVERIFY(!accountExists(email));
    // The list is compared in order, so the backend's deletion has to be reported before the
    // account's.
    QCOMPARE(console.lines().filter(QRegularExpression(QStringLiteral("^(✅ Backend|Account deleted)"))),
             (QStringList{"✅ Backend deletion successful", "Account deleted successfully"}));
}

void TestAccountView::backendRefusalKeepsTheAccount_data()
{
    QTest::addColumn<Response>("answer");
    QTest::addColumn<QString>("message");

    QTest::newRow("not found") << Response::json(404, R"({"status":"error"})")
                               << "Server error (404): Unable to delete account";
    // Only 200 counts.
    QTest::newRow("no content") << Response::json(204, QByteArray()) << "Server error (204): Unable to delete account";
    QTest::newRow("created") << Response::json(201, "{}") << "Server error (201): Unable to delete account";
    // There is no status to report in this case, so the message is the transport's own text
    // instead of the "Server error" form.
    QTest::newRow("connection dropped") << Response::dropped() << "Connection closed";
}

void TestAccountView::backendRefusalKeepsTheAccount()
{
    QFETCH(Response, answer);
    QFETCH(QString, message);

    const QString email = QStringLiteral("kept%1@example.com").arg(++m_accounts);
    ScreenHarness harness;
    QPointer<QQuickWindow> sheet = deleteWithBackendAnswer(harness, email, answer);
    QVERIFY(sheet);
    // Kept for the comparisons further down: its identifier must be in the request, and the same
    // user must still be signed in afterwards.
    const std::optional<AuthUser> user = m_auth->currentUser();
    QVERIFY(user);
    QObject* error = alert(sheet, QStringLiteral("deleteErrorAlert"));
    QTRY_VERIFY_WITH_TIMEOUT(error->property("opened").toBool(), 30000);
    QCOMPARE(error->property("message").toString(), message);
    QVERIFY(sheet->isVisible());

    // What the backend got: the user's identifier alone, with the identity token as proof. (The
    // network stack sends a request again, once, when the connection dropped without an answer.)
    const QList<LocalHttpServer::Request> requests = m_standIn->requests();
    QCOMPARE(requests.size(), QTest::currentDataTag() == QLatin1String("connection dropped") ? 2 : 1);
    // After a dropped connection this is the repeated request, which must carry the same content
    // as the first.
    const LocalHttpServer::Request& request = requests.last();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QStringLiteral("/api/users/delete"));
    // The bytes are compared with the compact form {"userId":"..."}, so an extra field, or even
    // different spacing, fails the test.
    QCOMPARE(request.body, QJsonDocument(QJsonObject{{QStringLiteral("userId"), user->uid}}).toJson(QJsonDocument::Compact));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // The client is asked for the token again here, so the comparison relies on it handing out the
    // same one it used for the request.
    QCOMPARE(request.header("Authorization"), "Bearer " + idToken().toUtf8());
    // No header of ours beyond those two; the rest are the network stack's own.
    const QSet<QByteArray> stackHeaders{"host", "content-length", "connection", "accept-encoding", "accept-language",
                                        "user-agent", "content-type", "authorization"};
    // Header names do not depend on case, so they are lowered before the lookup; the failing name
    // is printed.
    for (const auto& header : request.headers)
        QVERIFY2(stackHeaders.contains(header.first.toLower()), header.first.constData());

    // The account stays, also at the sign-in service.
    QCOMPARE(m_auth->currentUser(), user);
    useStandIn(false);
    QVERIFY(accountExists(email));
}

void TestAccountView::unreachableBackendShowsTheTransportError()
{
    const QString email = QStringLiteral("offline@example.com");
    QVERIFY(signIn(email));
    // Nothing listens on this port, so the connection is refused at once and no status ever
    // arrives. The address is changed before the sheet is opened.
    m_config.flaskAPIURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(unusedLocalPort()));
    ScreenHarness harness;
    QPointer<QQuickWindow> sheet = openSheet(harness);
    QVERIFY(sheet);
    QVERIFY(confirmDeletion(sheet));
    QObject* error = alert(sheet, QStringLiteral("deleteErrorAlert"));
    QTRY_VERIFY_WITH_TIMEOUT(error->property("opened").toBool(), 30000);
    QCOMPARE(error->property("message").toString(), QStringLiteral("Connection refused"));
    // A backend that cannot be reached leaves the user signed in, so the deletion can be tried
    // again.
    QVERIFY(m_auth->currentUser());
}

void TestAccountView::secondDeletionIsIgnoredWhileOneRuns()
{
    // The backend's answer is held until the second deletion has been confirmed.
    Response held = Response::json(404, "{}");
    // The gate is a shared pointer, so a copy of the answer still refers to the same gate and
    // opening it below releases the request. A 404 keeps the account, which the repeated deletion
    // at the end needs.
    held.gate = std::make_shared<LocalHttpServer::Gate>();
    ScreenHarness harness;
    QPointer<QQuickWindow> sheet = deleteWithBackendAnswer(harness, QStringLiteral("twice@example.com"), held);
    QVERIFY(sheet);
    QObject* confirmation = alert(sheet, QStringLiteral("deleteConfirmationAlert"));
    // Waits for the first confirmation to disappear; otherwise confirmDeletion() could take it for
    // the second one and click a closing alert.
    QTRY_VERIFY(!confirmation->property("visible").toBool());
    // The button stays active; a second confirmed deletion does nothing while the first runs.
    QVERIFY(confirmDeletion(sheet));
    held.gate->open();
    QObject* error = alert(sheet, QStringLiteral("deleteErrorAlert"));
    QTRY_VERIFY_WITH_TIMEOUT(error->property("opened").toBool(), 30000);
    // A second deletion that wrongly started would ask the sign-in service for a token before
    // reaching the stand-in; nothing marks one that never started, so a short wait stands for
    // the time it would take.
    QTest::qWait(800);
    // One request for two confirmed deletions: the second was dropped, not put off until the first
    // had ended.
    QCOMPARE(m_standIn->requests().size(), 1);

    // Once it has ended, the next deletion runs.
    QVERIFY(clickAlertButton(error, 0));
    QTRY_VERIFY(!error->property("visible").toBool());
    // The gate is open by now, so this request is answered without delay. A count of 2 shows that
    // the block was lifted after the failure.
    QVERIFY(confirmDeletion(sheet));
    QTRY_VERIFY_WITH_TIMEOUT(error->property("opened").toBool(), 30000);
    QCOMPARE(m_standIn->requests().size(), 2);
}

void TestAccountView::failedDeletionAtTheSignInService()
{
    // The backend has deleted the account, but the user was signed out before the sign-in
    // service's deletion: that deletion fails and says so.
    Response held = Response::json(200, R"({"status":"success"})");
    held.gate = std::make_shared<LocalHttpServer::Gate>();
    ConsoleCapture console;
    ScreenHarness harness;
    QPointer<QQuickWindow> sheet = deleteWithBackendAnswer(harness, QStringLiteral("halfway@example.com"), held);
    QVERIFY(sheet);
    QTRY_COMPARE(m_standIn->requests().size(), 1);
    // Happens while the backend's answer is held, so when the gate opens the backend reports
    // success but the following step has no user left.
    m_auth->signOut();
    held.gate->open();
    QObject* error = alert(sheet, QStringLiteral("deleteErrorAlert"));
    QTRY_VERIFY_WITH_TIMEOUT(error->property("opened").toBool(), 30000);
    const QString message = error->property("message").toString();
    // The prefix "Error deleting account: " is 24 characters long, so a size above 24 means that a
    // description follows it. The same 24 cuts the description out below.
    QVERIFY2(message.startsWith(QStringLiteral("Error deleting account: ")) && message.size() > 24, qPrintable(message));
    const QString description = message.mid(24);
    QVERIFY(console.contains(QStringLiteral("✅ Backend deletion successful")));
    // The console and the alert must give the same description, so the text taken from the alert
    // is searched for in the captured lines.
    QVERIFY(console.contains(QStringLiteral("Sign-in service deletion error: ") + description));
    // The sheet stays open although the backend succeeded: only a deletion that succeeds at both
    // places closes it.
    QVERIFY(sheet->isVisible());
}

VENDRAKE_TEST_MAIN_GUI(TestAccountView)
#include "tst_accountview.moc"
