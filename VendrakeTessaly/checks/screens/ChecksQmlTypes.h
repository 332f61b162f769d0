#pragma once

#include "checks/deepfake/DeepfakeAnalyzer.h"
#include "checks/model/URLScannerClient.h"
#include "components/QmlServices.h"

#include <QtQml/qqmlregistration.h>

// The check tools' services as QML sees them. The services themselves know nothing of QML: the
// app provides its instances through QmlServices, and these declarations hand them out.

struct URLScanResultForeign {
    Q_GADGET
    QML_FOREIGN(URLScanResult)
    QML_VALUE_TYPE(urlScanResult)
};

struct URLScannerClientForeign {
    Q_GADGET
    QML_FOREIGN(URLScannerClient)
    QML_NAMED_ELEMENT(URLScannerClient)
    QML_SINGLETON

public:
    static URLScannerClient* create(QQmlEngine* engine, QJSEngine*) { return QmlServices::singleton<URLScannerClient>(engine); }
};

struct DeepfakeResultForeign {
    Q_GADGET
    QML_FOREIGN(DeepfakeResult)
    QML_VALUE_TYPE(deepfakeResult)
};
