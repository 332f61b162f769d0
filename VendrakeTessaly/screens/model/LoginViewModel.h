#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

class AuthClient;
class RecaptchaService;

// The state of the sign-in screen and its three operations: sign-in (a token from the token
// page, the backend's login, then the sign-in service with its verified-address test), account
// creation and password reset. Main thread only; the screen disables its buttons while
// isLoading is set, so operations do not overlap. The root view makes the one it shows.
class LoginViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    // The status line: undefined while absent, else a text.
    Q_PROPERTY(QVariant errorMessage READ errorMessageValue NOTIFY errorMessageChanged)
    // What the status line reports.
    Q_PROPERTY(StatusKind statusKind READ statusKind NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isCreatingAccount READ isCreatingAccount NOTIFY isCreatingAccountChanged)

public:
    // No status line; a success (its text contains "SUCCESS"); anything else.
    enum class StatusKind { None, Success, Failure };
    Q_ENUM(StatusKind)

    // Both services must outlive the model; backendURL is the maker's REST backend.
    LoginViewModel(AuthClient& auth, RecaptchaService& recaptcha, QUrl backendURL, QObject* parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    StatusKind statusKind() const;
    bool isLoading() const { return m_isLoading; }
    bool isCreatingAccount() const { return m_isCreatingAccount; }

public slots:
    void login();
    void createAccount();
    void requestPasswordReset();

signals:
    void emailChanged();
    void passwordChanged();
    void errorMessageChanged();
    void isLoadingChanged();
    void isCreatingAccountChanged();

private:
    void loginWithBackend(const QString& token);
    void signInWithAuthService();
    void finishAccountCreation();
    // Ends account creation with the service's description of what failed.
    void failAccountCreation(const QString& description);

    QVariant errorMessageValue() const { return m_errorMessage ? QVariant(*m_errorMessage) : QVariant(); }
    void setErrorMessage(const std::optional<QString>& message);
    void setLoading(bool loading);
    void setCreatingAccount(bool creating);

    AuthClient& m_auth;
    RecaptchaService& m_recaptcha;
    const QUrl m_backendURL;
    QNetworkAccessManager m_network;

    QString m_email;
    QString m_password;
    std::optional<QString> m_errorMessage;
    bool m_isLoading = false;
    bool m_isCreatingAccount = false;
};
