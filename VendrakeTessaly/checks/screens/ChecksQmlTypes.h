#pragma once

#include "checks/deepfake/DeepfakeAnalyzer.h"
#include "checks/deepfake/DeepfakeScanViewModel.h"
#include "checks/model/APIKeySetupViewModel.h"
#include "checks/model/URLScannerClient.h"
#include "checks/model/URLScannerViewModel.h"
#include "checks/model/VirusTotalScannerViewModel.h"
#include "components/QmlServices.h"

#include <QQmlParserStatus>
#include <QQuickImageProvider>
#include <QtQml/qqmlregistration.h>

// The check tools' services and models as QML sees them. Neither knows anything of QML: the app
// provides its services through QmlServices, and these declarations hand them out. Each screen
// declares its own model, which takes the services of the engine that made it.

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

class APIKeySetupQml : public APIKeySetupViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(APIKeySetupViewModel)

public:
    explicit APIKeySetupQml(QObject* parent = nullptr) : APIKeySetupViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
};

// "image://pickedimage/<id>": a picture the image check's model holds (PickedImages), decoded
// from the bytes read when it was chosen, scaled down to fit the size the Image asks for.
class PickedImageProvider : public QQuickImageProvider {
public:
    PickedImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// Its classBegin() also gives the engine the provider of its preview.
class DeepfakeScanQml : public DeepfakeScanViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(DeepfakeScanViewModel)

public:
    explicit DeepfakeScanQml(QObject* parent = nullptr) : DeepfakeScanViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
};

class URLScannerQml : public URLScannerViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(URLScannerViewModel)

public:
    explicit URLScannerQml(QObject* parent = nullptr) : URLScannerViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
};

class VirusTotalScannerQml : public VirusTotalScannerViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(VirusTotalScannerViewModel)

public:
    explicit VirusTotalScannerQml(QObject* parent = nullptr) : VirusTotalScannerViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
};
