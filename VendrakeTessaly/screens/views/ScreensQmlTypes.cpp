/*
 * Connects the view models of the screens to the running app. QML makes the object without
 * arguments and then calls classBegin(), which looks up the engine's services through QmlServices
 * and passes them to the model's attach(). That happens before QML applies the object's own
 * property bindings, so these meet a model that already has its services. The colours of the login
 * status line and of threat severities are chosen here too.
 */
#include "screens/views/ScreensQmlTypes.h"

#include "checks/model/URLScannerClient.h"
#include "components/AppPalette.h"
#include "components/QmlServices.h"
#include "engine/RemediationTriggerSystem.h"
#include "engine/ScanEngine.h"
#include "engine/ScanRecords.h"
#include "engine/ScheduledScanManager.h"
#include "platform/AppConfig.h"
#include "platform/AuthClient.h"
#include "platform/TimeSource.h"

void AccountQml::classBegin()
{
    const QmlServices& services = QmlServices::of(*this);
    attach(services.get<AuthClient>(), services.get<const AppConfig>().flaskAPIURL);
}

void DashboardQml::classBegin()
{
    const QmlServices& services = QmlServices::of(*this);
    attach(services.get<ScanEngine>(), services.get<URLScannerClient>(), services.get<RemediationTriggerManager>());
}

void FileScannerQml::classBegin()
{
    const QmlServices& services = QmlServices::of(*this);
    attach(services.get<ScanEngine>(), services.get<RemediationTriggerManager>());
}

void FullSystemScanQml::classBegin()
{
    const QmlServices& services = QmlServices::of(*this);
    attach(services.get<ScanEngine>(), services.get<RemediationTriggerManager>(), services.get<TimeSource>());
}

QColor LoginQml::statusColor() const
{
    return statusKind() == StatusKind::Success ? AppPalette::successGreen() : AppPalette::dangerRed();
}

QColor threatSeverityColor(const QString& severity)
{
    if (severity == ScanWords::critical)
        return AppPalette::dangerRed();
    if (severity == ScanWords::high)
        return AppPalette::warningAmber();
    if (severity == ScanWords::medium)
        return QColor(255, 149, 0); // the desktop's orange
    // Every word but the three tested above, an empty one included, ends up green.
    return AppPalette::successGreen();
}

RemediationCenterQml::RemediationCenterQml(QObject* parent)
    : RemediationCenterViewModel(parent)
{
    // Set in the constructor, so the colours are in place before componentComplete() loads the
    // rows.
    threats()->setSeverityColors(&threatSeverityColor);
}

void RemediationCenterQml::classBegin()
{
    attach(QmlServices::of(*this).get<RemediationTriggerManager>());
}

void ScheduledScanConfigQml::classBegin()
{
    const QmlServices& services = QmlServices::of(*this);
    attach(services.get<ScheduledScanManager>(), services.get<RemediationTriggerManager>());
}
