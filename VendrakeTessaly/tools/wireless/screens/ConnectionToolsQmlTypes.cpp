#include "tools/wireless/screens/ConnectionToolsQmlTypes.h"

#include "platform/AppConfig.h"
#include "components/QmlServices.h"
#include "tools/wireless/model/WirelessSources.h"

SpeedTestQml::SpeedTestQml(QObject* parent)
    : SpeedTestViewModel(SpeedTestEndpoints(), parent)
{
}

void SpeedTestQml::classBegin()
{
    setEndpoints(SpeedTestEndpoints::fromConfig(QmlServices::of(*this).get<const AppConfig>()));
}

ConnectionQualityQml::ConnectionQualityQml(QObject* parent)
    : ConnectionQualityViewModel({}, 5000, parent)
{
}

void ConnectionQualityQml::classBegin()
{
    setTargets(QmlServices::of(*this).get<const AppConfig>().connectionQualityTargets);
}

DNSCheckerQml::DNSCheckerQml(QObject* parent)
    : DNSCheckerViewModel(nullptr, {}, 5000, parent)
{
}

void DNSCheckerQml::classBegin()
{
    const QmlServices& services = QmlServices::of(*this);
    attach(services.get<const WirelessSources>().makeResolver(), services.get<const AppConfig>().dnsTestNames);
}

BluetoothScanningQml::BluetoothScanningQml(QObject* parent)
    : BluetoothScanningViewModel(nullptr, parent)
{
}

void BluetoothScanningQml::classBegin()
{
    attach(QmlServices::of(*this).get<const WirelessSources>().makeCentral());
}
