/*
 * Joins the models that QML creates to the services of their engine, and serves the picked image
 * to QML. Each classBegin looks its services up and attaches them, so they must have been provided
 * before the screen loads. A missing one ends the process.
 */
#include "checks/screens/ChecksQmlTypes.h"

#include "checks/deepfake/PickedImage.h"
#include "checks/model/VirusTotalKeyStore.h"
#include "platform/TimeSource.h"

#include <QQmlEngine>

void APIKeySetupQml::classBegin()
{
    attach(QmlServices::of(*this).get<VirusTotalKeyStore>());
}

PickedImageProvider::PickedImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage PickedImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const std::shared_ptr<const PickedImage> image = PickedImages::find(id);
    QSize original;
    const QImage decoded = image ? image->decode(requestedSize, &original) : QImage();
    // An unknown id or a failed decode gives a null image and an invalid size; a caller may pass
    // no size.
    if (size)
        *size = decoded.isNull() ? QSize() : original;
    return decoded;
}

void DeepfakeScanQml::classBegin()
{
    attach(QmlServices::of(*this).get<DeepfakeAnalyzer>());
    QQmlEngine* engine = qmlEngine(this);
    // Screens on one engine share the provider, so only the first adds it; the engine then owns
    // it.
    if (engine && !engine->imageProvider(PickedImages::providerName))
        engine->addImageProvider(PickedImages::providerName, new PickedImageProvider);
}

void URLScannerQml::classBegin()
{
    const QmlServices& services = QmlServices::of(*this);
    attach(services.get<URLScannerClient>(), services.get<TimeSource>());
}

void VirusTotalScannerQml::classBegin()
{
    const QmlServices& services = QmlServices::of(*this);
    attach(services.get<VirusTotalKeyStore>(), services.get<TimeSource>());
}
