#pragma once

#include <QJSEngine>

// A process-wide object handed to QML as a singleton: the engine must never delete it.
template <class T> T* qmlSingleton(T& instance)
{
    QJSEngine::setObjectOwnership(&instance, QJSEngine::CppOwnership);
    return &instance;
}
