/*
 * Runs sign-out and the two-stage account deletion behind the account screen. A deletion passes
 * through a chain of callbacks: identity token, backend request, then the sign-in service. A
 * failure at any stage ends the chain and shows an error. The busy flag stays set from the first
 * step to the last, so each way out has to clear it, or no further deletion could start.
 */
#include "screens/model/AccountViewModel.h"

#include "platform/AuthClient.h"
#include "platform/Console.h"
#include "screens/model/BackendRequest.h"

#include <QJsonObject>

AccountViewModel::AccountViewModel(AuthClient& auth, QUrl backendURL, QObject* parent)
    : QObject(parent)
{
    attach(auth, std::move(backendURL));
}

AccountViewModel::AccountViewModel(QObject* parent)
    : QObject(parent)
{
}

void AccountViewModel::attach(AuthClient& auth, QUrl backendURL)
{
    m_auth = &auth;
    m_backendURL = std::move(backendURL);
    const std::optional<AuthUser> user = m_auth->currentUser();
    // The address is read once here; a later change of user does not alter it.
    m_userEmail = user && !user->email.isEmpty() ? shownName(user->email) : QStringLiteral("No email found");
}

void AccountViewModel::setShowDeleteError(bool show)
{
    if (m_showDeleteError == show)
        return;
    m_showDeleteError = show;
    emit showDeleteErrorChanged();
}

void AccountViewModel::setDeleting(bool deleting)
{
    if (m_isDeleting == deleting)
        return;
    m_isDeleting = deleting;
    emit isDeletingChanged();
}

void AccountViewModel::showError(const QString& message)
{
    // The text is updated before the alert is raised, so the alert opens with the new message. A
    // repeated message still raises it again.
    if (m_deleteError != message) {
        m_deleteError = message;
        emit deleteErrorChanged();
    }
    setShowDeleteError(true);
}

void AccountViewModel::logout()
{
    // The sign-in client ends the session on this machine at once, so this cannot fail.
    m_auth->signOut();
    emit dismissRequested();
}

void AccountViewModel::deleteAccount()
{
    // Two runs at once would send a second deletion for an account that may already be gone
    // and end in a misleading error.
    if (m_isDeleting)
        return;
    setDeleting(true);
    const std::optional<AuthUser> user = m_auth->currentUser();
    if (!user) {
        showError(QStringLiteral("No user logged in"));
        setDeleting(false);
        return;
    }
    // The user is captured by value, so both stages delete the same account even if the current
    // user changes in between.
    m_auth->getIDToken(this, [this, user = *user](const QString& idToken, const std::optional<AuthError>& error) {
        if (error) {
            // Without a token nothing is sent to the backend, and reporting a failure here also
            // keeps the sign-in account.
            handleBackendDeletion(false, error->localizedDescription, user);
            return;
        }
        deleteAccountOnBackend(user, idToken);
    });
}

void AccountViewModel::deleteAccountOnBackend(const AuthUser& user, const QString& idToken)
{
    const QJsonObject body{{QStringLiteral("userId"), user.uid}};
    const bool sent = postToBackend(
        m_network, m_backendURL, QStringLiteral("/api/users/delete"), body, this,
        [this, user](const BackendReply& reply) {
            const std::optional<QString> failure = backendFailure(reply);
            if (!failure)
                console(QStringLiteral("✅ Backend deletion successful"));
            handleBackendDeletion(!failure, failure, user);
        },
        idToken);
    // A request that was not sent has to be reported here, otherwise the busy flag would stay set.
    if (!sent)
        handleBackendDeletion(false, QStringLiteral("Invalid URL"), user);
}

std::optional<QString> AccountViewModel::backendFailure(const BackendReply& reply)
{
    if (reply.transportFailed)
        return reply.transportError;
    // Only 200 means the backend deleted the account: 201 and 204 are failures as well.
    if (reply.status == 200)
        return std::nullopt;
    // A 204 reply, for example, gives "Server error (204): Unable to delete account".
    return QStringLiteral("Server error (%1): Unable to delete account").arg(reply.status);
}

void AccountViewModel::handleBackendDeletion(bool success, const std::optional<QString>& message, const AuthUser& user)
{
    // The busy flag is left on here because the sign-in service's deletion is still to come;
    // finishAccountDeletion clears it.
    if (success) {
        m_auth->deleteUser(user, this, [this](const std::optional<AuthError>& error) {
            finishAccountDeletion(error ? std::optional<QString>(error->localizedDescription) : std::nullopt);
        });
        return;
    }
    setDeleting(false);
    // A missing or empty message falls back to the general text, so the alert is not blank.
    showError(message && !message->isEmpty() ? *message : QStringLiteral("Failed to delete account. Please try again."));
}

void AccountViewModel::finishAccountDeletion(const std::optional<QString>& error)
{
    setDeleting(false);
    if (!error) {
        console(QStringLiteral("Account deleted successfully"));
        emit dismissRequested();
        return;
    }
    // The backend has already answered 200 by now, so this error concerns the sign-in account
    // alone, and the screen stays open to show it.
    showError(QStringLiteral("Error deleting account: ") + *error);
    console(QStringLiteral("Sign-in service deletion error: ") + *error);
}
