#include "checks/APIKeySetupViewModel.h"

#include "checks/VirusTotalKeyStore.h"
#include "screens/components/QmlServices.h"

APIKeySetupViewModel::APIKeySetupViewModel(QObject* parent)
    : QObject(parent)
{
}

void APIKeySetupViewModel::classBegin()
{
    m_keys = &QmlServices::of(*this).get<VirusTotalKeyStore>();
}

void APIKeySetupViewModel::setErrorText(const QString& text)
{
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
    if (!VirusTotalKeyStore::isUsableKey(key)) {
        setErrorText(QStringLiteral("The key contains a line break, tab or other control character. "
                                    "Paste the key alone and save again."));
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
