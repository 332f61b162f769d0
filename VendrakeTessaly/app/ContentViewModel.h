#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

Q_MOC_INCLUDE("screens/LoginViewModel.h")

class AuthClient;
class LoginViewModel;
class RecaptchaService;
struct AuthUser;

// What the root view decides: whether it may show a screen yet, and which one — the login
// screen, or the signed-in screens once the sign-in client reports a user whose address is
// verified. An unverified user never gets past the login screen, not even for a moment, and
// neither does the new user that an account creation signs in and out again. Until the
// client's first report the root shows only its background, so that a user still signed in
// from an earlier run never sees the login screen flash by.
//
// It owns the login screen's model, which lives as long as the root view. Main thread only.
class ContentViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(LoginViewModel* loginViewModel READ loginViewModel CONSTANT)
    Q_PROPERTY(bool authStateKnown READ authStateKnown NOTIFY authStateKnownChanged)
    Q_PROPERTY(bool showsDashboard READ showsDashboard NOTIFY showsDashboardChanged)

public:
    // Made by the root view: the services come from its QML engine.
    explicit ContentViewModel(QObject* parent = nullptr);
    // The services must outlive the model.
    ContentViewModel(AuthClient& auth, RecaptchaService& recaptcha, const QUrl& backendURL, QObject* parent = nullptr);
    ~ContentViewModel() override;

    void classBegin() override;
    void componentComplete() override {}

    LoginViewModel* loginViewModel() const { return m_login.get(); }
    bool authStateKnown() const { return m_authStateKnown; }
    bool showsDashboard() const { return m_showsDashboard; }

signals:
    void authStateKnownChanged();
    void showsDashboardChanged();

private:
    void attach(AuthClient& auth, RecaptchaService& recaptcha, const QUrl& backendURL);
    void handleAuthStateChange(const std::optional<AuthUser>& user);
    // Signed in, and no account creation running.
    void updateShowsDashboard();

    AuthClient* m_auth = nullptr;
    std::unique_ptr<LoginViewModel> m_login;
    quint64 m_listener = 0;
    bool m_isSignedIn = false;
    bool m_showsDashboard = false;
    bool m_authStateKnown = false;
};
