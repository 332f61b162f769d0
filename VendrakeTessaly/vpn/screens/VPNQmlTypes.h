#pragma once

#include "vpn/model/VPNManager.h"
#include "vpn/model/VPNViewModel.h"

#include <QColor>
#include <QQmlParserStatus>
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

// The VPN screen's model as the screen makes it, with the clock of the engine that made it and
// the state's colour in the palette's.
class VPNQml : public VPNViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(VPNViewModel)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY statusChanged)

public:
    explicit VPNQml(QObject* parent = nullptr) : VPNViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}

    QColor statusColor() const;
};
