/*
 * Maps tones to palette colours and connects the models that QML makes to the services of their
 * engine, each classBegin() passing what it looks up to the inherited attach().
 */
#include "tools/system/screens/SystemToolsQmlTypes.h"

#include "components/AppPalette.h"
#include "components/QmlServices.h"

// There is no default case, so a compiler can warn when a new tone is not handled. Gray, and a
// number outside the enum cast by colorOf(), end at Qt's own gray.
QColor toneColor(SystemTone::Tone tone)
{
    switch (tone) {
    case SystemTone::successGreen:
        return AppPalette::successGreen();
    case SystemTone::warningAmber:
        return AppPalette::warningAmber();
    case SystemTone::dangerRed:
        return AppPalette::dangerRed();
    case SystemTone::accentBlue:
        return AppPalette::accentBlue();
    case SystemTone::accentCyan:
        return AppPalette::accentCyan();
    case SystemTone::gray:
        break;
    }
    return QColor(Qt::gray);
}

void BatteryCheckerQml::classBegin()
{
    const QmlServices& services = QmlServices::of(*this);
    attach(services.get<PowerSources>(), services.get<TimeSource>());
}

void RAMMonitorQml::classBegin()
{
    const QmlServices& services = QmlServices::of(*this);
    attach(services.get<HostStatistics>(), services.get<TimeSource>());
}

void DeviceInfoQml::classBegin()
{
    attach(QmlServices::of(*this).get<DeviceInfo>());
}

void PrivacyCheckerQml::classBegin()
{
    attach(QmlServices::of(*this).get<Permissions>());
}
