#pragma once

#include <QObject>
#include <QQmlEngine>

#include <functional>
#include <typeindex>
#include <unordered_map>

// The app's services as the screens of one QML engine reach them.
//
// The app builds its services once at start-up and provides each of them here before it loads
// a screen; a test provides fresh ones of its own on its own engine. What QML creates — a
// singleton, a view model declared in a screen — takes its services from the engine that
// created it, so nothing is built on first use behind anyone's back and two engines never
// share a service unless their owner says so.
//
// A service may be provided by a factory instead: the first look-up makes it, for services
// whose work starts when they are made (the threat-keyword list is downloaded when the first
// dashboard appears). The owner of the engine owns every service; the engine never deletes one.
// Main thread only.
class QmlServices : public QObject {
public:
    // The services of this engine; an empty set on first use, owned by the engine.
    static QmlServices& of(QQmlEngine& engine);
    // The services of the engine that created this object (from QQmlParserStatus::classBegin on).
    static QmlServices& of(const QObject& qmlObject);

    // A read-only service (the configuration) is provided and asked for as `const T`.
    template <class T> void provide(T& service)
    {
        m_services[typeid(T)] = [&service]() -> void* { return const_cast<void*>(static_cast<const void*>(&service)); };
    }
    template <class T> void provide(std::function<T&()> make)
    {
        m_services[typeid(T)] = [make = std::move(make)]() -> void* { return &make(); };
    }

    // A service that was not provided is a fault of whoever set the engine up: it ends the
    // process with the service's name rather than letting a screen run half-wired.
    template <class T> T& get() const { return *static_cast<T*>(lookUp(typeid(T))); }

    // A QObject service handed to QML as a singleton instance: QML must never delete it.
    template <class T> static T* singleton(QQmlEngine* engine)
    {
        T& service = of(*engine).get<T>();
        QJSEngine::setObjectOwnership(&service, QJSEngine::CppOwnership);
        return &service;
    }

private:
    explicit QmlServices(QQmlEngine& engine);
    void* lookUp(std::type_index type) const;

    std::unordered_map<std::type_index, std::function<void*()>> m_services;
};
