/*
 * Keeps one set of services per QML engine, as a child of that engine made on first request.
 * Look-ups go by exact type, and a missing engine or service ends the process.
 */
#include "components/QmlServices.h"

#include <QQmlContext>

QmlServices::QmlServices(QQmlEngine& engine)
    : QObject(&engine)
{
    setObjectName(QStringLiteral("QmlServices"));
}

QmlServices& QmlServices::of(QQmlEngine& engine)
{
    // The name must match the constructor's, or each call would make another empty set.
    if (auto* services = engine.findChild<QmlServices*>(QStringLiteral("QmlServices"), Qt::FindDirectChildrenOnly))
        return *services;
    return *new QmlServices(engine);
}

QmlServices& QmlServices::of(const QObject& qmlObject)
{
    QQmlEngine* engine = qmlEngine(&qmlObject);
    if (!engine)
        qFatal("%s was not created by a QML engine, so it has no services to take", qmlObject.metaObject()->className());
    return of(*engine);
}

void* QmlServices::lookUp(std::type_index type) const
{
    const auto found = m_services.find(type);
    if (found == m_services.end())
        qFatal("No %s was provided to this QML engine (QmlServices::provide)", type.name());
    // Runs at every look-up, so a factory itself has to keep its one instance.
    return found->second();
}
