/*
 * Combines two inputs, the client's reports of the user and the login model's account-creation
 * flag, into the choice of screen for the root view. Both paths end in updateShowsDashboard(), the
 * one place that changes m_showsDashboard, and it signals only real changes.
 */
#include "app/ContentViewModel.h"

#include "platform/AppConfig.h"
#include "platform/AuthClient.h"
#include "screens/model/RecaptchaService.h"
#include "screens/views/ScreensQmlTypes.h"
#include "components/QmlServices.h"

ContentViewModel::ContentViewModel(AuthClient& auth, RecaptchaService& recaptcha, const QUrl& backendURL,
                                   QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_login(std::make_unique<LoginQml>(auth, recaptcha, backendURL))
{
    // m_isSignedIn keeps its earlier value during an account creation, so the result must be
    // worked out again when the creation starts or ends. The login model has to exist before the
    // listener below is added, because the handler reads it on each report.
    connect(m_login.get(), &LoginViewModel::isCreatingAccountChanged, this, &ContentViewModel::updateShowsDashboard);
    m_listener = auth.addStateDidChangeListener(this, [this](const std::optional<AuthUser>& user) {
        handleAuthStateChange(user);
    });
}

ContentViewModel::~ContentViewModel()
{
    m_auth.removeStateDidChangeListener(m_listener);
}

ContentViewModel* ContentViewModel::create(QQmlEngine* engine, QJSEngine*)
{
    const QmlServices& services = QmlServices::of(*engine);
    return new ContentViewModel(services.get<AuthClient>(), services.get<RecaptchaService>(),
                                services.get<const AppConfig>().flaskAPIURL);
}

void ContentViewModel::updateShowsDashboard()
{
    const bool shows = m_isSignedIn && !m_login->isCreatingAccount();
    if (shows == m_showsDashboard)
        return;
    m_showsDashboard = shows;
    emit showsDashboardChanged();
}

void ContentViewModel::handleAuthStateChange(const std::optional<AuthUser>& user)
{
    // An account creation signs its new user in and out again: neither change routes.
    if (!m_login->isCreatingAccount()) {
        const bool signedIn = user && user->isEmailVerified;
        // Whoever comes to the machine after a sign-out finds no password in the field.
        if (m_isSignedIn && !signedIn)
            m_login->setPassword(QString());
        m_isSignedIn = signedIn;
    }
    updateShowsDashboard();
    // Comes after updateShowsDashboard(), so that showsDashboard is already right when the root
    // view learns that it may show a screen.
    if (!m_authStateKnown) {
        m_authStateKnown = true;
        emit authStateKnownChanged();
    }
}
