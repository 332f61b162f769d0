/*
 * Ties the view model to the QML engine that creates it and maps each connection state to a
 * colour.
 */
#include "vpn/screens/VPNQmlTypes.h"

#include "components/AppPalette.h"
#include "components/QmlServices.h"
#include "platform/TimeSource.h"

void VPNQml::classBegin()
{
    // The constructor QML uses leaves the manager null; attaching here makes it before bindings
    // read statusColor.
    attach(QmlServices::of(*this).get<TimeSource>());
}

QColor VPNQml::statusColor() const
{
    switch (manager()->connectionStatus()) {
    case ConnectionStatus::connected:
        return AppPalette::successGreen();
    case ConnectionStatus::connecting:
        return AppPalette::warningAmber();
    case ConnectionStatus::disconnected:
        return AppPalette::dangerRed();
    case ConnectionStatus::disconnecting:
        return QColor(Qt::gray);
    }
    return {};
}
