#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class AuthClient;
struct AuthUser;
struct BackendReply;

// The account screen's work: sign-out, and the deletion of the account, first at the maker's
// backend (with the user's identity token as proof of ownership) and, only once the backend
// has answered 200, at the sign-in service. Each opening of the screen makes its own; main
// thread only. The screen closes itself when dismissRequested is emitted; going back to the
// login screen is the root view's business.
class AccountViewModel : public QObject {
    Q_OBJECT
    // The signed-in user's address when the screen was made, or "No email found".
    Q_PROPERTY(QString userEmail READ userEmail CONSTANT)
    Q_PROPERTY(bool isDeleting READ isDeleting NOTIFY isDeletingChanged)
    // The message of the "Error" alert.
    Q_PROPERTY(QString deleteErrorText READ deleteErrorText NOTIFY deleteErrorChanged)
    Q_PROPERTY(bool showDeleteError READ showDeleteError WRITE setShowDeleteError NOTIFY showDeleteErrorChanged)

public:
    // The client must outlive the model.
    AccountViewModel(AuthClient& auth, QUrl backendURL, QObject* parent = nullptr);

    QString userEmail() const { return m_userEmail; }
    bool isDeleting() const { return m_isDeleting; }
    QString deleteErrorText() const { return m_deleteError.value_or(QStringLiteral("An error occurred")); }
    bool showDeleteError() const { return m_showDeleteError; }
    // The alert clears it when it closes.
    void setShowDeleteError(bool show);

public slots:
    void logout();
    // Confirmed by the user. A deletion already running makes a second one do nothing.
    void deleteAccount();

signals:
    void isDeletingChanged();
    void deleteErrorChanged();
    void showDeleteErrorChanged();
    void dismissRequested();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit AccountViewModel(QObject* parent);
    void attach(AuthClient& auth, QUrl backendURL);

private:
    void deleteAccountOnBackend(const AuthUser& user, const QString& idToken);
    static std::optional<QString> backendFailure(const BackendReply& reply);
    void handleBackendDeletion(bool success, const std::optional<QString>& message, const AuthUser& user);
    void finishAccountDeletion(const std::optional<QString>& error);
    void showError(const QString& message);
    void setDeleting(bool deleting);

    AuthClient* m_auth = nullptr;
    QUrl m_backendURL;
    QNetworkAccessManager m_network;
    QString m_userEmail;
    bool m_isDeleting = false;
    std::optional<QString> m_deleteError;
    bool m_showDeleteError = false;
};
