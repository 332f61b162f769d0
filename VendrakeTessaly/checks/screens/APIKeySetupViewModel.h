#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

class VirusTotalKeyStore;

// The key setup sheet's two actions on the app's key store. The key passes through and is
// never kept, shown, logged or put into an error text. A refused or failed action leaves
// the sheet open with errorText saying why; the caller closes the sheet only on success.
// Main thread only.
class APIKeySetupViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Why the last action did nothing; empty after one that worked.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    explicit APIKeySetupViewModel(QObject* parent = nullptr);

    void classBegin() override;
    void componentComplete() override {}

    QString errorText() const { return m_errorText; }

    // True when the keyring now holds exactly this text as the key.
    Q_INVOKABLE bool saveAPIKey(const QString& key);
    // True when no key is left.
    Q_INVOKABLE bool deleteAPIKey();

signals:
    void errorTextChanged();

private:
    void setErrorText(const QString& text);

    VirusTotalKeyStore* m_keys = nullptr;
    QString m_errorText;
};
