#pragma once

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <vector>

class AuthClient;
class QJSEngine;
class QQmlEngine;

// The sign-in client as the screens reach it: its state listeners and sign-out. One instance
// per QML engine, owned by it: a listener added here never outlives the engine that runs it.
class AuthSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    AuthSession(AuthClient& client, QJSEngine& engine);
    ~AuthSession() override;

    static AuthSession* create(QQmlEngine* qmlEngine, QJSEngine* engine);

    // Calls listener(user) with the current user, or null, once right away and again after
    // every change of the signed-in user; user is {uid, email, isEmailVerified}. Returns the
    // handle that removes it.
    Q_INVOKABLE double addStateDidChangeListener(const QJSValue& listener);
    Q_INVOKABLE void removeStateDidChangeListener(double handle);
    Q_INVOKABLE void signOut();

private:
    AuthClient& m_client;
    QJSEngine& m_engine;
    // Removed from the client with this object, so no script function outlives its engine.
    std::vector<quint64> m_handles;
};
