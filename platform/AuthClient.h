#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class SecretStore;

// A signed-in account as the sign-in service reports it.
struct AuthUser {
    QString uid;
    QString email; // may be empty
    bool isEmailVerified = false;

    bool operator==(const AuthUser&) const = default;
};

// Why a call of the sign-in service failed. The description is a whole sentence that can be
// shown to the user as it is (it may come from the service: show it as plain text).
struct AuthError {
    QString code; // the service's error code ("invalid_credentials"), or one of ours ("network_error")
    QString localizedDescription;
};

// The client of the account server's sign-in API: password sign-in and sign-up, the
// verification e-mail, the current user with its identity token, sign-out, deletion and the
// state listeners.
//
// The session survives a restart of the app: its refresh token (with the user's identifier,
// address and verified flag) is kept in the secret store, never in a file; without a reachable
// keyring the user simply signs in again next time. Identity tokens live in memory only.
//
// Every call is made on the main thread; every completion and listener call arrives there too,
// queued (never before the call that caused it has returned), and is dropped when its context
// object is gone by then.
class AuthClient : public QObject {
    Q_OBJECT

public:
    using ListenerHandle = quint64;
    using StateListener = std::function<void(const std::optional<AuthUser>& user)>;
    using UserCompletion = std::function<void(const std::optional<AuthUser>& user, const std::optional<AuthError>& error)>;
    using TokenCompletion = std::function<void(const QString& idToken, const std::optional<AuthError>& error)>;
    using Completion = std::function<void(const std::optional<AuthError>& error)>;

    // The name of the secret store item that keeps the session.
    static const QString sessionItemName;

    AuthClient(QUrl serviceURL, SecretStore& store, QObject* parent = nullptr);
    ~AuthClient() override;

    // Reads the kept session in the background. Listeners added before it has been read get
    // their first call once it has; a kept session is then checked with the service, which
    // ends it when it was revoked or the account is gone.
    void restoreSession();

    std::optional<AuthUser> currentUser() const;

    // The listener is called with the current user (or none) once right after it is added (or,
    // while the kept session is still being read, once that is done) and again after every
    // change of the signed-in user, until it is removed or its context is destroyed.
    ListenerHandle addStateDidChangeListener(QObject* context, StateListener listener);
    void removeStateDidChangeListener(ListenerHandle handle);

    // Signs in; on success the user becomes the current user.
    void signIn(const QString& email, const QString& password, QObject* context, UserCompletion done);
    // Creates an account; the new, unverified user becomes the current user.
    void createUser(const QString& email, const QString& password, QObject* context, UserCompletion done);
    // Asks the service to mail the verification link to the current user.
    void sendEmailVerification(QObject* context, Completion done);
    // The current user's identity token (a new one when the kept one is about to expire).
    void getIDToken(QObject* context, TokenCompletion done);
    // Deletes the account of user at the service and ends its session. Fails without a request
    // when user is no longer the one signed in, so that a stale screen never deletes another
    // account.
    void deleteUser(const AuthUser& user, QObject* context, Completion done);
    // Ends the session on this machine at once; revoking it at the service and forgetting the
    // kept session follow in the background. Signing out cannot fail.
    void signOut();

private:
    struct Session {
        AuthUser user;
        QString refreshToken;
        QString idToken;
        QDateTime idTokenExpiry;
    };
    struct Listener {
        ListenerHandle handle = 0;
        QPointer<QObject> context;
        StateListener call;
        bool awaitingFirstCall = false;
    };
    struct Reply {
        int status = 0; // 0: no HTTP answer
        QJsonObject body;
        std::optional<AuthError> error; // set unless the status is 2xx
    };
    using ReplyHandler = std::function<void(const Reply& reply)>;

    // Sends once the service's address has been checked; handler runs in every case.
    void send(const QByteArray& verb, const QString& path, const QJsonObject* body, const QString& bearer, ReplyHandler handler);
    static void finishReply(QNetworkReply* reply, const ReplyHandler& handler);
    void startSession(const QString& path, const QString& email, const QString& password, QObject* context,
                      UserCompletion done);
    // Takes a session answer of the service; false when it cannot be read.
    static std::optional<Session> readSession(const QJsonObject& body);
    void adoptSession(Session session);
    void endSession();
    void refreshIDToken(TokenCompletion done);
    void applyRestoredSession(quint64 generation, const std::optional<QByteArray>& kept);

    void keepSession();
    void forgetKeptSession();
    void notifyListeners();
    void callListener(ListenerHandle handle, const std::optional<AuthUser>& user);

    QUrl m_serviceURL;
    SecretStore& m_store;
    // Children, so that they follow the client to the main thread.
    QNetworkAccessManager m_network{this};
    // One keyring call at a time, in the order they were made: a kept token is never replaced
    // by an older one, nor forgotten before it was written.
    QThreadPool m_keyring{this};

    std::optional<Session> m_session;
    // Grows with every change of the signed-in user; an answer for an older session is dropped.
    quint64 m_generation = 0;
    enum class Restore { notStarted, reading, done } m_restore = Restore::notStarted;

    std::vector<Listener> m_listeners;
    ListenerHandle m_nextHandle = 1;
    // Callers waiting for the identity token refresh in flight; a refresh token is good for
    // one use, so two refreshes at once would end the session.
    std::vector<TokenCompletion> m_refreshWaiters;
};
