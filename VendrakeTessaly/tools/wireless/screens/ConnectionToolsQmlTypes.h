#pragma once

#include "tools/wireless/model/BluetoothScanningViewModel.h"
#include "tools/wireless/model/ConnectionQualityViewModel.h"
#include "tools/wireless/model/DNSCheckerViewModel.h"
#include "tools/wireless/model/SpeedTestViewModel.h"

#include <QQmlParserStatus>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The connection tools' models as their screens make them: each screen declares its own, which
// takes its endpoints from the configuration and its radio or resolver from the wireless
// sources of the engine that made it.

class SpeedTestQml : public SpeedTestViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(SpeedTestViewModel)

public:
    explicit SpeedTestQml(QObject* parent = nullptr) : SpeedTestViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
};

class ConnectionQualityQml : public ConnectionQualityViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(ConnectionQualityViewModel)

public:
    explicit ConnectionQualityQml(QObject* parent = nullptr) : ConnectionQualityViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
};

class DNSCheckerQml : public DNSCheckerViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(DNSCheckerViewModel)

public:
    explicit DNSCheckerQml(QObject* parent = nullptr) : DNSCheckerViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
};

class BluetoothScanningQml : public BluetoothScanningViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(BluetoothScanningViewModel)

public:
    explicit BluetoothScanningQml(QObject* parent = nullptr) : BluetoothScanningViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
};
