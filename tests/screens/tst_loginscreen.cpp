// The login screen driven like a user, over a real view model whose sign-in service and backend
// are a local HTTP server answering as each case needs (the texts a service may send are
// the screen's concern here), and a token page that answers as told.
#include "LocalHttpServer.h"
#include "MainLoop.h"
#include "ScreenHarness.h"
#include "ScriptedTokenPage.h"

#include "platform/AppConfig.h"
#include "platform/AuthClient.h"
#include "platform/SecretStore.h"
#include "components/AppPalette.h"
#include "screens/model/RecaptchaService.h"
#include "screens/views/ScreensQmlTypes.h"

#include <QQuickItem>
#include <QtTest>

#include <memory>

namespace {

using Response = LocalHttpServer::Response;

// Body of a successful sign-in answer. Only the verified flag varies, which decides whether the
// view model lets the user in or asks for the address to be verified.
QByteArray session(bool verified)
{
    // The flag goes in as a bare true or false, without quotes, so it parses as a JSON boolean and
    // not as a string.
    return QStringLiteral(R"({"idToken": "id-token", "refreshToken": "refresh-token", "expiresIn": 3600,
                             "user": {"userId": "0123456789abcdef0123456789abcdef", "email": "ada@example.com",
                                      "emailVerified": %1}})")
        .arg(verified ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

QByteArray serviceError(const QString& message)
{
    // Built as a JSON object instead of by pasting text together, because one message holds double
    // quotes (the link in the markup row) that need escaping.
    return QJsonDocument(QJsonObject{{"error", "refused"}, {"message", message}}).toJson(QJsonDocument::Compact);
}

} // namespace

// Lets a whole HTTP answer stand as a column of test data and be fetched from it.
Q_DECLARE_METATYPE(LocalHttpServer::Response)

class TestLoginScreen : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fieldsEditTheViewModel();
    void statusLine_data();
    void statusLine();
    void buttonsWaitWhileBusy();
    void returnInAFieldSignsIn_data();
    void returnInAFieldSignsIn();
    void columnStaysNarrowAndScrolls_data();
    void columnStaysNarrowAndScrolls();

private:
    // Builds the token service and the view model anew from the current environment, so a test can
    // change a setting and call this again.
    void makeModel();
    // The harness belongs to the calling test and is destroyed when that test returns, before
    // cleanup() destroys the view model its screen is bound to.
    QQuickItem* load(ScreenHarness& harness, QSize size = QSize(800, 900));

    // The members stand in order of dependence: the view model is built over the sign-in client
    // and the token service, and both of those need the server.
    std::unique_ptr<LocalHttpServer> m_service;
    // Shared with the scripted pages, so a test can change the answer after the service is built
    // and read back how many pages were loaded.
    std::shared_ptr<TokenPageScript> m_script;
    std::unique_ptr<AuthClient> m_auth;
    std::unique_ptr<RecaptchaService> m_recaptcha;
    std::unique_ptr<LoginQml> m_model;
};

void TestLoginScreen::init()
{
    m_service = std::make_unique<LocalHttpServer>();
    // Answers that any case may need; statusLine() adds the ones that differ from row to row.
    m_service->route("POST", QStringLiteral("/auth/v1/sessions/revoke"), Response::json(204, {}));
    m_service->route("POST", QStringLiteral("/recaptcha/token"), Response::json(200, R"({"token": "page-token"})"));
    // The address is known only once the server exists, and it has to be set before the
    // configuration is read below.
    qputenv("VENDRAKE_SERVER_URL", m_service->url().toString().toUtf8());
    // Pages that answer end the wait themselves; a short time-out would race their answer under load.
    qputenv("VENDRAKE_RECAPTCHA_TIMEOUT_MS", "60000");
    m_script = std::make_shared<TokenPageScript>();
    m_auth = std::make_unique<AuthClient>(AppConfig::fromEnvironment().authServiceURL, keyring());
    makeModel();
}

void TestLoginScreen::makeModel()
{
    // Configured as the app is at start-up.
    const AppConfig config = AppConfig::fromEnvironment();
    // The old view model goes first because it refers to the token service that the next line
    // replaces.
    m_model.reset();
    m_recaptcha = std::make_unique<RecaptchaService>(config, scriptedPages(m_script));
    m_model = std::make_unique<LoginQml>(*m_auth, *m_recaptcha, config.flaskAPIURL);
}

void TestLoginScreen::cleanup()
{
    // Users go before what they use: the view model, then the two services it refers to, then the
    // server they talk to.
    m_model.reset();
    m_recaptcha.reset();
    m_auth.reset();
    m_service.reset();
    qunsetenv("VENDRAKE_SERVER_URL");
    qunsetenv("VENDRAKE_RECAPTCHA_TIMEOUT_MS");
}

QQuickItem* TestLoginScreen::load(ScreenHarness& harness, QSize size)
{
    // Passed as a plain QObject pointer, the form in which QML takes an object as an initial
    // property.
    return harness.load(QStringLiteral("screens/LoginScreen.qml"), {{"viewModel", QVariant::fromValue<QObject*>(m_model.get())}},
                        size);
}

void TestLoginScreen::fieldsEditTheViewModel()
{
    ScreenHarness harness;
    QVERIFY(load(harness));
    // With no message yet the box is hidden, not shown empty.
    QCOMPARE(harness.property("loginStatusBox", "visible").toBool(), false);
    QCOMPARE(harness.text(QStringLiteral("loginTitle")), QStringLiteral("Vendrake Tessaly"));
    QCOMPARE(harness.text(QStringLiteral("loginButton")), QStringLiteral("SECURE LOGIN"));
    QCOMPARE(harness.property("loginEmailField", "placeholderText").toString(), QStringLiteral("Enter email"));
    QCOMPARE(harness.property("loginPasswordField", "placeholderText").toString(), QStringLiteral("Enter password"));

    QVERIFY(harness.type(QStringLiteral("loginEmailField"), QStringLiteral("ada@example.com")));
    QVERIFY(harness.type(QStringLiteral("loginPasswordField"), QStringLiteral("s3cret pass")));
    // Typing has to reach the view model at once, without leaving the field or pressing a button.
    QCOMPARE(m_model->email(), QStringLiteral("ada@example.com"));
    QCOMPARE(m_model->password(), QStringLiteral("s3cret pass"));
    QCOMPARE(harness.property("loginPasswordField", "echoMode").toInt(), 2 /* TextInput.Password */);

    // What the view model clears, the field shows cleared.
    m_model->setPassword(QString());
    // The field must still follow the view model after the user has typed in it, and typing must
    // still reach the view model after the view model has written to the field.
    QCOMPARE(harness.text(QStringLiteral("loginPasswordField")), QString());
    QVERIFY(harness.type(QStringLiteral("loginPasswordField"), QStringLiteral("again")));
    QCOMPARE(m_model->password(), QStringLiteral("again"));
}

void TestLoginScreen::statusLine_data()
{
    // Each row names the button to press, the one path whose answer matters, and the text and
    // colour that should result.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Response>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("green");

    // Each sentence takes 73 characters with its blank, so eight of them, trimmed, give 583. That
    // is well above the 200 from which statusLine() also checks the number of lines.
    const QString longText = QStringLiteral("The sign-in service is unavailable while the data centre is being moved. ").repeated(8).trimmed();
    const QString markup = QStringLiteral("<b>Locked</b> &amp; <a href=\"https://example.com\">unlock here</a>");
    // The text does not depend on the status code: even a 404 ends in the same green line.
    QTest::newRow("reset sent") << "reset" << "ada@example.com" << "/api/password_reset/request" << Response::json(404, "")
                                << "SUCCESS: If registered, a reset link has been sent." << true;
    // The service accepts the password here, yet the line is red because the session's address is
    // unverified.
    QTest::newRow("address not verified") << "login" << "ada@example.com" << "/auth/v1/sessions" << Response::json(200, session(false))
                                          << "Email not verified. Please check your inbox." << false;
    QTest::newRow("service failure") << "login" << "ada@example.com" << "/auth/v1/sessions"
                                     << Response::json(401, serviceError("The email address or password is incorrect."))
                                     << "The email address or password is incorrect." << false;
    // Green belongs to the capitalised "SUCCESS" alone. A search that ignored case would colour
    // this failure as a success.
    QTest::newRow("success only in lower case") << "login" << "ada@example.com" << "/auth/v1/sessions"
                                                << Response::json(401, serviceError("Sign-in success could not be confirmed."))
                                                << "Sign-in success could not be confirmed." << false;
    // The tags and "&amp;" have to appear as typed. Read as rich text, the line would show as
    // "Locked & unlock here".
    QTest::newRow("service text with markup") << "login" << "ada@example.com" << "/auth/v1/sessions"
                                              << Response::json(401, serviceError(markup)) << markup << false;
    QTest::newRow("long text") << "login" << "ada@example.com" << "/auth/v1/sessions" << Response::json(429, serviceError(longText))
                               << longText << false;
    // Here the markup comes from the address the user entered, which the message quotes, and not
    // from a service.
    QTest::newRow("account created, address with markup")
        << "create" << "<i>ada</i>@example.com" << "/auth/v1/accounts" << Response::json(201, session(false))
        << "SUCCESS: Account created! Please verify your email at <i>ada</i>@example.com before logging in." << true;
}

void TestLoginScreen::statusLine()
{
    QFETCH(QString, operation);
    QFETCH(QString, email);
    QFETCH(QString, path);
    QFETCH(Response, answer);
    QFETCH(QString, text);
    QFETCH(bool, green);
    m_service->route("POST", path, answer);
    // The backend accepts, so a login goes on to the sign-in service, whose answer is the one
    // under test.
    m_service->route("POST", QStringLiteral("/api/auth/login"), Response::json(200, R"({"status": "success"})"));
    // Creating an account also asks for a verification mail; it has to succeed for the row to end
    // in the success text.
    m_service->route("POST", QStringLiteral("/auth/v1/account/verification-email"), Response::json(204, {}));
    m_model->setEmail(email);
    m_model->setPassword(QStringLiteral("s3cret pass"));

    ScreenHarness harness;
    QVERIFY(load(harness));
    // Anything other than "login" or "create" presses the reset button, which here means "reset".
    const QString button = operation == QLatin1String("login")   ? QStringLiteral("loginButton")
                         : operation == QLatin1String("create") ? QStringLiteral("createAccountButton")
                                                                 : QStringLiteral("forgotPasswordButton");
    QVERIFY(harness.click(button));
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->isLoading(), 10000);

    // Waited for separately because account creation has a flag of its own, so isLoading() alone
    // does not tell that the message has arrived.
    QTRY_VERIFY(harness.property("loginStatusBox", "visible").toBool());
    QCOMPARE(harness.text(QStringLiteral("loginStatus")), text);
    // The text property returns its source even when it is drawn as rich text, so the comparison
    // above cannot tell whether markup is interpreted. The format can.
    QCOMPARE(harness.property("loginStatus", "textFormat").toInt(), int(Qt::PlainText));
    // Compared as 8-bit RGBA values, so a difference in how the two colours are stored does not
    // count.
    QCOMPARE(harness.property("loginStatus", "color").value<QColor>().rgba(),
             (green ? AppPalette::successGreen() : AppPalette::dangerRed()).rgba());

    // The whole text shows, wrapped inside the column, however long it is.
    QQuickItem* status = harness.item(QStringLiteral("loginStatus"));
    QQuickItem* box = harness.item(QStringLiteral("loginStatusBox"));
    QQuickItem* column = harness.item(QStringLiteral("loginColumn"));
    // The layout settles at the next polish.
    QTRY_VERIFY(box->width() <= column->width() - 80);
    // The box has to grow with the wrapped text, keeping 20 units more than its height.
    QTRY_COMPARE(box->height(), status->height() + 20);
    if (text.size() > 200)
        QTRY_VERIFY(status->property("lineCount").toInt() > 3);
    // Rules out a text that fits only because its end was cut off.
    QVERIFY(!status->property("truncated").toBool());
}

void TestLoginScreen::returnInAFieldSignsIn_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("email") << QStringLiteral("loginEmailField");
    QTest::newRow("password") << QStringLiteral("loginPasswordField");
}

void TestLoginScreen::returnInAFieldSignsIn()
{
    QFETCH(QString, field);
    // The page stays silent, so the sign-in remains in its waiting state while the checks run;
    // init() set the time-out to a minute.
    m_script->answer = TokenPageScript::Answer::never;
    ScreenHarness harness;
    QVERIFY(load(harness));
    harness.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(harness.window()));
    QVERIFY(harness.type(QStringLiteral("loginEmailField"), QStringLiteral("ada@example.com")));
    QVERIFY(harness.type(QStringLiteral("loginPasswordField"), QStringLiteral("s3cret pass")));

    // Typing left the focus in the password field, so the email row has to move it back before
    // pressing Return.
    harness.item(field)->forceActiveFocus();
    QTest::keyClick(harness.window(), Qt::Key_Return);
    // Checked without waiting: the key press itself has to start the sign-in.
    QVERIFY(m_model->isLoading());
    QCOMPARE(harness.text(QStringLiteral("loginButton")), QStringLiteral("ACCESSING..."));
    // A second Return while it waits starts no second sign-in.
    QTest::keyClick(harness.window(), Qt::Key_Enter);
    // The first page load is waited for, then queued work is run, so a second load set off by the
    // other key would show in the count.
    QTRY_COMPARE(m_script->loads, 1);
    QVERIFY(runQueuedBlocks());
    QCOMPARE(m_script->loads, 1);
}

void TestLoginScreen::buttonsWaitWhileBusy()
{
    // Long enough to look at the waiting screen, short enough to see it end.
    qputenv("VENDRAKE_RECAPTCHA_TIMEOUT_MS", "2000");
    // The view model from init() was configured with the one-minute time-out, so it has to be
    // rebuilt to take the two seconds.
    makeModel();
    m_script->answer = TokenPageScript::Answer::never;
    m_model->setEmail(QStringLiteral("ada@example.com"));
    m_model->setPassword(QStringLiteral("s3cret pass"));
    ScreenHarness harness;
    QVERIFY(load(harness));
    // Active before the wait starts: typing during it then takes no turn of the event loop,
    // so the time-out cannot strike before the checks of the waiting screen.
    harness.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(harness.window()));

    QVERIFY(harness.click(QStringLiteral("loginButton")));
    QCOMPARE(harness.text(QStringLiteral("loginButton")), QStringLiteral("ACCESSING..."));
    QVERIFY(!harness.item(QStringLiteral("loginButton"))->isEnabled());
    QVERIFY(!harness.item(QStringLiteral("forgotPasswordButton"))->isEnabled());
    QVERIFY(!harness.item(QStringLiteral("createAccountButton"))->isEnabled());
    // The click is expected to report failure on the disabled button, and the next check confirms
    // that no account creation began.
    QVERIFY(!harness.click(QStringLiteral("createAccountButton")));
    QVERIFY(!m_model->isCreatingAccount());
    QVERIFY(harness.item(QStringLiteral("loginEmailField"))->isEnabled());
    // Only the buttons are locked. The fields stay editable, and the typed character is appended:
    // "s3cret pass" becomes "s3cret pass!".
    QVERIFY(harness.type(QStringLiteral("loginPasswordField"), QStringLiteral("!")));
    QCOMPARE(m_model->password(), QStringLiteral("s3cret pass!"));

    // The time-out ends the wait.
    QTRY_COMPARE(harness.text(QStringLiteral("loginButton")), QStringLiteral("SECURE LOGIN"));
    QVERIFY(harness.item(QStringLiteral("createAccountButton"))->isEnabled());
    QCOMPARE(harness.text(QStringLiteral("loginStatus")), QStringLiteral("Security verification failed. Please try again."));
    QCOMPARE(harness.property("loginStatus", "color").value<QColor>().rgba(), AppPalette::dangerRed().rgba());
    // A time-out ends the attempt; no further page is loaded for another try.
    QCOMPARE(m_script->loads, 1);
}

void TestLoginScreen::columnStaysNarrowAndScrolls_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("columnWidth");
    // A wide window leaves the column at its limit of 600.
    QTest::newRow("wide and short") << QSize(1280, 480) << 600;
    // Below the limit the column follows the window, less 32: 420 gives 388.
    QTest::newRow("narrow and tall") << QSize(420, 1200) << 420 - 32;
}

void TestLoginScreen::columnStaysNarrowAndScrolls()
{
    QFETCH(QSize, size);
    QFETCH(int, columnWidth);
    ScreenHarness harness;
    QVERIFY(load(harness, size));
    QQuickItem* column = harness.item(QStringLiteral("loginColumn"));
    QCOMPARE(int(column->width()), columnWidth);
    // The column is centred: (1280 - 600) / 2 = 340 in the wide window and (420 - 388) / 2 = 16 in
    // the narrow one.
    QCOMPARE(int(column->x()), (size.width() - columnWidth) / 2);
    QQuickItem* button = harness.item(QStringLiteral("loginButton"));
    // The button fills the column less 80, so 520 in the wide window and 308 in the narrow one.
    QCOMPARE(int(button->width()), columnWidth - 80);

    auto* scroll = harness.item(QStringLiteral("loginScroll"));
    const qreal contentHeight = scroll->property("contentHeight").toReal();
    // The content must overflow the short window and fit the tall one. For 480 both sides are
    // true, for 1200 both are false, so its height has to lie between them.
    QCOMPARE(contentHeight > size.height(), size.height() < 700);
    if (contentHeight > size.height()) {
        // The bottom row can be scrolled into view.
        scroll->setProperty("contentY", contentHeight - size.height());
        QQuickItem* row = harness.item(QStringLiteral("loginLinkRow"));
        // Mapping to the scrolling item takes the scroll position into account, so the result is
        // where the row's lower edge appears in the visible area.
        const QPointF bottom = row->mapToItem(scroll, QPointF(0, row->height()));
        QVERIFY(bottom.y() <= size.height());
    }
}

VENDRAKE_TEST_MAIN_GUI(TestLoginScreen)
#include "tst_loginscreen.moc"
