#pragma once

#include "tools/wireless/model/RouterInfoViewModel.h"
#include "tools/wireless/model/SignalStrengthViewModel.h"
#include "tools/wireless/model/WiFiScanningViewModel.h"
#include "tools/wireless/model/WiFiSecurityViewModel.h"

#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

// The Wi-Fi tools' models as their screens make them: each screen declares its own, which takes
// the radio (and the monitor its clock) from the services of the engine that made it. The one
// radio is shared: background work of a closed screen keeps its own reference to it.

class WiFiScanningQml : public WiFiScanningViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(WiFiScanningViewModel)

public:
    explicit WiFiScanningQml(QObject* parent = nullptr) : WiFiScanningViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
};

class WiFiSecurityQml : public WiFiSecurityViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(WiFiSecurityViewModel)

public:
    explicit WiFiSecurityQml(QObject* parent = nullptr) : WiFiSecurityViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
};

class RouterInfoQml : public RouterInfoViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(RouterInfoViewModel)

public:
    explicit RouterInfoQml(QObject* parent = nullptr) : RouterInfoViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
};

class SignalStrengthQml : public SignalStrengthViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(SignalStrengthViewModel)

public:
    explicit SignalStrengthQml(QObject* parent = nullptr) : SignalStrengthViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
};
