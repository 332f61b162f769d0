/*
 * Passes the engine's radio, and for signal strength its clock too, to each Wi-Fi model in
 * classBegin(), after construction and before QML sets any property.
 */
#include "tools/wireless/screens/WifiToolsQmlTypes.h"

#include "components/QmlServices.h"

namespace {

std::shared_ptr<WifiInterface> radioOf(const QObject& model)
{
    return QmlServices::of(model).get<std::shared_ptr<WifiInterface>>();
}

} // namespace

void WiFiScanningQml::classBegin()
{
    attach(radioOf(*this));
}

void WiFiSecurityQml::classBegin()
{
    attach(radioOf(*this));
}

void RouterInfoQml::classBegin()
{
    attach(radioOf(*this));
}

void SignalStrengthQml::classBegin()
{
    attach(radioOf(*this), QmlServices::of(*this).get<TimeSource>());
}
