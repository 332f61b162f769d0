#pragma once

#include "vpn/model/VPNManager.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The VPN manager as the screen reads it. The manager knows nothing of QML; each screen's view
// model makes its own and hands it out.
struct VPNManagerForeign {
    Q_GADGET
    QML_FOREIGN(VPNManager)
    QML_NAMED_ELEMENT(VPNManager)
    QML_UNCREATABLE("Each VPN screen's view model makes its own.")
};
