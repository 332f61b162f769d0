/*
 * Runs the account server as a separate process and drives it over HTTP, then checks the replies
 * against what the server leaves behind: rows in its SQLite database, mail files, its log and its
 * signing secret. Qt Test calls the private slots in declaration order, initTestCase first, and
 * feeds the slots that have a matching _data slot row by row. One server and one keeper account,
 * made at the start, are shared by many tests, so these use addresses of their own and must leave
 * the keeper able to sign in. Tests that need a restart, an edited database, a cheaper hash or
 * exact row counts start a further server on a folder of their own. The helpers at the top reach
 * the database and token format directly, so that the server's answers are not the only evidence.
 */
#include "ServerProcess.h"
#include "TestMain.h"

#include "platform/AppConfig.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <csignal>
#include <memory>
#include <utility>

namespace {

// signUpVerifyThenSignIn searches the log for this text and refreshTokensRotate searches the
// database, so it has to be a phrase that neither would hold by chance.
constexpr auto password = "correct horse battery";

// Base64 with the URL alphabet and no '=' padding, as JSON web tokens need. A 32-byte signature
// becomes 43 characters here instead of 44 with padding.
QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// No whitespace goes between the members. The signature covers the encoded bytes as they are, so
// the member order QJsonObject picks does not matter to whoever checks it.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// An identity token made the way the server makes them, with whatever secret and claims.
QString signedToken(const QJsonObject& header, const QJsonObject& payload, const QByteArray& secret)
{
    // The signature is taken over the encoded text, header and payload joined by a dot, not over
    // the JSON itself. The result has the shape header.payload.signature, and all of it is ASCII,
    // so fromLatin1 loses nothing.
    const QByteArray signedPart = base64Url(compact(header)) + '.' + base64Url(compact(payload));
    return QString::fromLatin1(signedPart + '.'
                               + base64Url(QMessageAuthenticationCode::hash(signedPart, secret, QCryptographicHash::Sha256)));
}

// Runs one or more statements against a database file that must already exist: without
// SQLITE_OPEN_CREATE a wrong path fails instead of leaving an empty file behind. The callers stop
// the server first, so that it neither holds the file nor misses the change.
bool execSql(const QString& databasePath, const char* sql)
{
    sqlite3* db = nullptr;
    const bool done = sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    // Reached on failure too: sqlite3_open_v2 usually hands out a handle even when it fails, and
    // closing a null one does nothing.
    sqlite3_close(db);
    return done;
}

// The first column of the first row of a query, or empty.
QString firstText(const QString& databasePath, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    QString text;
    // The conditions run left to right and stop at the first failure, so the column is read only
    // when a row is there. The text belongs to the statement, and fromUtf8 copies it before the
    // statement is finalized.
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    // The statement goes before the connection, because sqlite3_close refuses to close while a
    // statement is still open. Both calls accept the null pointers left by an early failure.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return text;
}

// A missing or unreadable file gives an empty array, the same as an empty file.
// refreshTokensRotate relies on that for a write-ahead log that may not exist, and
// lostHashingHelpersAreReplaced for processes that end while /proc is being listed.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAccountServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void signUpVerifyThenSignIn();
    void wrongCredentialsLookAlike_data();
    void wrongCredentialsLookAlike();
    void failedSignInsAreThrottled();
    void oneAppSignInCountsOnce();
    void passwordReset();
    void deletionNeedsTheOwnersToken();
    void pageTokensAreSingleUseAndBound();
    void refreshTokensRotate();
    void sessionRowsAreBoundedPerAccount();
    void identityTokensAreChecked_data();
    void identityTokensAreChecked();
    void malformedRequestsChangeNothing_data();
    void malformedRequestsChangeNothing();
    void foreignHostIsRefused();
    void scriptAndKeywordList();
    void concurrentSignUpsAndSignIns();
    void restartKeepsAccounts_data();
    void restartKeepsAccounts();
    void olderDatabaseIsMigrated();
    void addressesAreNormalized_data();
    void addressesAreNormalized();
    void invisibleCharactersAreRefused_data();
    void invisibleCharactersAreRefused();
    void storedAddressWithInvisibleCharacterIsReported();
    void hashesFollowTheCost();
    void lostHashingHelpersAreReplaced();
    void logKeepsEveryRequest();
    void refusesToStart_data();
    void refusesToStart();

private:
    HttpReply signUp(const QString& email, const QString& pass = QString::fromLatin1(password));
    HttpReply signIn(const QString& email, const QString& pass = QString::fromLatin1(password));
    // The default action is the one the backend's login accepts; pageTokensAreSingleUseAndBound
    // shows that a token made for another action is refused.
    QString pageToken(const QString& action = QStringLiteral("login"));
    HttpReply backendLogin(const QString& email, const QString& pass, const QString& token);
    QStringList mails(const QString& kind) const { return m_server->mails(kind); }
    QString latestLink(const QString& kind, const QString& email) const { return m_server->latestLink(kind, email); }
    qint64 rows(const QString& table) const;
    QString dataPath(const QString& name) const { return m_root.filePath(name); }

    // Declared before the server and the client, so it is destroyed after them: the folder is
    // removed only once the process object that works in it is gone.
    QTemporaryDir m_root;
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<HttpClient> m_http;
    QJsonObject m_keeper; // a session of an account that lives through the whole run
};

void TestAccountServer::initTestCase()
{
    // If a check in this slot fails, Qt Test skips the other tests, so they may take a running
    // m_server, an m_http and a filled m_keeper for granted.
    QVERIFY(m_root.isValid());
    m_server = std::make_unique<ServerProcess>(dataPath(QStringLiteral("main")));
    // The client is made after the start because its base URL comes from the running server.
    QVERIFY2(m_server->start(), qPrintable(m_server->log()));
    m_http = std::make_unique<HttpClient>(m_server->baseURL());
    const HttpReply created = signUp(QStringLiteral("keeper@example.com"));
    QCOMPARE(created.status, 201);
    m_keeper = created.json();
}

HttpReply TestAccountServer::signUp(const QString& email, const QString& pass)
{
    return m_http->postJson(QStringLiteral("/auth/v1/accounts"), {{"email", email}, {"password", pass}});
}

HttpReply TestAccountServer::signIn(const QString& email, const QString& pass)
{
    return m_http->postJson(QStringLiteral("/auth/v1/sessions"), {{"email", email}, {"password", pass}});
}

// Asks the server for the page token that backendLogin has to present, using the site key from the
// same AppConfig the app reads. A refusal gives an empty string instead of failing here, so the
// test fails at the login that follows. A token works once, so each login needs a fresh call.
QString TestAccountServer::pageToken(const QString& action)
{
    const HttpReply reply = m_http->postJson(QStringLiteral("/recaptcha/token"),
                                             {{"siteKey", AppConfig::fromEnvironment().recaptchaSiteKey}, {"action", action}});
    return reply.status == 200 ? reply.json().value("token").toString() : QString();
}

HttpReply TestAccountServer::backendLogin(const QString& email, const QString& pass, const QString& token)
{
    return m_http->postJson(QStringLiteral("/api/auth/login"),
                            {{"email", email}, {"password", pass}, {"recaptcha_token", token}, {"platform", "ios"}});
}

// Counts rows over a read-only connection of its own while the server keeps running, so it sees
// what has been committed. The result is -1 when the file cannot be opened or the query fails,
// which keeps that case apart from an empty table's 0.
qint64 TestAccountServer::rows(const QString& table) const
{
    sqlite3* db = nullptr;
    qint64 count = -1;
    const QByteArray path = (m_server->dataFolder() + QStringLiteral("/accounts.sqlite3")).toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // A table name cannot be bound as a statement parameter, so it is pasted into the text.
        // The callers pass fixed names only.
        const QByteArray sql = "SELECT COUNT(*) FROM " + table.toLatin1();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

void TestAccountServer::signUpVerifyThenSignIn()
{
    // Mixed case on purpose: the reply must return the address as typed, while the lower-case and
    // upper-case forms further down must reach the same account.
    const QString email = QStringLiteral("Ada.Verify@example.com");
    const HttpReply created = signUp(email);
    QCOMPARE(created.status, 201);
    const QJsonObject user = created.json().value("user").toObject();
    QCOMPARE(user.value("email").toString(), email);
    // The default of true makes a missing member fail as well: only an explicit false passes.
    QCOMPARE(user.value("emailVerified").toBool(true), false);
    const QString idToken = created.json().value("idToken").toString();
    QVERIFY(!created.json().value("refreshToken").toString().isEmpty());

    // The address is one account whatever its case.
    QCOMPARE(signUp(email.toLower()).status, 409);

    // No address is sent; the identity token alone tells the server whose address to verify.
    QCOMPARE(m_http->post(QStringLiteral("/auth/v1/account/verification-email"), {}, {}, idToken).status, 204);
    const QString link = latestLink(QStringLiteral("verify-email"), email);
    QVERIFY2(link.startsWith(m_server->baseURL() + QStringLiteral("/auth/v1/verify-email?token=")), qPrintable(link));
    QVERIFY(m_server->log().contains(link));
    // The mail holds a working link, so only the owner may read it. On Unix, Qt reports the
    // owner's rights a second time as the User flags when the owner is asking, so this exact set
    // means mode 0600.
    QCOMPARE(QFile::permissions(mails(QStringLiteral("verify-email")).constLast()),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    const HttpReply page = m_http->get(link);
    QCOMPARE(page.status, 200);
    QVERIFY(page.contentType.startsWith("text/html"));
    QCOMPARE(m_http->get(link).status, 400); // one use only

    // This identity token was issued before the address was verified. The answer must therefore
    // come from the account as it is stored now, not from what was true when the token was made.
    const HttpReply account = m_http->get(QStringLiteral("/auth/v1/account"), idToken);
    QCOMPARE(account.status, 200);
    QCOMPARE(account.json().value("emailVerified").toBool(), true);
    QCOMPARE(account.json().value("userId").toString(), user.value("userId").toString());

    const HttpReply session = signIn(email.toUpper());
    QCOMPARE(session.status, 200);
    QCOMPARE(session.json().value("user").toObject().value("emailVerified").toBool(), true);
    QCOMPARE(session.json().value("user").toObject().value("userId"), user.value("userId"));

    const HttpReply backend = backendLogin(email, QString::fromLatin1(password), pageToken());
    QCOMPARE(backend.status, 200);
    // Comparing the whole object also proves that the reply carries nothing else. The outer
    // parentheses stop the macro from taking the comma inside the braces as an argument separator.
    QCOMPARE(backend.json(), (QJsonObject{{"status", "success"}}));
    // Checked last, when the password has passed through sign-up, the sign-in service and the
    // backend's login.
    QVERIFY(!m_server->log().contains(QString::fromLatin1(password)));
}

// The rows pair a known with an unknown address at both endpoints. The keeper rows leave at most
// two failed attempts on an account that later tests use, far below the ten that
// failedSignInsAreThrottled needs for a lock, so further rows of that kind should stay few.
void TestAccountServer::wrongCredentialsLookAlike_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("email");
    QTest::newRow("sign-in service, wrong password") << "/auth/v1/sessions" << "keeper@example.com";
    QTest::newRow("sign-in service, unknown address") << "/auth/v1/sessions" << "nobody@example.com";
    QTest::newRow("backend, wrong password") << "/api/auth/login" << "keeper@example.com";
    QTest::newRow("backend, unknown address") << "/api/auth/login" << "nobody@example.com";
}

void TestAccountServer::wrongCredentialsLookAlike()
{
    QFETCH(QString, endpoint);
    QFETCH(QString, email);
    // The two endpoints report errors in different shapes: paths under /api/ carry a status of
    // "error", the sign-in service a code in "error". The message is the same in both.
    const bool backend = endpoint.startsWith(QLatin1String("/api/"));
    const HttpReply reply = backend ? backendLogin(email, QStringLiteral("wrong password"), pageToken())
                                    : signIn(email, QStringLiteral("wrong password"));
    QCOMPARE(reply.status, 401);
    if (backend)
        QCOMPARE(reply.json().value("status").toString(), QStringLiteral("error"));
    else
        QCOMPARE(reply.json().value("error").toString(), QStringLiteral("invalid_credentials"));
    // Whether the address has an account does not show.
    QCOMPARE(reply.json().value("message").toString(), QStringLiteral("The email address or password is incorrect."));
}

// Ten wrong passwords in a row lock the address, and from then on even the right password gets 429
// until the wait is over. The account is made for this test alone, because it stays locked
// afterwards.
void TestAccountServer::failedSignInsAreThrottled()
{
    const QString email = QStringLiteral("throttled@example.com");
    QCOMPARE(signUp(email).status, 201);
    // The failures count wherever they happen: the backend's login and the sign-in service alike.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Even attempts go to the backend and odd ones to the sign-in service, five each, so
        // neither reaches ten by itself and only a shared count can lock. Each guess differs,
        // since the same wrong password tried at both places counts once, as
        // oneAppSignInCountsOnce shows.
        const HttpReply reply = attempt % 2 ? signIn(email, QStringLiteral("guess %1").arg(attempt))
                                            : backendLogin(email, QStringLiteral("guess %1").arg(attempt), pageToken());
        QCOMPARE(reply.status, 401);
    }
    // The right password, so the refusal can only come from the count of failures.
    const HttpReply locked = signIn(email);
    QCOMPARE(locked.status, 429);
    QVERIFY(locked.retryAfter.toInt() > 0);
    QVERIFY(locked.json().value("message").toString().startsWith(QLatin1String("Too many failed sign-in attempts")));
    QCOMPARE(backendLogin(email, QString::fromLatin1(password), pageToken()).status, 429);
    // The lock follows the account's key, not the spelling, so a change of case does not get round
    // it.
    QCOMPARE(signIn(email.toUpper()).status, 429);
    // Other addresses are not held back.
    QCOMPARE(signIn(QStringLiteral("keeper@example.com")).status, 200);
}

// Ten presses send twenty wrong sign-ins but only ten different passwords. If both halves of a
// press counted, the tenth failure would come with press 4 and press 5 would get 429 instead of
// 401. The 429 after the loop shows that the presses are still counted once each.
void TestAccountServer::oneAppSignInCountsOnce()
{
    const QString email = QStringLiteral("twice@example.com");
    QCOMPARE(signUp(email).status, 201);
    // The app's one press: the backend's login, then the sign-in service, with one password.
    for (int press = 0; press < 10; ++press) {
        const QString guess = QStringLiteral("press %1").arg(press);
        QCOMPARE(backendLogin(email, guess, pageToken()).status, 401);
        QCOMPARE(signIn(email, guess).status, 401);
    }
    QCOMPARE(signIn(email).status, 429);
}

// Walks a reset from request to new password with a single link: refused submissions must leave
// link and password usable, and the accepted one must end the link, the old password and the
// sessions from before.
void TestAccountServer::passwordReset()
{
    const QString email = QStringLiteral("forgetful@example.com");
    const HttpReply created = signUp(email);
    QCOMPARE(created.status, 201);
    const QString oldRefresh = created.json().value("refreshToken").toString();
    const QString oldIdToken = created.json().value("idToken").toString();
    // The mailbox is shared by the tests on the main server, so the wait below is for one mail
    // more than there was, not for a fixed number.
    const int mailsBefore = mails(QStringLiteral("reset-password")).size();

    // Both replies must match byte for byte, so that the answer does not tell whether an address
    // has an account. The mail count rises by one although two requests were made: the unknown
    // address gets none.
    const HttpReply known = m_http->postJson(QStringLiteral("/api/password_reset/request"), {{"email", email}});
    const HttpReply unknown = m_http->postJson(QStringLiteral("/api/password_reset/request"), {{"email", "ghost@example.com"}});
    QCOMPARE(known.status, 200);
    QCOMPARE(unknown.status, known.status);
    QCOMPARE(unknown.body, known.body);
    // The mail follows the answer.
    QTRY_COMPARE(mails(QStringLiteral("reset-password")).size(), mailsBefore + 1);

    const QString link = latestLink(QStringLiteral("reset-password"), email);
    const QString token = QUrlQuery(QUrl(link)).queryItemValue(QStringLiteral("token"));
    QVERIFY(!token.isEmpty());
    // Opening the form does not spend the link, as the submissions below use the same token. The
    // token has to be in a hidden field because the form is what sends it back.
    const HttpReply form = m_http->get(link);
    QCOMPARE(form.status, 200);
    QVERIFY(form.body.contains("name=\"token\" value=\"" + token.toLatin1() + "\""));

    // Sends the form as a browser would. FullyEncoded turns the spaces in the passwords into %20,
    // so the fields survive the form encoding.
    const auto submit = [&](const QString& newPassword, const QString& confirm) {
        QUrlQuery fields;
        fields.addQueryItem(QStringLiteral("token"), token);
        fields.addQueryItem(QStringLiteral("password"), newPassword);
        fields.addQueryItem(QStringLiteral("confirm"), confirm);
        return m_http->post(QStringLiteral("/auth/v1/reset-password"), fields.toString(QUrl::FullyEncoded).toLatin1(),
                            "application/x-www-form-urlencoded");
    };
    // Two passwords that differ, then one that is too short. Both are refused without spending the
    // link, or the valid submission below would fail.
    QCOMPARE(submit(QStringLiteral("new secret 1"), QStringLiteral("new secret 2")).status, 400);
    QCOMPARE(submit(QStringLiteral("short"), QStringLiteral("short")).status, 400);
    QCOMPARE(signIn(email).status, 200); // nothing changed so far

    QCOMPARE(submit(QStringLiteral("new secret 1"), QStringLiteral("new secret 1")).status, 200);
    // The password from the sign-up no longer works, while the new one does.
    QCOMPARE(signIn(email).status, 401);
    QCOMPARE(signIn(email, QStringLiteral("new secret 1")).status, 200);
    // The sessions from before the reset are over, and the link is spent.
    QCOMPARE(m_http->postJson(QStringLiteral("/auth/v1/sessions/refresh"), {{"refreshToken", oldRefresh}}).status, 401);
    // The identity token is still correctly signed and the account still exists, so the 401 shows
    // that a reset also ends identity tokens handed out earlier.
    QCOMPARE(m_http->get(QStringLiteral("/auth/v1/account"), oldIdToken).status, 401);
    QCOMPARE(submit(QStringLiteral("new secret 3"), QStringLiteral("new secret 3")).status, 400);
    QCOMPARE(m_http->get(link).status, 400);
}

// Checks who may delete an account, what is left of it afterwards, and that the backend's deletion
// and the sign-in service's deletion can follow each other.
void TestAccountServer::deletionNeedsTheOwnersToken()
{
    const HttpReply alice = signUp(QStringLiteral("alice@example.com"));
    const HttpReply bob = signUp(QStringLiteral("bob@example.com"));
    QCOMPARE(alice.status, 201);
    QCOMPARE(bob.status, 201);
    const QString aliceToken = alice.json().value("idToken").toString();
    const QString bobToken = bob.json().value("idToken").toString();
    const QString bobId = bob.json().value("user").toObject().value("userId").toString();
    const QString bobRefresh = bob.json().value("refreshToken").toString();
    const QString path = QStringLiteral("/api/users/delete");

    // A valid token of somebody else gives 403 and no token at all gives 401. Bob's successful
    // sign-in after both shows that his account is untouched.
    const HttpReply foreign = m_http->postJson(path, {{"userId", bobId}}, aliceToken);
    QCOMPARE(foreign.status, 403);
    QCOMPARE(foreign.json().value("status").toString(), QStringLiteral("error"));
    QCOMPARE(m_http->postJson(path, {{"userId", bobId}}).status, 401);
    QCOMPARE(signIn(QStringLiteral("bob@example.com")).status, 200);

    const HttpReply own = m_http->postJson(path, {{"userId", bobId}}, bobToken);
    QCOMPARE(own.status, 200);
    QCOMPARE(own.json(), (QJsonObject{{"status", "success"}}));
    QCOMPARE(signIn(QStringLiteral("bob@example.com")).status, 401);
    QCOMPARE(m_http->postJson(QStringLiteral("/auth/v1/sessions/refresh"), {{"refreshToken", bobRefresh}}).status, 401);
    // 404 and not 401: Bob's token still passes as a token, but there is no account behind it any
    // more. Repeating the backend's deletion is answered the same way.
    QCOMPARE(m_http->get(QStringLiteral("/auth/v1/account"), bobToken).status, 404);
    QCOMPARE(m_http->postJson(path, {{"userId", bobId}}, bobToken).status, 404);
    // The app deletes at the backend first and with the sign-in service right after.
    QCOMPARE(m_http->deleteResource(QStringLiteral("/auth/v1/account"), bobToken).status, 204);

    // Alice's account goes through the sign-in service alone, without the backend's step before
    // it.
    QCOMPARE(m_http->deleteResource(QStringLiteral("/auth/v1/account"), aliceToken).status, 204);
    QCOMPARE(signIn(QStringLiteral("alice@example.com")).status, 401);
    QCOMPARE(signIn(QStringLiteral("keeper@example.com")).status, 200);
}

// The password is right in all of these logins, so each 403 is due to the page token: used before,
// made for another action, or never issued.
void TestAccountServer::pageTokensAreSingleUseAndBound()
{
    const QString email = QStringLiteral("keeper@example.com");
    const QString right = QString::fromLatin1(password);
    const QString token = pageToken();
    QVERIFY(!token.isEmpty());
    QCOMPARE(backendLogin(email, right, token).status, 200);
    QCOMPARE(backendLogin(email, right, token).status, 403);
    QCOMPARE(backendLogin(email, right, pageToken(QStringLiteral("signup"))).status, 403);
    QCOMPARE(backendLogin(email, right, QStringLiteral("made-up")).status, 403);

    // A token is only handed out for the configured site key, and the refusal must not carry one
    // by accident.
    const HttpReply wrongKey = m_http->postJson(QStringLiteral("/recaptcha/token"), {{"siteKey", "someone-else"}, {"action", "login"}});
    QCOMPARE(wrongKey.status, 403);
    QVERIFY(!wrongKey.json().contains("token"));
}

// Each renewal replaces the refresh token by a new one. The test follows two sessions: one ended
// by presenting a spent token again, the other by signing out.
void TestAccountServer::refreshTokensRotate()
{
    const HttpReply session = signIn(QStringLiteral("keeper@example.com"));
    QCOMPARE(session.status, 200);
    const QString first = session.json().value("refreshToken").toString();
    const QString refreshPath = QStringLiteral("/auth/v1/sessions/refresh");

    const HttpReply renewed = m_http->postJson(refreshPath, {{"refreshToken", first}});
    QCOMPARE(renewed.status, 200);
    const QString second = renewed.json().value("refreshToken").toString();
    QVERIFY(second != first);
    // The renewal also returns a working identity token, not just the next refresh token.
    QCOMPARE(m_http->get(QStringLiteral("/auth/v1/account"), renewed.json().value("idToken").toString()).status, 200);
    // A spent token presented again was copied: the whole session ends, also for its successor.
    QCOMPARE(m_http->postJson(refreshPath, {{"refreshToken", first}}).status, 401);
    QCOMPARE(m_http->postJson(refreshPath, {{"refreshToken", second}}).status, 401);

    // A new session is needed, because the replay above has ended the first one together with its
    // newest token.
    const QString other = signIn(QStringLiteral("keeper@example.com")).json().value("refreshToken").toString();
    const HttpReply otherRenewed = m_http->postJson(refreshPath, {{"refreshToken", other}});
    QCOMPARE(otherRenewed.status, 200);
    // Signing out with the newest token ends the session.
    QCOMPARE(m_http->postJson(QStringLiteral("/auth/v1/sessions/revoke"),
                              {{"refreshToken", otherRenewed.json().value("refreshToken").toString()}})
                 .status,
             204);
    QCOMPARE(m_http->postJson(refreshPath, {{"refreshToken", otherRenewed.json().value("refreshToken").toString()}}).status, 401);
    // Only digests are kept: no refresh token is in the database as it was handed out.
    const QByteArray database = readFile(m_server->dataFolder() + QStringLiteral("/accounts.sqlite3"))
        + readFile(m_server->dataFolder() + QStringLiteral("/accounts.sqlite3-wal"));
    // Recent writes may sit in the write-ahead log and not yet in the main file, which is why both
    // were read. Searching the main file alone could miss a token stored a moment ago.
    QVERIFY(!database.contains(first.toLatin1()));
    QVERIFY(!database.contains(QString::fromLatin1(password).toLatin1()));
}

// Shows that an account's refresh-token rows stop growing, both when one session is renewed
// without end and when sign-ins pile up. It runs on its own server so that the counts cover this
// one account, and with the low hash cost because it signs in more than a hundred times.
void TestAccountServer::sessionRowsAreBoundedPerAccount()
{
    ServerProcess server(dataPath(QStringLiteral("bounded")), {QStringLiteral("--hash-cost"), QStringLiteral("low")});
    QVERIFY2(server.start(), qPrintable(server.log()));
    HttpClient http(server.baseURL());
    const QJsonObject credentials{{"email", "rotating@example.com"}, {"password", password}};
    const HttpReply created = http.postJson(QStringLiteral("/auth/v1/accounts"), credentials);
    QCOMPARE(created.status, 201);
    const QString database = server.dataFolder() + QStringLiteral("/accounts.sqlite3");
    // Counts the rows that match a condition; "1" is true for every row and so counts the whole
    // table. A session has one unspent row, its live token, and so "spent = 0" also counts
    // sessions.
    const auto tokenRows = [&database](const char* which) {
        return firstText(database, (QByteArray("SELECT COUNT(*) FROM refresh_tokens WHERE ") + which).constData()).toInt();
    };
    const auto refresh = [&http](const QString& token) {
        return http.postJson(QStringLiteral("/auth/v1/sessions/refresh"), {{"refreshToken", token}});
    };
    constexpr int kept = 100; // the store's bound on an account's spent tokens, and on its sessions

    // A client renewing its session as fast as it can: the spent tokens kept stop growing.
    QString live = created.json().value("refreshToken").toString();
    QString lastSpent;
    // 130 renewals spend 130 tokens. With a bound of 100 the oldest 30 are dropped, leaving 100
    // spent rows and the one live token.
    for (int i = 0; i < kept + 30; ++i) {
        const HttpReply renewed = refresh(live);
        QCOMPARE(renewed.status, 200);
        // std::exchange stores the new token in live and returns the one just used, so after the
        // loop lastSpent is the token spent most recently.
        lastSpent = std::exchange(live, renewed.json().value("refreshToken").toString());
    }
    QCOMPARE(tokenRows("spent = 1"), kept);
    QCOMPARE(tokenRows("spent = 0"), 1);
    // The newest spent ones are those kept: a copy of one still ends the session.
    QCOMPARE(refresh(lastSpent).status, 401);
    // The live token was good until the line above presented its predecessor again. That ended the
    // session and removed its rows, so the sign-ins below start from an empty table.
    QCOMPARE(refresh(live).status, 401);
    QCOMPARE(tokenRows("1"), 0);

    // Signing in again and again: the oldest session gives way to the newest.
    const QString oldest = http.postJson(QStringLiteral("/auth/v1/sessions"), credentials).json().value("refreshToken").toString();
    QString newest;
    // With the sign-in before the loop this makes 101 sessions against a bound of 100, so exactly
    // one, the oldest, has to go.
    for (int i = 0; i < kept; ++i) {
        const HttpReply session = http.postJson(QStringLiteral("/auth/v1/sessions"), credentials);
        QCOMPARE(session.status, 200);
        newest = session.json().value("refreshToken").toString();
    }
    QCOMPARE(tokenRows("spent = 0"), kept);
    // The token of a dropped session is merely unknown. Presenting it must not end the others, as
    // the renewal of the newest one shows right after.
    QCOMPARE(refresh(oldest).status, 401);
    QCOMPARE(refresh(newest).status, 200);
    QCOMPARE(server.stop(), 0);
}

// The valid row is the control: it proves that tokens built by the test match the server's format,
// so that a 401 in the other rows comes from the one thing changed there.
void TestAccountServer::identityTokensAreChecked_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::newRow("made like the server's") << "valid" << 200;
    QTest::newRow("expired") << "expired" << 401;
    QTest::newRow("signed with another secret") << "other secret" << 401;
    QTest::newRow("claims of one, signature of another") << "swapped signature" << 401;
    QTest::newRow("unsigned") << "alg none" << 401;
    QTest::newRow("not a token") << "garbage" << 401;
}

void TestAccountServer::identityTokensAreChecked()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    // Read from the server's own data folder, which lets the test sign tokens that the server
    // takes for its own.
    const QByteArray secret = readFile(m_server->dataFolder() + QStringLiteral("/signing-secret"));
    QCOMPARE(secret.size(), 32);
    // Whoever can read the secret can make tokens, so the file must be mode 0600: no rights for
    // group or others.
    QCOMPARE(QFile::permissions(m_server->dataFolder() + QStringLiteral("/signing-secret")),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject header{{"alg", "HS256"}, {"typ", "JWT"}};
    const QJsonObject keeper = m_keeper.value("user").toObject();
    // The subject is the keeper's real id, so the valid token leads to an existing account. It
    // runs out 600 seconds from now, long after the request is done.
    QJsonObject claims{{"iss", "vendrake-server"}, {"sub", keeper.value("userId")}, {"email", keeper.value("email")},
                       {"iat", now}, {"exp", now + 600}};

    QString token;
    if (kind == QLatin1String("valid")) {
        token = signedToken(header, claims, secret);
    } else if (kind == QLatin1String("expired")) {
        // Issued two hours ago and expired one hour ago. Both times move, so that the token is
        // consistent in itself and wrong only by its age.
        claims[QStringLiteral("iat")] = now - 7200;
        claims[QStringLiteral("exp")] = now - 3600;
        token = signedToken(header, claims, secret);
    } else if (kind == QLatin1String("other secret")) {
        // The right length but other bytes, so the signature is well formed and simply does not
        // match.
        token = signedToken(header, claims, QByteArray(32, 'x'));
    } else if (kind == QLatin1String("swapped signature")) {
        // Sections 0 and 1 are the header and the altered claims, section 2 is the signature made
        // for the unaltered ones. The secret used for the second token does not matter, because
        // its signature is thrown away.
        const QString genuine = signedToken(header, claims, secret);
        // No account has this id. If the claims were believed, the reply would be the 404 of a
        // missing account, so a 401 shows that the signature was checked first.
        claims[QStringLiteral("sub")] = QStringLiteral("someone-else");
        const QString forged = signedToken(header, claims, QByteArray(32, 'x'));
        token = forged.section(QLatin1Char('.'), 0, 1) + QLatin1Char('.') + genuine.section(QLatin1Char('.'), 2);
    } else if (kind == QLatin1String("alg none")) {
        // The trailing dot leaves an empty third part, the form of an unsigned token. The claims
        // are good ones, so only the missing signature can lead to the refusal.
        token = QString::fromLatin1(base64Url(compact({{"alg", "none"}})) + '.' + base64Url(compact(claims)) + '.');
    } else {
        // No dots at all, so it cannot be split into the three parts of a token.
        token = QStringLiteral("abc");
    }
    QCOMPARE(m_http->get(QStringLiteral("/auth/v1/account"), token).status, status);
}

// Each row is meant to be wrong in one way, with the rest of the request in order, so that its
// status points to that one cause.
void TestAccountServer::malformedRequestsChangeNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<int>("status");

    const QByteArray json = "application/json";
    const QString signUpPath = QStringLiteral("/auth/v1/accounts");
    QTest::newRow("sign-up: not JSON") << signUpPath << json << QByteArray("{email: malformed}") << false << 400;
    QTest::newRow("sign-up: an array") << signUpPath << json << QByteArray(R"(["malformed@example.com"])") << false << 400;
    QTest::newRow("sign-up: password missing") << signUpPath << json << QByteArray(R"({"email":"malformed@example.com"})") << false << 400;
    QTest::newRow("sign-up: e-mail a number") << signUpPath << json << QByteArray(R"({"email":5,"password":"long enough"})") << false << 400;
    QTest::newRow("sign-up: password null") << signUpPath << json << QByteArray(R"({"email":"malformed@example.com","password":null})") << false << 400;
    QTest::newRow("sign-up: text after the object") << signUpPath << json << QByteArray(R"({"email":"malformed@example.com","password":"long enough"} x)") << false << 400;
    // The body is a good sign-up and only the content type is wrong, which is why the status is
    // 415 and not 400.
    QTest::newRow("sign-up: plain text") << signUpPath << QByteArray("text/plain") << QByteArray(R"({"email":"malformed@example.com","password":"long enough"})") << false << 415;
    // The password alone is 20000 bytes, so the body is refused for its size with 413.
    QTest::newRow("sign-up: too large") << signUpPath << json << QByteArray(R"({"email":"malformed@example.com","password":")" + QByteArray(20000, 'p') + "\"}") << false << 413;
    QTest::newRow("sign-up: address of blanks") << signUpPath << json << QByteArray(R"({"email":"   ","password":"long enough"})") << false << 400;
    // In a raw string \r\n stays as JSON escapes, and the server sees the line break only after
    // parsing. Let through, such an address could add a header line to a mail.
    QTest::newRow("sign-up: address with a line break") << signUpPath << json << QByteArray(R"({"email":"malformed@example.com\r\nBcc: x@y.z","password":"long enough"})") << false << 400;
    QTest::newRow("sign-up: short password") << signUpPath << json << QByteArray(R"({"email":"malformed@example.com","password":"short"})") << false << 400;
    // The password is wrong too, but the answer is 400 and not 401: the shape of the request is
    // checked before the credentials.
    QTest::newRow("login: token missing") << "/api/auth/login" << json << QByteArray(R"({"email":"keeper@example.com","password":"x","platform":"ios"})") << false << 400;
    QTest::newRow("login: token a number") << "/api/auth/login" << json << QByteArray(R"({"email":"keeper@example.com","password":"x","recaptcha_token":1,"platform":"ios"})") << false << 400;
    QTest::newRow("reset: empty body") << "/api/password_reset/request" << json << QByteArray() << false << 400;
    QTest::newRow("reset: e-mail an object") << "/api/password_reset/request" << json << QByteArray(R"({"email":{"a":1}})") << false << 400;
    // Half of a surrogate pair, sent as a JSON escape. It stands for no character and has no valid
    // UTF-8 form.
    QTest::newRow("sign-up: lone surrogate") << "/auth/v1/accounts" << json
                                             << QByteArray(R"({"email":"\ud800x@example.com","password":"correct horse battery"})")
                                             << false << 400;
    // These two rows send the keeper's token; without it the reply would be 401 and the userId
    // would never be looked at.
    QTest::newRow("delete: userId missing") << "/api/users/delete" << json << QByteArray("{}") << true << 400;
    QTest::newRow("delete: userId a list") << "/api/users/delete" << json << QByteArray(R"({"userId":["x"]})") << true << 400;
    QTest::newRow("refresh: member missing") << "/auth/v1/sessions/refresh" << json << QByteArray(R"({"token":"x"})") << false << 400;
}

void TestAccountServer::malformedRequestsChangeNothing()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, withToken);
    QFETCH(int, status);
    // The tables that a sign-up, a sign-in or a mailed link would add to. Their counts are taken
    // just before the request, because earlier tests and rows share this server.
    const QStringList tables{QStringLiteral("users"), QStringLiteral("refresh_tokens"), QStringLiteral("link_tokens")};
    QList<qint64> before;
    for (const QString& table : tables)
        before << rows(table);
    const qsizetype mailBefore = QDir(m_server->mailboxFolder()).entryList(QDir::Files).size();

    const HttpReply reply = m_http->post(path, body, contentType, withToken ? m_keeper.value("idToken").toString() : QString());
    QCOMPARE(reply.status, status);
    // Errors must be JSON as well, with a message that is a full sentence, as the check for the
    // closing full stop shows, and the error shape of the service asked.
    QVERIFY(reply.contentType.startsWith("application/json"));
    const QJsonObject error = reply.json();
    QVERIFY2(error.value("message").toString().endsWith(QLatin1Char('.')), reply.body.constData());
    if (path.startsWith(QLatin1String("/api/")))
        QCOMPARE(error.value("status").toString(), QStringLiteral("error"));
    else
        QVERIFY(!error.value("error").toString().isEmpty());

    for (int i = 0; i < tables.size(); ++i)
        QCOMPARE(rows(tables.at(i)), before.at(i));
    // No mail may have gone out either.
    QCOMPARE(QDir(m_server->mailboxFolder()).entryList(QDir::Files).size(), mailBefore);
}

// A browser page can be led to a local server under a foreign name, so the server answers only to
// host names it knows as its own.
void TestAccountServer::foreignHostIsRefused()
{
    const QByteArray body = compact({{"email", "rebound@example.com"}, {"password", "long enough"}});
    const HttpReply reply = m_http->post(QStringLiteral("/auth/v1/accounts"), body, "application/json", {}, "attacker.example:80");
    QCOMPARE(reply.status, 421);
    // The same body under the name localhost is accepted. Its 201 also shows that the refused
    // request created nothing, since otherwise the address would be taken and the answer 409.
    QCOMPARE(m_http->post(QStringLiteral("/auth/v1/accounts"), body, "application/json", {},
                          "localhost:" + QByteArray::number(m_server->port())).status,
             201);
}

void TestAccountServer::scriptAndKeywordList()
{
    // The page script is asked for with the configured site key, as a page would load it.
    const HttpReply script = m_http->get(QStringLiteral("/recaptcha/api.js?render=") + AppConfig::fromEnvironment().recaptchaSiteKey);
    QCOMPARE(script.status, 200);
    QVERIFY(script.contentType.startsWith("text/javascript"));
    QVERIFY(script.body.contains("grecaptcha"));

    const HttpReply list = m_http->get(QStringLiteral("/threat-keywords.txt"));
    QCOMPARE(list.status, 200);
    QCOMPARE(list.contentType, QByteArray("text/plain; charset=utf-8"));
    const QStringList keywords = QString::fromUtf8(list.body).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(keywords.size() >= 200);
    // A set drops repeated words, so equal sizes mean that the list holds no duplicates.
    QCOMPARE(QSet<QString>(keywords.begin(), keywords.end()).size(), keywords.size());
    // Each keyword must already be lower case and without surrounding blanks. On failure the
    // message names the one that is not.
    for (const QString& keyword : keywords)
        QVERIFY2(keyword == keyword.trimmed().toLower(), qPrintable(keyword));
}

// Sends 200 sign-ups without waiting between them and signs in to each account as soon as it
// exists, then checks that no reply was mixed up with another account's.
void TestAccountServer::concurrentSignUpsAndSignIns()
{
    // A cheaper hash so that the run stays short on a small machine; the cost is the server's option.
    ServerProcess server(dataPath(QStringLiteral("load")), {QStringLiteral("--hash-cost"), QStringLiteral("low")});
    QVERIFY2(server.start(), qPrintable(server.log()));
    constexpr int accounts = 200;
    // Four clients of at most six connections each: a bounded loop, not 400 sockets at once.
    QNetworkAccessManager clients[4];
    // The handlers fill these by reference. They run on this thread, while the wait below turns
    // the event loop, so no lock is needed.
    QHash<int, QString> createdIds;
    QHash<int, QJsonObject> sessions;
    QStringList failures;
    // Counts two steps per account, sign-up and sign-in, so 200 accounts are done at 400.
    int finished = 0;

    // Built by hand because these requests must overlap, while HttpClient's calls return a
    // finished reply.
    const auto request = [&](const QString& path) {
        QNetworkRequest r(QUrl(server.baseURL() + path));
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return r;
    };
    for (int i = 0; i < accounts; ++i) {
        const QString email = QStringLiteral("load%1@example.com").arg(i);
        const QByteArray body = compact({{"email", email}, {"password", QStringLiteral("password %1").arg(i)}});
        // Accounts are dealt out in turn, 50 to each client; account 5 goes to client 1.
        QNetworkAccessManager& client = clients[i % 4];
        QNetworkReply* created = client.post(request(QStringLiteral("/auth/v1/accounts")), body);
        // The reply, the body and the index are captured by value, since the loop has moved on to
        // other accounts by the time this runs.
        QObject::connect(created, &QNetworkReply::finished, [&, created, body, i] {
            const HttpReply reply = readReply(created);
            created->deleteLater();
            if (reply.status != 201) {
                failures << QStringLiteral("sign-up %1: %2").arg(i).arg(reply.status);
                // The sign-in will never be sent, so both steps are counted here. With one step
                // only, the wait would run into its time limit and hide the recorded failure.
                finished += 2;
                return;
            }
            createdIds[i] = reply.json().value("user").toObject().value("userId").toString();
            // Signed in as soon as it exists, while other sign-ups are still running.
            QNetworkReply* session = client.post(request(QStringLiteral("/auth/v1/sessions")), body);
            QObject::connect(session, &QNetworkReply::finished, [&, session, i] {
                const HttpReply signedIn = readReply(session);
                session->deleteLater();
                if (signedIn.status == 200)
                    sessions[i] = signedIn.json();
                else
                    failures << QStringLiteral("sign-in %1: %2").arg(i).arg(signedIn.status);
                ++finished;
            });
            ++finished;
        });
    }
    // Up to four minutes. The failures are looked at afterwards, so that a refused request is
    // reported by its number and status and not as a timeout.
    QTRY_COMPARE_WITH_TIMEOUT(finished, 2 * accounts, 240000);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QCOMPARE(sessions.size(), accounts);
    // As many different ids as accounts: no two sign-ups that ran at the same time were given the
    // same one.
    QCOMPARE(QSet<QString>(createdIds.cbegin(), createdIds.cend()).size(), accounts);

    HttpClient http(server.baseURL());
    for (int i = 0; i < accounts; ++i) {
        const QJsonObject user = sessions[i].value("user").toObject();
        QCOMPARE(user.value("userId").toString(), createdIds[i]);
        QCOMPARE(user.value("email").toString(), QStringLiteral("load%1@example.com").arg(i));
        // The identity token must lead back to the account it was issued for, which would show
        // sessions swapped between overlapping requests.
        const HttpReply account = http.get(QStringLiteral("/auth/v1/account"), sessions[i].value("idToken").toString());
        QCOMPARE(account.json().value("userId").toString(), createdIds[i]);
    }
    QCOMPARE(server.stop(), 0);
}

void TestAccountServer::restartKeepsAccounts_data()
{
    QTest::addColumn<bool>("crash");
    QTest::newRow("stopped with SIGTERM") << false;
    QTest::newRow("killed") << true;
}

void TestAccountServer::restartKeepsAccounts()
{
    QFETCH(bool, crash);
    // Each row gets a folder of its own, or the second would find the first one's accounts and its
    // sign-ups would be refused.
    const QString folder = dataPath(crash ? QStringLiteral("killed") : QStringLiteral("stopped"));
    ServerProcess server(folder, {QStringLiteral("--hash-cost"), QStringLiteral("low")});
    QVERIFY2(server.start(), qPrintable(server.log()));
    HttpClient http(server.baseURL());
    QStringList idTokens;
    for (int i = 0; i < 5; ++i) {
        const HttpReply created = http.postJson(QStringLiteral("/auth/v1/accounts"),
                                                {{"email", QStringLiteral("kept%1@example.com").arg(i)}, {"password", password}});
        QCOMPARE(created.status, 201);
        idTokens << created.json().value("idToken").toString();
    }
    if (crash)
        server.crash(); // the moment after the answers: what was answered must be on disk
    else
        QCOMPARE(server.stop(), 0);
    // After a clean stop the log must say so. A killed process cannot write that line, so there
    // only the start is looked for.
    QVERIFY(server.log().contains(crash ? QStringLiteral("listening") : QStringLiteral("stopped")));

    QVERIFY2(server.start(), qPrintable(server.log()));
    // The address belongs to the run just started, which may listen on another port.
    http.setBaseURL(server.baseURL());
    for (int i = 0; i < 5; ++i) {
        const HttpReply session = http.postJson(QStringLiteral("/auth/v1/sessions"),
                                                {{"email", QStringLiteral("kept%1@example.com").arg(i)}, {"password", password}});
        QCOMPARE(session.status, 200);
        // The signing secret is kept too: tokens from before the restart still hold.
        QCOMPARE(http.get(QStringLiteral("/auth/v1/account"), idTokens.at(i)).status, 200);
    }
    QCOMPARE(server.stop(), 0);
}

// Makes a current database, turns it back into the oldest layout by hand, and checks that the next
// start brings it up to date with account, tokens and password still working.
void TestAccountServer::olderDatabaseIsMigrated()
{
    const QString folder = dataPath(QStringLiteral("older"));
    ServerProcess server(folder, {QStringLiteral("--hash-cost"), QStringLiteral("low")});
    QVERIFY2(server.start(), qPrintable(server.log()));
    HttpClient http(server.baseURL());
    const HttpReply created = http.postJson(QStringLiteral("/auth/v1/accounts"), {{"email", "older@example.com"}, {"password", password}});
    QCOMPARE(created.status, 201);
    // Stopped before the file is edited, so that the layout does not change under a running
    // server.
    QCOMPARE(server.stop(), 0);
    // Back to the first layout: no session generations, no refresh-token families, addresses
    // keyed by lower-casing alone (this one stored decomposed, as a client may have sent it).
    QVERIFY(execSql(folder + QStringLiteral("/accounts.sqlite3"), R"sql(
        UPDATE users SET email = 'O' || char(776) || 'lder@example.com', email_key = 'o' || char(776) || 'lder@example.com';
        DROP INDEX refresh_tokens_family;
        ALTER TABLE refresh_tokens DROP COLUMN family;
        ALTER TABLE refresh_tokens DROP COLUMN spent;
        ALTER TABLE users DROP COLUMN session_generation;
        PRAGMA user_version = 0;
    )sql"));

    // The start has to migrate. The SQL above set user_version to 0 and removed the index before
    // its column, as SQLite will not drop a column that an index uses. The stored 'O' followed by
    // char(776), which is U+0308, must become the single character U+00D6 and the key must be
    // rebuilt, or the sign-in below would not find the account.
    QVERIFY2(server.start(), qPrintable(server.log()));
    http.setBaseURL(server.baseURL());
    QCOMPARE(http.get(QStringLiteral("/auth/v1/account"), created.json().value("idToken").toString()).status, 200);
    const HttpReply renewed = http.postJson(QStringLiteral("/auth/v1/sessions/refresh"),
                                            {{"refreshToken", created.json().value("refreshToken").toString()}});
    // The refresh token dates from before the edit, so its row must have been given usable values
    // for the columns that were missing.
    QCOMPARE(renewed.status, 200);
    const HttpReply signedIn = http.postJson(QStringLiteral("/auth/v1/sessions"),
                                             {{"email", QStringLiteral("\u00d6LDER@example.com")}, {"password", password}});
    QCOMPARE(signedIn.status, 200);
    QCOMPARE(signedIn.json().value("user").toObject().value("email").toString(), QStringLiteral("\u00d6lder@example.com"));
    QCOMPARE(server.stop(), 0);
}

// A password hash can only be made again when the password is at hand, so raising the cost takes
// effect at the next successful sign-in. The stored hash is read before and after one.
void TestAccountServer::hashesFollowTheCost()
{
    const QString folder = dataPath(QStringLiteral("recosted"));
    const QString database = folder + QStringLiteral("/accounts.sqlite3");
    const char* storedHash = "SELECT password_hash FROM users";
    {
        ServerProcess cheap(folder, {QStringLiteral("--hash-cost"), QStringLiteral("low")});
        QVERIFY2(cheap.start(), qPrintable(cheap.log()));
        QVERIFY(cheap.createAccount(QStringLiteral("recosted@example.com"), QString::fromLatin1(password), false));
        QCOMPARE(cheap.stop(), 0);
    }
    // The parameters are part of the Argon2 hash text: m is memory in KiB and t the number of
    // passes. Here that is 8 MiB and one pass; after the sign-in below it must be 64 MiB and two.
    QVERIFY2(firstText(database, storedHash).startsWith(QLatin1String("$argon2id$v=19$m=8192,t=1,")),
             qPrintable(firstText(database, storedHash)));

    ServerProcess dearer(folder, {QStringLiteral("--hash-cost"), QStringLiteral("interactive")});
    QVERIFY2(dearer.start(), qPrintable(dearer.log()));
    HttpClient http(dearer.baseURL());
    const QJsonObject credentials{{"email", "recosted@example.com"}, {"password", password}};
    QCOMPARE(http.postJson(QStringLiteral("/auth/v1/sessions"), credentials).status, 200);
    QVERIFY2(firstText(database, storedHash).startsWith(QLatin1String("$argon2id$v=19$m=65536,t=2,")),
             qPrintable(firstText(database, storedHash)));
    // The first sign-in was checked against the old hash. This one is checked against the new one
    // and shows that it fits the same password.
    QCOMPARE(http.postJson(QStringLiteral("/auth/v1/sessions"), credentials).status, 200);
    QCOMPARE(dearer.stop(), 0);
}

// Kills the server's child processes and expects the very next requests to be answered correctly.
// It finds them through /proc and so needs Linux.
void TestAccountServer::lostHashingHelpersAreReplaced()
{
    ServerProcess server(dataPath(QStringLiteral("helpers")), {QStringLiteral("--hash-cost"), QStringLiteral("low")});
    QVERIFY2(server.start(), qPrintable(server.log()));
    HttpClient http(server.baseURL());
    const QJsonObject credentials{{"email", "helped@example.com"}, {"password", password}};
    QCOMPARE(http.postJson(QStringLiteral("/auth/v1/accounts"), credentials).status, 201);
    // The server's children hash its passwords; as if the system had ended them all (out of memory).
    const auto children = [&server] {
        QList<pid_t> found;
        const QString parent = QString::number(server.processId());
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            // Entries without a readable stat file, such as a process that has just ended, give an
            // empty array. That splits into a single field, which the size check below leaves out.
            const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(entry));
            // pid (name) state ppid ...: the name may hold anything but ends at the last ')'.
            const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields.at(1) == parent.toLatin1())
                found << entry.toInt();
        }
        return found;
    };
    const QList<pid_t> helpers = children();
    // Without this check the test would pass having killed nothing.
    QVERIFY(!helpers.isEmpty());
    for (const pid_t helper : helpers)
        QCOMPARE(::kill(helper, SIGKILL), 0);
    // Answered as if nothing had happened, by new helpers.
    QCOMPARE(http.postJson(QStringLiteral("/auth/v1/sessions"), credentials).status, 200);
    // The new helpers must really compare and not just agree, so a wrong password is still
    // refused. The sign-up after it covers making a hash as well as checking one.
    QCOMPARE(http.postJson(QStringLiteral("/auth/v1/sessions"), {{"email", "helped@example.com"}, {"password", "wrong password"}}).status,
             401);
    QCOMPARE(http.postJson(QStringLiteral("/auth/v1/accounts"), {{"email", "helped2@example.com"}, {"password", password}}).status, 201);
    QCOMPARE(server.stop(), 0);
}

// Each row signs up with first, expects stored in the reply, and then uses second as another
// spelling of the same address. The rows share one server, so the names must differ between them.
void TestAccountServer::addressesAreNormalized_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("second");
    // U+212A looks like K and normalizes to the plain letter, which the stored form shows.
    QTest::newRow("Kelvin sign") << QStringLiteral("\u212Aate.norm@example.com") << QStringLiteral("Kate.norm@example.com")
                                 << QStringLiteral("kate.norm@example.com");
    // Lower-casing alone is not enough here: capital sigma can become U+03C3 while the address was
    // given with the final form U+03C2. Case folding maps both to U+03C3. The stored address keeps
    // the final sigma, so folding is for the comparison only.
    QTest::newRow("final sigma") << QStringLiteral("\u03bf\u03b4\u03bf\u03c2.norm@example.com")
                                 << QStringLiteral("\u03bf\u03b4\u03bf\u03c2.norm@example.com")
                                 << QStringLiteral("\u039f\u0394\u039f\u03a3.norm@example.com");
    // An e followed by the combining accent U+0301 must be joined into the single character
    // U+00E9.
    QTest::newRow("decomposed accent") << QStringLiteral("jose\u0301.norm@example.com")
                                       << QStringLiteral("jos\u00e9.norm@example.com") << QStringLiteral("JOS\u00c9.norm@example.com");
    // U+FF41 is a wide form of a. Only compatibility normalization turns it into the plain letter;
    // canonical normalization would leave it.
    QTest::newRow("fullwidth letters") << QStringLiteral("\uff41da.norm@example.com") << QStringLiteral("ada.norm@example.com")
                                       << QStringLiteral("ADA.norm@example.com");
}

void TestAccountServer::addressesAreNormalized()
{
    QFETCH(QString, first);
    QFETCH(QString, stored);
    QFETCH(QString, second);
    const HttpReply created = signUp(first);
    QCOMPARE(created.status, 201);
    // Mail goes to the address in its normal form, which is what its owner reads.
    QCOMPARE(created.json().value("user").toObject().value("email").toString(), stored);
    // The other spelling is the same account: it cannot be signed up again, and it signs in with
    // the password given for the first.
    QCOMPARE(signUp(second).status, 409);
    QCOMPARE(signIn(second).status, 200);
}

void TestAccountServer::invisibleCharactersAreRefused_data()
{
    // Each goes into the address of an existing account, which it would display like.
    QTest::addColumn<QString>("inserted");
    QTest::newRow("soft hyphen") << QStringLiteral("\u00ad");
    QTest::newRow("zero width space") << QStringLiteral("\u200b");
    QTest::newRow("right-to-left mark") << QStringLiteral("\u200f");
    QTest::newRow("right-to-left override") << QStringLiteral("\u202e");
    QTest::newRow("word joiner") << QStringLiteral("\u2060");
    QTest::newRow("byte order mark") << QStringLiteral("\ufeff");
    // This one and the variation selector are combining marks by category, and the hangul filler
    // below counts as a letter. Refusing the format category alone would let all three through.
    QTest::newRow("combining grapheme joiner") << QStringLiteral("\u034f");
    QTest::newRow("variation selector") << QStringLiteral("\ufe0f");
    QTest::newRow("halfwidth hangul filler") << QStringLiteral("\uffa0");
    // U+E0041 lies beyond U+FFFF and takes two QChars, so it is only recognized by looking at
    // whole code points.
    QTest::newRow("tag letter") << QString::fromUcs4(U"\U000E0041");
    QTest::newRow("arabic number sign (format)") << QStringLiteral("\u0600");
}

void TestAccountServer::invisibleCharactersAreRefused()
{
    QFETCH(QString, inserted);
    const QString lookAlike = QStringLiteral("kee") + inserted + QStringLiteral("per@example.com");
    const qint64 accounts = rows(QStringLiteral("users"));
    const QString message = QStringLiteral("The email address contains an invisible or formatting character (such as a "
                                           "zero-width space or a soft hyphen). Please type it again.");
    // Both requests are sent before the loop begins. The sign-in must name the real reason as
    // well: a plain 401 would leave the user puzzled by an address that looks right.
    for (const HttpReply& reply : {signUp(lookAlike), signIn(lookAlike)}) {
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.json().value("error").toString(), QStringLiteral("invalid_email"));
        QCOMPARE(reply.json().value("message").toString(), message);
    }
    // The backend's login gives the same sentence in its own reply shape.
    const HttpReply backend = backendLogin(lookAlike, QString::fromLatin1(password), pageToken());
    QCOMPARE(backend.status, 400);
    QCOMPARE(backend.json().value("message").toString(), message);
    QCOMPARE(rows(QStringLiteral("users")), accounts);
    QCOMPARE(signIn(QStringLiteral("keeper@example.com")).status, 200);
}

// An account whose stored address would be refused today cannot simply be rewritten, so the server
// names it in its log at the start and leaves the row alone.
void TestAccountServer::storedAddressWithInvisibleCharacterIsReported()
{
    const QString folder = dataPath(QStringLiteral("invisible"));
    const QString database = folder + QStringLiteral("/accounts.sqlite3");
    ServerProcess server(folder, {QStringLiteral("--hash-cost"), QStringLiteral("low")});
    QVERIFY2(server.start(), qPrintable(server.log()));
    QVERIFY(server.createAccount(QStringLiteral("ghost@example.com"), QString::fromLatin1(password), false));
    // A second account with a visible accented letter. It must not be reported, which the count of
    // one report below proves.
    QVERIFY(server.createAccount(QStringLiteral("caf\u00e9@example.com"), QString::fromLatin1(password), false));
    QCOMPARE(server.stop(), 0);
    // As an account made before such addresses were refused.
    QVERIFY(execSql(database, "UPDATE users SET email = 'gho' || char(8203) || 'st@example.com', "
                              "email_key = 'gho' || char(8203) || 'st@example.com' WHERE email = 'ghost@example.com'"));
    // char(8203) is U+200B, the zero width space. The address is read back so that the sign-in and
    // the last comparison use exactly what is stored.
    const QString stored = firstText(database, "SELECT email FROM users WHERE email LIKE 'gho%'");

    QVERIFY2(server.start(), qPrintable(server.log()));
    HttpClient http(server.baseURL());
    const HttpReply refused = http.postJson(QStringLiteral("/auth/v1/sessions"), {{"email", stored}, {"password", password}});
    QCOMPARE(refused.status, 400);
    QCOMPARE(server.stop(), 0);
    // Exactly one line over both runs: the first start had nothing to report, and the refused
    // sign-in must not add a line of its own.
    const QStringList reports = server.log().split(QLatin1Char('\n')).filter(QStringLiteral("invisible or formatting"));
    QCOMPARE(reports.size(), 1);
    // The character is spelled out as <U+200B>, since in its own form it could not be seen in the
    // log.
    QVERIFY2(reports.first().contains(QStringLiteral("\"gho<U+200B>st@example.com\"")), qPrintable(reports.first()));
    // Left as it was.
    QCOMPARE(firstText(database, "SELECT email FROM users WHERE email LIKE 'gho%'"), stored);
    QCOMPARE(firstText(database, "SELECT COUNT(*) FROM users"), QStringLiteral("2"));
}

void TestAccountServer::logKeepsEveryRequest()
{
    ServerProcess server(dataPath(QStringLiteral("logged")), {QStringLiteral("--hash-cost"), QStringLiteral("low")});
    QVERIFY2(server.start(), qPrintable(server.log()));
    HttpClient http(server.baseURL());
    // Written while the server runs, without a stop to push them out.
    for (int i = 0; i < 50; ++i)
        QCOMPARE(http.get(QStringLiteral("/early/%1").arg(i)).status, 404);
    // The requests are answered one after the other, so the line for number 49 is the last of this
    // batch. The log may arrive a little later than the answer, hence the wait of up to five
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(server.log().contains(QLatin1String("GET /early/49 404")), 5000);

    // A clean stop right after a burst loses none of it, and the lines keep their order.
    constexpr int burst = 500;
    for (int i = 0; i < burst; ++i)
        QCOMPARE(http.get(QStringLiteral("/late/%1").arg(i)).status, 404);
    QCOMPARE(server.stop(), 0);
    const QStringList lines = server.log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList late = lines.filter(QStringLiteral("GET /late/"));
    // The count catches a line lost or written twice, and the loop below compares position by
    // position. Each request was answered before the next was sent, so the order is known.
    QCOMPARE(late.size(), burst);
    for (int i = 0; i < burst; ++i)
        QVERIFY2(late.at(i).endsWith(QStringLiteral(" GET /late/%1 404").arg(i)), qPrintable(late.at(i)));
    // The closing line comes after all request lines, so the log was written out in order before
    // the process ended.
    QVERIFY2(lines.last().endsWith(QLatin1String(" stopped")), qPrintable(lines.last()));
}

void TestAccountServer::refusesToStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // An ordinary file where a folder would have to be. It is used below as the parent of the data
    // folder, which no system can create there.
    QFile blocker(dataPath(QStringLiteral("a-file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    // The main server holds this port, so a second one must fail. The %1 in the expected message
    // is filled in by the test with the same port.
    QTest::newRow("port taken") << QStringList{"--listen", QStringLiteral("127.0.0.1:%1").arg(m_server->port()), "--data",
                                               dataPath(QStringLiteral("second"))}
                                << "cannot listen on 127.0.0.1:%1: Address already in use";
    // Port 0 lets the system choose a free one, so the data folder is the only thing left that can
    // stop the start.
    QTest::newRow("data folder under a file") << QStringList{"--listen", "127.0.0.1:0", "--data", blocker.fileName() + "/data"}
                                              << "cannot create the data folder";
    QTest::newRow("listen address without a port") << QStringList{"--listen", "127.0.0.1", "--data", dataPath("third")}
                                                   << "--listen needs HOST:PORT";
    QTest::newRow("unknown option") << QStringList{"--verbose"} << "unknown or incomplete argument \"--verbose\"";
}

void TestAccountServer::refusesToStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Runs the program until it ends by itself and gives back its exit code and what it wrote as
    // errors.
    const auto [exitCode, errors] = ServerProcess::runToEnd(arguments);
    QCOMPARE(exitCode, 1);
    // Only one row has a place for the port. QString::arg prints a warning when the text has no
    // marker, so the other messages are used as they are.
    const QString expected = message.contains(QLatin1String("%1")) ? message.arg(m_server->port()) : message;
    QVERIFY2(errors.contains(QStringLiteral("vendrake-server: ") + expected), qPrintable(errors));
    // The server that holds the port goes on undisturbed.
    QCOMPARE(signIn(QStringLiteral("keeper@example.com")).status, 200);
}

// The include below is needed because the class with Q_OBJECT is defined in a source file: the
// code moc generates for it has to be compiled where the class is visible.
VENDRAKE_TEST_MAIN_CORE(TestAccountServer)
#include "tst_accountserver.moc"
