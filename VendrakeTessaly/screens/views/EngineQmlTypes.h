#pragma once

#include "engine/LogManager.h"
#include "engine/RemediationTriggerSystem.h"
#include "engine/ScheduledScanManager.h"
#include "components/QmlServices.h"

#include <QtQml/qqmlregistration.h>

// The engine's app-wide objects as the screens see them. The engine knows nothing of QML: the
// app provides its instances through QmlServices, and these declarations hand them out.

struct ThreatNotificationForeign {
    Q_GADGET
    QML_FOREIGN(ThreatNotification)
    QML_VALUE_TYPE(threatNotification)
};

struct RemediationTriggerManagerForeign {
    Q_GADGET
    QML_FOREIGN(RemediationTriggerManager)
    QML_NAMED_ELEMENT(RemediationTriggerManager)
    QML_SINGLETON

public:
    static RemediationTriggerManager* create(QQmlEngine* engine, QJSEngine*)
    {
        return QmlServices::singleton<RemediationTriggerManager>(engine);
    }
};

struct ScheduledScanManagerForeign {
    Q_GADGET
    QML_FOREIGN(ScheduledScanManager)
    QML_NAMED_ELEMENT(ScheduledScanManager)
    QML_SINGLETON

public:
    static ScheduledScanManager* create(QQmlEngine* engine, QJSEngine*)
    {
        return QmlServices::singleton<ScheduledScanManager>(engine);
    }
};

struct LogManagerForeign {
    Q_GADGET
    QML_FOREIGN(LogManager)
    QML_NAMED_ELEMENT(LogManager)
    QML_SINGLETON

public:
    static LogManager* create(QQmlEngine* engine, QJSEngine*) { return QmlServices::singleton<LogManager>(engine); }
};
