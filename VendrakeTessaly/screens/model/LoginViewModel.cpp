/*
 * Drives three asynchronous operations for a sign-in screen and reports them through one optional
 * status text and two busy flags. login() gets a token, posts it with the credentials to the
 * backend and then signs in with the authentication service; createAccount() gets a token, creates
 * the user and has the verification mail sent; requestPasswordReset() makes one backend request.
 * Each stage starts the next from its callback, so every path that ends an operation must lower
 * the flags it raised. The credentials are read from the members at each stage rather than kept
 * from the start.
 */
#include "screens/model/LoginViewModel.h"

#include "platform/AuthClient.h"
#include "platform/Console.h"
#include "screens/model/BackendRequest.h"
#include "screens/model/RecaptchaService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

LoginViewModel::LoginViewModel(AuthClient& auth, RecaptchaService& recaptcha, QUrl backendURL, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_recaptcha(recaptcha)
    , m_backendURL(std::move(backendURL))
{
}

LoginViewModel::StatusKind LoginViewModel::statusKind() const
{
    // Absent and empty differ: an empty text, as left by a failure without a description, still
    // counts as Failure.
    if (!m_errorMessage)
        return StatusKind::None;
    // Successes are told apart by their text, wherever "SUCCESS" stands in it.
    return m_errorMessage->contains(QLatin1String("SUCCESS")) ? StatusKind::Success : StatusKind::Failure;
}

void LoginViewModel::setEmail(const QString& email)
{
    if (email == m_email)
        return;
    m_email = email;
    emit emailChanged();
}

// The signal also carries changes made here back to the screen, such as the clearing of the
// password after a successful sign-in.
void LoginViewModel::setPassword(const QString& password)
{
    if (password == m_password)
        return;
    m_password = password;
    emit passwordChanged();
}

void LoginViewModel::setErrorMessage(const std::optional<QString>& message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void LoginViewModel::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void LoginViewModel::setCreatingAccount(bool creating)
{
    if (creating == m_isCreatingAccount)
        return;
    m_isCreatingAccount = creating;
    emit isCreatingAccountChanged();
}

// ---- sign-in --------------------------------------------------------------------------------

void LoginViewModel::login()
{
    // Clearing first means that a repeated failure with the same text is signalled again;
    // setErrorMessage() would otherwise see no change and stay silent.
    setErrorMessage(std::nullopt);
    if (m_email.isEmpty() || m_password.isEmpty()) {
        setErrorMessage(QStringLiteral("Email and password are required."));
        return;
    }
    // Stays set across the token, backend and sign-in stages; it is lowered where the token is
    // missing or in the callback of signInWithAuthService().
    setLoading(true);
    console(QStringLiteral("🔒 Initiating reCAPTCHA verification..."));
    // The completion arrives on the main thread; a view model gone by then ignores it.
    m_recaptcha.requestToken([self = QPointer<LoginViewModel>(this)](const std::optional<QString>& token) {
        LoginViewModel* model = self;
        if (!model)
            return;
        if (!token) {
            model->setLoading(false);
            // A refusal given by the token service, such as a token server that belongs to another
            // user, takes the place of the general text.
            model->setErrorMessage(model->m_recaptcha.refusal().value_or(QStringLiteral("Security verification failed. Please try again.")));
            console(QStringLiteral("❌ reCAPTCHA failed: Token was nil or timed out."));
            return;
        }
        console(QStringLiteral("✅ reCAPTCHA token obtained. Proceeding to API login."));
        model->loginWithBackend(*token);
    });
}

void LoginViewModel::loginWithBackend(const QString& token)
{
    const QJsonObject body{{QStringLiteral("email"), m_email},
                           {QStringLiteral("password"), m_password},
                           {QStringLiteral("recaptcha_token"), token},
                           {QStringLiteral("platform"), QStringLiteral("ios")}};
    // The backend's answer decides nothing but the console line: the sign-in goes on to the
    // sign-in service in every case.
    const bool sent = postToBackend(m_network, m_backendURL, QStringLiteral("/api/auth/login"), body, this, [this](const BackendReply& reply) {
        if (reply.transportFailed) {
            console(QStringLiteral("❌ API Error: ") + reply.transportError);
        } else {
            const QJsonValue status = QJsonDocument::fromJson(reply.body).object().value(QLatin1String("status"));
            // Accepted needs HTTP 200, a JSON object and the string "success" under "status". A
            // 200 with {"status": true} is a refusal, and a body that is not JSON parses to an
            // empty document and is refused too.
            const bool accepted = reply.status == 200 && QJsonDocument::fromJson(reply.body).isObject() && status.isString()
                && status.toString() == QLatin1String("success");
            console(accepted ? QStringLiteral("✅ Flask API login successful via reCAPTCHA gate.")
                             : QStringLiteral("⚠️ Flask API refused the login; falling back to direct sign-in with the authentication service."));
        }
        signInWithAuthService();
    });
    // Nothing was sent, so there is no reply to wait for and the sign-in starts from here instead
    // of from the callback.
    if (!sent)
        signInWithAuthService();
}

void LoginViewModel::signInWithAuthService()
{
    m_auth.signIn(m_email, m_password, this, [this](const std::optional<AuthUser>& user, const std::optional<AuthError>& error) {
        // A missing user counts as a failure even without an error; the description is then empty
        // and the status line is set to an empty text.
        if (error || !user) {
            const QString description = error ? error->localizedDescription : QString();
            setLoading(false);
            setErrorMessage(description);
            console(QStringLiteral("❌ Login error: ") + description);
            return;
        }
        if (user->isEmailVerified) {
            console(QStringLiteral("✅ Signed in with the authentication service; the email address is verified."));
            // Nobody who comes to this machine later finds the password still in its field.
            setPassword(QString());
            setLoading(false);
            return;
        }
        console(QStringLiteral("⚠️ User signed in but email is not verified."));
        setErrorMessage(QStringLiteral("Email not verified. Please check your inbox."));
        setLoading(false);
        // The service has already signed the user in by the time the verified flag can be read, so
        // an unverified user has to be signed out again.
        m_auth.signOut();
    });
}

// ---- account creation -----------------------------------------------------------------------

void LoginViewModel::createAccount()
{
    // Raised before the fields are checked, so the early return below has to lower it as well.
    setCreatingAccount(true);
    setErrorMessage(std::nullopt);
    if (m_email.isEmpty() || m_password.isEmpty()) {
        setErrorMessage(QStringLiteral("Email and password are required."));
        setCreatingAccount(false);
        return;
    }
    setLoading(true);
    m_recaptcha.requestToken([self = QPointer<LoginViewModel>(this)](const std::optional<QString>& token) {
        LoginViewModel* model = self;
        if (!model)
            return;
        if (!token) {
            model->setErrorMessage(model->m_recaptcha.refusal().value_or(QStringLiteral("Security verification failed.")));
            model->setLoading(false);
            model->setCreatingAccount(false);
            return;
        }
        model->m_auth.createUser(model->m_email, model->m_password, model,
                                 [model](const std::optional<AuthUser>& user, const std::optional<AuthError>& error) {
                                     // No user was created on this path, so there is nothing to
                                     // sign out.
                                     if (error || !user) {
                                         model->failAccountCreation(error ? error->localizedDescription : QString());
                                         return;
                                     }
                                     // The call names no user or address, so the sign-out waits
                                     // for its answer instead of coming before it. If the mail
                                     // fails, the account already exists and is not removed here;
                                     // only the failure is shown.
                                     model->m_auth.sendEmailVerification(model, [model](const std::optional<AuthError>& mailError) {
                                         // Either way the new, unverified user does not stay signed in.
                                         model->m_auth.signOut();
                                         if (mailError)
                                             model->failAccountCreation(mailError->localizedDescription);
                                         else
                                             model->finishAccountCreation();
                                     });
                                 });
    });
}

// Keeps the password in its field, unlike finishAccountCreation(), so the user can try again
// without retyping it.
void LoginViewModel::failAccountCreation(const QString& description)
{
    setLoading(false);
    setCreatingAccount(false);
    setErrorMessage(description);
}

void LoginViewModel::finishAccountCreation()
{
    // The word "SUCCESS" is what makes statusKind() report Success, so it must stay in this text.
    // The email is kept for the later login.
    setErrorMessage(QStringLiteral("SUCCESS: Account created! Please verify your email at ") + m_email
                    + QStringLiteral(" before logging in."));
    setPassword(QString());
    setLoading(false);
    setCreatingAccount(false);
}

// ---- password reset -------------------------------------------------------------------------

void LoginViewModel::requestPasswordReset()
{
    if (m_email.isEmpty()) {
        setErrorMessage(QStringLiteral("Please enter your email address first."));
        return;
    }
    // An earlier status line stays up while the request runs, until one of the texts below
    // replaces it.
    setLoading(true);
    const QJsonObject body{{QStringLiteral("email"), m_email}};
    const bool sent = postToBackend(m_network, m_backendURL, QStringLiteral("/api/password_reset/request"), body, this,
                                    [this](const BackendReply& reply) {
                                        setLoading(false);
                                        // Only the transport decides the text, not the reply's
                                        // status: a 200 and a 404 read the same, so the line does
                                        // not tell whether the address is registered.
                                        setErrorMessage(reply.transportFailed
                                                            ? QStringLiteral("Request failed. Please check your connection.")
                                                            : QStringLiteral("SUCCESS: If registered, a reset link has been sent."));
                                    });
    // The callback's work is done here when the request could not be sent; otherwise isLoading
    // would stay set.
    if (!sent) {
        setLoading(false);
        setErrorMessage(QStringLiteral("Request failed. Please check your connection."));
    }
}
