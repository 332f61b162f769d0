#pragma once

#include "protection/model/DownloadMonitorViewModel.h"
#include "protection/model/NetworkMonitor.h"
#include "protection/model/RansomwareShield.h"
#include "components/QmlServices.h"

#include <QtQml/qqmlregistration.h>

// The monitors as their screens see them. The monitors know nothing of QML: the app provides its
// instances through QmlServices, and the first screen that reads one makes it (a monitor whose
// stored setting is on starts then, not at the app's start).

struct NetworkMonitorForeign {
    Q_GADGET
    QML_FOREIGN(NetworkMonitor)
    QML_NAMED_ELEMENT(NetworkMonitor)
    QML_SINGLETON

public:
    static NetworkMonitor* create(QQmlEngine* engine, QJSEngine*) { return QmlServices::singleton<NetworkMonitor>(engine); }
};

struct RansomwareShieldForeign {
    Q_GADGET
    QML_FOREIGN(RansomwareShield)
    QML_NAMED_ELEMENT(RansomwareShield)
    QML_SINGLETON

public:
    static RansomwareShield* create(QQmlEngine* engine, QJSEngine*) { return QmlServices::singleton<RansomwareShield>(engine); }
};

struct DownloadMonitorForeign {
    Q_GADGET
    QML_FOREIGN(DownloadMonitorViewModel)
    QML_NAMED_ELEMENT(DownloadMonitorViewModel)
    QML_SINGLETON

public:
    static DownloadMonitorViewModel* create(QQmlEngine* engine, QJSEngine*)
    {
        return QmlServices::singleton<DownloadMonitorViewModel>(engine);
    }
};
