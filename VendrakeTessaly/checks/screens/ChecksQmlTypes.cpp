#include "checks/screens/ChecksQmlTypes.h"

#include "checks/model/VirusTotalKeyStore.h"
#include "platform/TimeSource.h"

void APIKeySetupQml::classBegin()
{
    attach(QmlServices::of(*this).get<VirusTotalKeyStore>());
}

void DeepfakeScanQml::classBegin()
{
    attach(QmlServices::of(*this).get<DeepfakeAnalyzer>());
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
