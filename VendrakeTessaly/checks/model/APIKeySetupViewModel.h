#pragma once

#include <QObject>
#include <QString>

class VirusTotalKeyStore;

// The key setup sheet's two actions on the app's key store. The key passes through and is
// never kept, shown, logged or put into an error text. A refused or failed action leaves
// the sheet open with errorText saying why; the caller closes the sheet only on success.
// Main thread only.
class APIKeySetupViewModel : public QObject {
    Q_OBJECT
    // Why the last action did nothing; empty after one that worked.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    // The store must outlive the model.
    explicit APIKeySetupViewModel(VirusTotalKeyStore& keys, QObject* parent = nullptr);

    QString errorText() const { return m_errorText; }

    // True when the keyring now holds exactly this text as the key.
    Q_INVOKABLE bool saveAPIKey(const QString& key);
    // True when no key is left.
    Q_INVOKABLE bool deleteAPIKey();

signals:
    void errorTextChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit APIKeySetupViewModel(QObject* parent);
    void attach(VirusTotalKeyStore& keys) { m_keys = &keys; }

private:
    void setErrorText(const QString& text);

    VirusTotalKeyStore* m_keys = nullptr;
    QString m_errorText;
};
