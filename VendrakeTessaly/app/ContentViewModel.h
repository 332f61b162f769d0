#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

Q_MOC_INCLUDE("screens/views/ScreensQmlTypes.h")

class AuthClient;
class LoginQml;
class QJSEngine;
class QQmlEngine;
class RecaptchaService;
struct AuthUser;

// What the root view decides: whether it may show a screen yet, and which one — the login
// screen, or the signed-in screens once the sign-in client reports a user whose address is
// verified. An unverified user never gets past the login screen, not even for a moment, and
// neither does the new user that an account creation signs in and out again. Until the
// client's first report the root shows only its background, so that a user still signed in
// from an earlier run never sees the login screen flash by.
//
// It owns the login screen's model. The window has one root view, so QML makes one of these per
// engine, as a singleton: the screens the root view loads read it by name. Main thread only.
class ContentViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(LoginQml* loginViewModel READ loginViewModel CONSTANT)
    Q_PROPERTY(bool authStateKnown READ authStateKnown NOTIFY authStateKnownChanged)
    Q_PROPERTY(bool showsDashboard READ showsDashboard NOTIFY showsDashboardChanged)

public:
    // The services must outlive the model.
    ContentViewModel(AuthClient& auth, RecaptchaService& recaptcha, const QUrl& backendURL, QObject* parent = nullptr);
    ~ContentViewModel() override;

    // With the services of the engine; the engine owns it.
    static ContentViewModel* create(QQmlEngine* engine, QJSEngine*);

    LoginQml* loginViewModel() const { return m_login.get(); }
    bool authStateKnown() const { return m_authStateKnown; }
    bool showsDashboard() const { return m_showsDashboard; }

signals:
    void authStateKnownChanged();
    void showsDashboardChanged();

private:
    void handleAuthStateChange(const std::optional<AuthUser>& user);
    // Signed in, and no account creation running.
    void updateShowsDashboard();

    AuthClient& m_auth;
    std::unique_ptr<LoginQml> m_login;
    quint64 m_listener = 0;
    bool m_isSignedIn = false;
    bool m_showsDashboard = false;
    bool m_authStateKnown = false;
};
