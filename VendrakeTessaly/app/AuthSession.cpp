/*
 * Connects the sign-in client to QML script. Each script function is wrapped in a C++ listener
 * that turns the reported user into a script object, and the client's handle for it is kept in
 * m_handles until it is removed by script or by the destructor.
 */
#include "app/AuthSession.h"

#include "platform/AuthClient.h"

#include <QJSEngine>

AuthSession::AuthSession(AuthClient& client, QJSEngine& engine)
    : m_client(client)
    , m_engine(engine)
{
}

AuthSession::~AuthSession()
{
    for (const quint64 handle : m_handles)
        m_client.removeStateDidChangeListener(handle);
}

AuthSession* AuthSession::create(QQmlEngine*, QJSEngine* engine)
{
    return new AuthSession(AuthClient::shared(), *engine);
}

double AuthSession::addStateDidChangeListener(const QJSValue& listener)
{
    // A value that cannot be called is not registered and yields 0 in place of a handle.
    if (!listener.isCallable())
        return 0;
    const quint64 handle = m_client.addStateDidChangeListener(this, [this, listener](const std::optional<AuthUser>& user) {
        QJSValue argument(QJSValue::NullValue);
        if (user) {
            argument = m_engine.newObject();
            argument.setProperty(QStringLiteral("uid"), user->uid);
            argument.setProperty(QStringLiteral("email"), user->email);
            argument.setProperty(QStringLiteral("isEmailVerified"), user->isEmailVerified);
        }
        // A script exception comes back as an error value, not as a C++ exception, and would go
        // unnoticed if it were not logged here.
        const QJSValue result = QJSValue(listener).call({argument});
        if (result.isError())
            qWarning("%s", qUtf8Printable(result.toString()));
    });
    m_handles.push_back(handle);
    // Script numbers are doubles, which hold whole numbers exactly up to 2^53, so a handle within
    // that range comes back unchanged.
    return double(handle);
}

void AuthSession::removeStateDidChangeListener(double handle)
{
    // Only a handle found in this object's own list reaches the client, so one that is unknown or
    // already removed is ignored.
    const auto removed = std::erase(m_handles, quint64(handle));
    if (removed)
        m_client.removeStateDidChangeListener(quint64(handle));
}

void AuthSession::signOut()
{
    m_client.signOut();
}
