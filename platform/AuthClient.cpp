/*
 * Signs users in over JSON requests to one service and holds at most one session, which the token,
 * deletion and listener code all read. A request goes through send, which checks the server first,
 * and its answer through finishReply, which turns failures into an AuthError before the caller's
 * handler runs. Adopting, restoring or ending a session raises m_generation; handlers that waited
 * compare it with the value they captured before touching m_session. Keyring work runs on a
 * one-thread pool, works on copied data and comes back through onMain. restoreSession takes effect
 * once, and a restored session has no identity token until a refresh succeeds.
 */
#include "platform/AuthClient.h"

#include "platform/Console.h"
#include "platform/LocalSockets.h"
#include "platform/MainThread.h"
#include "platform/SecretStore.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>

// The write, the read and the removal share this name; changing it would leave sessions kept under
// the old name unread and unremoved.
const QString AuthClient::sessionItemName = QStringLiteral("vendrake_auth_session");

namespace {

// Given to Qt as a transfer timeout, so it limits the time without any bytes moving, not the
// length of the whole request.
constexpr int requestTimeoutMs = 60000;
// An identity token this close to its end is renewed before use.
constexpr qint64 idTokenMarginSeconds = 60;

// Used both when the service's address does not resolve and when a request ends without an HTTP
// status.
AuthError networkError()
{
    return {QStringLiteral("network_error"),
            QStringLiteral("The sign-in service cannot be reached. Please check your connection and try again.")};
}

AuthError foreignServer()
{
    return {QStringLiteral("untrusted_server"),
            QStringLiteral("The account server on this computer belongs to another user, so nothing was sent to it. "
                           "Start your own with ./run and try again.")};
}

AuthError unreadableAnswer()
{
    return {QStringLiteral("invalid_response"),
            QStringLiteral("The sign-in service gave an answer that could not be read. Please try again.")};
}

// Also the answer when the session was replaced or ended while a call waited, even if somebody is
// signed in by then.
AuthError noLongerSignedIn()
{
    return {QStringLiteral("no_current_user"), QStringLiteral("This account is no longer signed in. Please sign in again.")};
}

// Reads both the service's answers and the kept session. A missing or null address becomes an
// empty string, but an address of another type, an empty userId or a non-boolean emailVerified
// rejects the whole user.
std::optional<AuthUser> readUser(const QJsonObject& json)
{
    const QJsonValue uid = json.value(QLatin1String("userId"));
    const QJsonValue email = json.value(QLatin1String("email"));
    const QJsonValue verified = json.value(QLatin1String("emailVerified"));
    if (!uid.isString() || uid.toString().isEmpty() || !(email.isString() || email.isUndefined() || email.isNull())
        || !verified.isBool())
        return std::nullopt;
    return AuthUser{uid.toString(), email.toString(), verified.toBool()};
}

// The keys must stay those that readUser looks for, or a kept session could not be read back at
// the next start.
QJsonObject userJson(const AuthUser& user)
{
    return {{QStringLiteral("userId"), user.uid},
            {QStringLiteral("email"), user.email},
            {QStringLiteral("emailVerified"), user.isEmailVerified}};
}

} // namespace

AuthClient::AuthClient(QUrl serviceURL, SecretStore& store, QObject* parent)
    : QObject(parent)
    , m_serviceURL(std::move(serviceURL))
    , m_store(store)
{
    m_keyring.setMaxThreadCount(1);
    // The single worker never expires, so all keyring calls come from the same thread.
    m_keyring.setExpiryTimeout(-1);
    // Redirects are followed, except from https to http.
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

AuthClient::~AuthClient()
{
    // Lets queued writes and removals finish, so a session adopted or ended just before exit still
    // reaches the store. The jobs hold a plain pointer to the store, which therefore has to
    // outlive the client.
    m_keyring.waitForDone();
}

std::optional<AuthUser> AuthClient::currentUser() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

// ---- listeners ------------------------------------------------------------------------------

AuthClient::ListenerHandle AuthClient::addStateDidChangeListener(QObject* context, StateListener listener)
{
    // Handles only count up and are not reused, so a call still queued for a removed listener
    // cannot reach a later one.
    const ListenerHandle handle = m_nextHandle++;
    const bool reading = m_restore == Restore::reading;
    m_listeners.push_back({handle, context, std::move(listener), reading});
    if (!reading) {
        const std::optional<AuthUser> user = currentUser();
        // Carries the user as of now; a change before the queue runs adds its own call after this
        // one.
        onMain(this, [this, handle, user] { callListener(handle, user); });
    }
    return handle;
}

void AuthClient::removeStateDidChangeListener(ListenerHandle handle)
{
    // Calls already queued for this handle find no entry in callListener and do nothing. An
    // unknown handle is ignored.
    std::erase_if(m_listeners, [handle](const Listener& listener) { return listener.handle == handle; });
}

void AuthClient::notifyListeners()
{
    // Each call carries the user of this change, so a sign-in followed at once by a sign-out
    // reaches the listeners as two calls, in that order.
    const std::optional<AuthUser> user = currentUser();
    for (Listener& listener : m_listeners) {
        // A change while the keyring is still being read serves as the first call, so
        // applyRestoredSession does not add another for this listener.
        listener.awaitingFirstCall = false;
        const ListenerHandle handle = listener.handle;
        onMain(this, [this, handle, user] { callListener(handle, user); });
    }
}

void AuthClient::callListener(ListenerHandle handle, const std::optional<AuthUser>& user)
{
    const auto found = std::find_if(m_listeners.begin(), m_listeners.end(),
                                    [handle](const Listener& listener) { return listener.handle == handle; });
    if (found == m_listeners.end())
        return;
    // Listeners of destroyed contexts are dropped here, at their next call. A listener added with
    // a null context looks the same and is dropped without ever being called.
    if (!found->context) {
        m_listeners.erase(found);
        return;
    }
    // A copy: the listener may add or remove listeners.
    const StateListener call = found->call;
    call(user);
}

// ---- requests -------------------------------------------------------------------------------

void AuthClient::send(const QByteArray& verb, const QString& path, const QJsonObject* body, const QString& bearer,
                      ReplyHandler handler)
{
    QString base = m_serviceURL.toString();
    // The paths begin with a slash, so a base ending in "/v1/" gives "/v1/sessions" and not
    // "/v1//sessions".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base + path);
    std::optional<QJsonObject> content;
    // Copied because body points at a local of the caller, which may be gone when the check
    // answers.
    if (body)
        content = *body;
    // Every request carries a password or a token: none goes to another user's listener, by
    // whichever address or name of this machine the service's address reaches it.
    LocalSockets::checkServer(url, this, [this, url, verb, content, bearer, handler = std::move(handler)](
                                             const LocalSockets::ServerCheck& check) mutable {
        switch (check.verdict) {
        // Status 0 marks that no request was made. Handlers that act on 401 therefore leave the
        // session alone.
        case LocalSockets::ServerCheck::Verdict::anotherUsersServer:
            handler(Reply{0, {}, foreignServer()});
            return;
        case LocalSockets::ServerCheck::Verdict::unresolved:
            handler(Reply{0, {}, networkError()});
            return;
        case LocalSockets::ServerCheck::Verdict::mayConnect:
            break;
        }
        QNetworkRequest request(url);
        request.setTransferTimeout(requestTimeoutMs);
        QByteArray data;
        if (content) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            data = QJsonDocument(*content).toJson(QJsonDocument::Compact);
        } else {
            request.setHeader(QNetworkRequest::ContentLengthHeader, 0);
        }
        if (!bearer.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        QNetworkReply* reply = m_network.sendCustomRequest(request, verb, data);
        // With this as the context, an answer that arrives after the client is destroyed runs no
        // handler.
        connect(reply, &QNetworkReply::finished, this, [reply, handler = std::move(handler)] { finishReply(reply, handler); });
    });
}

void AuthClient::finishReply(QNetworkReply* reply, const ReplyHandler& handler)
{
    reply->deleteLater();
    Reply result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status there was no HTTP answer, for example after a refused connection or a
    // timeout.
    if (!status.isValid()) {
        result.error = networkError();
        handler(result);
        return;
    }
    result.status = status.toInt();
    const QByteArray raw = reply->readAll();
    // A body that is not a JSON object becomes an empty one. That is no error by itself on a 2xx
    // status; readSession rejects it where a session is expected.
    result.body = QJsonDocument::fromJson(raw).object();
    if (result.status < 200 || result.status > 299) {
        const QString code = result.body.value(QLatin1String("error")).toString();
        const QString message = result.body.value(QLatin1String("message")).toString();
        // The service's own code and message win, each on its own. A 503 with an HTML page yields
        // the code "http_503" and the general sentence.
        result.error = AuthError{code.isEmpty() ? QStringLiteral("http_%1").arg(result.status) : code,
                                 message.isEmpty()
                                     ? QStringLiteral("The sign-in service could not complete the request (status %1). Please try again.")
                                           .arg(result.status)
                                     : message};
    }
    handler(result);
}

std::optional<AuthClient::Session> AuthClient::readSession(const QJsonObject& body)
{
    const QJsonValue idToken = body.value(QLatin1String("idToken"));
    const QJsonValue refreshToken = body.value(QLatin1String("refreshToken"));
    const QJsonValue expiresIn = body.value(QLatin1String("expiresIn"));
    const std::optional<AuthUser> user = readUser(body.value(QLatin1String("user")).toObject());
    // All or nothing: one missing or empty token, a lifetime that is not a number or an unreadable
    // user means no session.
    if (!idToken.isString() || idToken.toString().isEmpty() || !refreshToken.isString() || refreshToken.toString().isEmpty()
        || !expiresIn.isDouble() || !user)
        return std::nullopt;
    // The end is counted from this machine's clock at arrival: expiresIn 3600 read at 12:00:00
    // gives 13:00:00. The service's clock plays no part, and a fraction of a second is cut off.
    return Session{*user, refreshToken.toString(), idToken.toString(),
                   QDateTime::currentDateTimeUtc().addSecs(qint64(expiresIn.toDouble()))};
}

// Sign-in and sign-up differ only in the path; both expect a full session in the answer.
void AuthClient::startSession(const QString& path, const QString& email, const QString& password, QObject* context,
                              UserCompletion done)
{
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    send("POST", path, &body, {}, [this, context = QPointer<QObject>(context), done = std::move(done)](const Reply& reply) {
        std::optional<Session> session;
        std::optional<AuthError> error = reply.error;
        if (!error) {
            session = readSession(reply.body);
            if (!session)
                error = unreadableAnswer();
        }
        std::optional<AuthUser> user;
        if (session) {
            user = session->user;
            // Adopted before done runs, so currentUser() already names the new user inside the
            // completion. It is adopted even if the context is gone; only the completion is
            // dropped.
            adoptSession(std::move(*session));
        }
        if (context)
            done(user, error);
    });
}

void AuthClient::signIn(const QString& email, const QString& password, QObject* context, UserCompletion done)
{
    startSession(QStringLiteral("/sessions"), email, password, context, std::move(done));
}

void AuthClient::createUser(const QString& email, const QString& password, QObject* context, UserCompletion done)
{
    startSession(QStringLiteral("/accounts"), email, password, context, std::move(done));
}

void AuthClient::adoptSession(Session session)
{
    // A sign-in over an existing session ends the older one at the service.
    if (m_session && m_session->refreshToken != session.refreshToken) {
        // Built before m_session is overwritten, as the old refresh token is lost afterwards. The
        // answer is ignored because the new session does not depend on it.
        const QJsonObject revoke{{QStringLiteral("refreshToken"), m_session->refreshToken}};
        send("POST", QStringLiteral("/sessions/revoke"), &revoke, {}, [](const Reply&) {});
    }
    m_session = std::move(session);
    // Raised even when the same user signs in again, so that answers meant for the earlier session
    // are dropped.
    ++m_generation;
    keepSession();
    notifyListeners();
}

// Ends the session on this machine only. signOut sends the revocation itself beforehand; after a
// 401 or a deletion there is nothing to revoke.
void AuthClient::endSession()
{
    m_session.reset();
    ++m_generation;
    forgetKeptSession();
    notifyListeners();
}

void AuthClient::signOut()
{
    // Without a session nothing is sent and no listener is called.
    if (!m_session)
        return;
    // Has to come before endSession, which discards the refresh token. The local session ends
    // whatever the service answers.
    const QJsonObject revoke{{QStringLiteral("refreshToken"), m_session->refreshToken}};
    send("POST", QStringLiteral("/sessions/revoke"), &revoke, {}, [](const Reply& reply) {
        if (reply.error)
            console(QStringLiteral("⚠️ [AuthClient] The session could not be revoked at the sign-in service: ")
                    + reply.error->localizedDescription);
    });
    endSession();
}

void AuthClient::getIDToken(QObject* context, TokenCompletion done)
{
    // Each way out goes through this wrapper, so a context destroyed in the meantime drops the
    // completion whether the token was at hand or had to be fetched.
    auto deliver = [context = QPointer<QObject>(context), done = std::move(done)](const QString& token,
                                                                                 const std::optional<AuthError>& error) {
        if (context)
            done(token, error);
    };
    if (!m_session) {
        onMain(this, [deliver] { deliver({}, noLongerSignedIn()); });
        return;
    }
    // A token with 61 seconds left is handed out, one with 60 is renewed. A restored session has
    // an empty token and so goes straight to the refresh.
    if (!m_session->idToken.isEmpty()
        && QDateTime::currentDateTimeUtc().secsTo(m_session->idTokenExpiry) > idTokenMarginSeconds) {
        const QString token = m_session->idToken;
        onMain(this, [deliver, token] { deliver(token, std::nullopt); });
        return;
    }
    refreshIDToken(std::move(deliver));
}

// The caller that starts a refresh must have checked that m_session is set, since its refresh
// token is read below.
void AuthClient::refreshIDToken(TokenCompletion done)
{
    m_refreshWaiters.push_back(std::move(done));
    // Only the first waiter sends. Three calls in a row make one request, and its answer goes to
    // all three.
    if (m_refreshWaiters.size() > 1)
        return;
    const quint64 generation = m_generation;
    const QJsonObject body{{QStringLiteral("refreshToken"), m_session->refreshToken}};
    send("POST", QStringLiteral("/sessions/refresh"), &body, {}, [this, generation](const Reply& reply) {
        // Emptied before any waiter runs, so a waiter that asks for a token again can start a new
        // refresh instead of joining the one just finished.
        std::vector<TokenCompletion> waiters = std::move(m_refreshWaiters);
        m_refreshWaiters.clear();
        QString token;
        std::optional<AuthError> error = reply.error;
        // Tested first for two reasons: an equal generation proves that m_session is still set for
        // the code below, and a 401 for an older session must not end the newer one.
        if (generation != m_generation) {
            error = noLongerSignedIn();
        } else if (!error) {
            std::optional<Session> session = readSession(reply.body);
            // An answer naming another user is refused, so a refresh can never switch accounts
            // unnoticed.
            if (!session || session->user.uid != m_session->user.uid) {
                error = unreadableAnswer();
            } else {
                // The same user, possibly verified or with another address since; no change of
                // the signed-in user for the listeners.
                token = session->idToken;
                // m_generation stays as it is, so a deletion waiting for this very token still
                // sees its own session. The new refresh token is kept at once because the stored
                // one has been used.
                m_session = std::move(*session);
                keepSession();
            }
        } else if (reply.status == 401) {
            // Revoked, expired, or the account is gone: the session is over.
            endSession();
        }
        // After a 401 the waiters receive the service's error, with the session already ended.
        for (const TokenCompletion& waiter : waiters)
            waiter(token, error);
    });
}

void AuthClient::sendEmailVerification(QObject* context, Completion done)
{
    // The client itself is the context here, so the mail is requested even if the caller's object
    // goes away while the token is fetched; only the completion depends on that object.
    getIDToken(this, [this, context = QPointer<QObject>(context), done = std::move(done)](
                         const QString& token, const std::optional<AuthError>& tokenError) {
        if (tokenError) {
            if (context)
                done(tokenError);
            return;
        }
        send("POST", QStringLiteral("/account/verification-email"), nullptr, token, [context, done](const Reply& reply) {
            if (context)
                done(reply.error);
        });
    });
}

void AuthClient::deleteUser(const AuthUser& user, QObject* context, Completion done)
{
    if (!m_session || m_session->user.uid != user.uid) {
        onMain(context, [done = std::move(done)] { done(noLongerSignedIn()); });
        return;
    }
    // Fetching the token may take a request of its own, during which another account can sign in.
    // The number captured here lets both later steps notice.
    const quint64 generation = m_generation;
    getIDToken(this, [this, generation, context = QPointer<QObject>(context), done = std::move(done)](
                         const QString& token, const std::optional<AuthError>& tokenError) {
        // Stops before the DELETE is sent, so the token of a session that is no longer current is
        // not used.
        if (tokenError || generation != m_generation) {
            if (context)
                done(tokenError ? tokenError : noLongerSignedIn());
            return;
        }
        send("DELETE", QStringLiteral("/account"), nullptr, token, [this, generation, context, done](const Reply& reply) {
            // The account is gone with every session of it: nothing is left to revoke.
            if (!reply.error && generation == m_generation)
                endSession();
            if (context)
                done(reply.error);
        });
    });
}

// ---- the kept session -----------------------------------------------------------------------

void AuthClient::keepSession()
{
    // Needs m_session to be set. The data is put together here on the main thread, so the worker
    // never reads m_session.
    QJsonObject kept = userJson(m_session->user);
    kept.insert(QStringLiteral("refreshToken"), m_session->refreshToken);
    const QByteArray data = QJsonDocument(kept).toJson(QJsonDocument::Compact);
    SecretStore* store = &m_store;
    m_keyring.start([store, data] {
        if (!store->write(sessionItemName, QStringLiteral("VendrakeTessaly sign-in session"), data))
            console(QStringLiteral("⚠️ [AuthClient] The keyring is unavailable: the session ends with this run"));
    });
}

void AuthClient::forgetKeptSession()
{
    SecretStore* store = &m_store;
    m_keyring.start([store] {
        // Only a failed removal is reported; every other status passes silently.
        if (store->remove(sessionItemName) == SecretStore::Status::failed)
            console(QStringLiteral("⚠️ [AuthClient] The kept session could not be removed from the keyring"));
    });
}

void AuthClient::restoreSession()
{
    // A second call does nothing, whether the first is still reading or done.
    if (m_restore != Restore::notStarted)
        return;
    // Set before the job starts, so that listeners added from now on are marked as waiting instead
    // of being told at once that nobody is signed in.
    m_restore = Restore::reading;
    const quint64 generation = m_generation;
    SecretStore* store = &m_store;
    m_keyring.start([this, store, generation] {
        const SecretStore::Read read = store->read(sessionItemName);
        std::optional<QByteArray> kept;
        // Any status but ok counts as no kept session: the user starts signed out and no error is
        // raised.
        if (read.status == SecretStore::Status::ok)
            kept = read.data;
        onMain(this, [this, generation, kept] { applyRestoredSession(generation, kept); });
    });
}

void AuthClient::applyRestoredSession(quint64 generation, const std::optional<QByteArray>& kept)
{
    m_restore = Restore::done;
    // A sign-in or sign-out while the keyring was read wins over what the keyring held.
    if (kept && generation == m_generation) {
        // Data that is not a JSON object ends up empty here, fails readUser and leaves the user
        // signed out.
        const QJsonObject json = QJsonDocument::fromJson(*kept).object();
        const std::optional<AuthUser> user = readUser(json);
        const QString refreshToken = json.value(QLatin1String("refreshToken")).toString();
        if (user && !refreshToken.isEmpty()) {
            // The empty identity token marks the session as not yet confirmed. The user counts as
            // signed in from here on, before the service has answered, so a start without a
            // connection keeps them signed in.
            m_session = Session{*user, refreshToken, {}, {}};
            ++m_generation;
            notifyListeners();
        }
    }
    // Listeners added while the keyring was read get their first call now.
    for (Listener& listener : m_listeners) {
        // If a session was restored, notifyListeners has just cleared these flags, so nobody is
        // called twice. Otherwise the waiting listeners now learn the current user or that there
        // is none.
        if (!listener.awaitingFirstCall)
            continue;
        listener.awaitingFirstCall = false;
        const ListenerHandle handle = listener.handle;
        const std::optional<AuthUser> user = currentUser();
        onMain(this, [this, handle, user] { callListener(handle, user); });
    }
    // Ask the service whether the kept session still stands; a revoked one ends here.
    if (m_session && m_session->idToken.isEmpty())
        refreshIDToken([](const QString&, const std::optional<AuthError>&) {});
}
