/*
 * Passes the key setup sheet's save and delete requests to the key store and turns each failure
 * into a text the sheet can show. A key to save is first checked for problems in its text, so a
 * bad paste gets its own message and never reaches the store. A failure reported by the store
 * itself is put down to the keyring. Success clears the message left by an earlier attempt.
 */
#include "checks/model/APIKeySetupViewModel.h"

#include "checks/model/VirusTotalKeyStore.h"

namespace {

// What the sheet says about a text that can never work as a key; empty for none.
QString refusalText(VirusTotalKeyStore::KeyProblem problem)
{
    // There is no default case: none leaves the switch and reaches the empty text below, which
    // saveAPIKey takes as permission to go on.
    switch (problem) {
    case VirusTotalKeyStore::KeyProblem::none:
        break;
    case VirusTotalKeyStore::KeyProblem::controlCharacter:
        return QStringLiteral("The key contains a line break, tab or other control character. "
                              "Paste the key alone and save again.");
    case VirusTotalKeyStore::KeyProblem::lineSeparator:
        return QStringLiteral("The key contains a line or paragraph separator. Paste the key alone and save again.");
    case VirusTotalKeyStore::KeyProblem::formatCharacter:
        return QStringLiteral("The key contains an invisible formatting character, such as a zero-width space or a "
                              "text direction mark. Paste the key alone and save again.");
    case VirusTotalKeyStore::KeyProblem::tooLong:
        return QStringLiteral("The key is longer than %1 characters, and a VirusTotal API key has 64. "
                              "Paste the key alone and save again.")
            .arg(VirusTotalKeyStore::maxKeyLength);
    }
    return QString();
}

} // namespace

APIKeySetupViewModel::APIKeySetupViewModel(VirusTotalKeyStore& keys, QObject* parent)
    : QObject(parent)
    , m_keys(&keys)
{
}

// Leaves m_keys null. attach() must run before an action reaches the store, because the pointer is
// used without a check.
APIKeySetupViewModel::APIKeySetupViewModel(QObject* parent)
    : QObject(parent)
{
}

void APIKeySetupViewModel::setErrorText(const QString& text)
{
    // An unchanged text sends no signal, so repeating the same failure does not notify the sheet
    // again.
    if (m_errorText == text)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

bool APIKeySetupViewModel::saveAPIKey(const QString& key)
{
    if (key.isEmpty())
        return false;
    // Pasted with the line that followed it, say: the store would refuse it anyway, and the
    // user needs to know it is the text, not the keyring.
    const QString refused = refusalText(VirusTotalKeyStore::keyProblem(key));
    if (!refused.isEmpty()) {
        setErrorText(refused);
        return false;
    }
    if (!m_keys->storeKey(key)) {
        setErrorText(QStringLiteral("The key could not be saved: the desktop keyring is not available. "
                                    "Nothing was stored."));
        return false;
    }
    setErrorText(QString());
    return true;
}

bool APIKeySetupViewModel::deleteAPIKey()
{
    if (!m_keys->removeKey()) {
        setErrorText(QStringLiteral("The key could not be deleted: the desktop keyring is not available."));
        return false;
    }
    setErrorText(QString());
    return true;
}
