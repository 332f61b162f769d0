/*
 * Gives each connection tool's model its endpoints, targets, resolver or radio in classBegin(),
 * which QML calls after construction and before it sets any property.
 */
#include "tools/wireless/screens/ConnectionToolsQmlTypes.h"

#include "platform/AppConfig.h"
#include "components/QmlServices.h"
#include "tools/wireless/model/WirelessSources.h"

void SpeedTestQml::classBegin()
{
    attach(SpeedTestEndpoints::fromConfig(QmlServices::of(*this).get<const AppConfig>()));
}

void ConnectionQualityQml::classBegin()
{
    attach(QmlServices::of(*this).get<const AppConfig>().connectionQualityTargets);
}

void DNSCheckerQml::classBegin()
{
    const QmlServices& services = QmlServices::of(*this);
    // Calling the factory here gives each checker a resolver of its own.
    attach(services.get<const WirelessSources>().makeResolver(), services.get<const AppConfig>().dnsTestNames);
}

void BluetoothScanningQml::classBegin()
{
    attach(QmlServices::of(*this).get<const WirelessSources>().makeCentral());
}
