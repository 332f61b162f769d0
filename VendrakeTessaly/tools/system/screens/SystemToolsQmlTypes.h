#pragma once

#include "tools/system/model/AppScannerViewModel.h"
#include "tools/system/model/BatteryCheckerViewModel.h"
#include "tools/system/model/DeviceInfoViewModel.h"
#include "tools/system/model/JunkCleanerViewModel.h"
#include "tools/system/model/PrivacyCheckerViewModel.h"
#include "tools/system/model/RAMMonitorViewModel.h"
#include "tools/system/model/StorageAnalyzerViewModel.h"

#include <QColor>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

// The system tools' models as their screens make them: each screen declares its own, which
// takes the machine's layers and the timers from the services of the engine that made it, and
// draws the models' tones in the palette's colours.

QColor toneColor(SystemTone::Tone tone);

class BatteryCheckerQml : public BatteryCheckerViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(BatteryCheckerViewModel)
    Q_PROPERTY(QColor batteryColor READ batteryColor NOTIFY batteryLevelChanged)

public:
    using BatteryCheckerViewModel::BatteryCheckerViewModel;
    void classBegin() override;
    void componentComplete() override {}
    QColor batteryColor() const { return toneColor(batteryTone()); }
};

class RAMMonitorQml : public RAMMonitorViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(RAMMonitorViewModel)
    Q_PROPERTY(QColor memoryPressureColor READ memoryPressureColor NOTIFY figuresChanged)

public:
    using RAMMonitorViewModel::RAMMonitorViewModel;
    void classBegin() override;
    void componentComplete() override {}
    QColor memoryPressureColor() const { return toneColor(memoryPressureTone()); }
};

class DeviceInfoQml : public DeviceInfoViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(DeviceInfoViewModel)

public:
    using DeviceInfoViewModel::DeviceInfoViewModel;
    void classBegin() override;
    void componentComplete() override {}
};

class PrivacyCheckerQml : public PrivacyCheckerViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(PrivacyCheckerViewModel)

public:
    using PrivacyCheckerViewModel::PrivacyCheckerViewModel;
    void classBegin() override;
    void componentComplete() override {}
};

// Made with this user's folders and the system clock; a test points HOME and XDG_* elsewhere.
class JunkCleanerQml : public JunkCleanerViewModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(JunkCleanerViewModel)

public:
    using JunkCleanerViewModel::JunkCleanerViewModel;
};

class StorageAnalyzerQml : public StorageAnalyzerViewModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(StorageAnalyzerViewModel)

public:
    using StorageAnalyzerViewModel::StorageAnalyzerViewModel;
    // A row's tone in the palette's colour.
    Q_INVOKABLE QColor colorOf(int tone) const { return toneColor(SystemTone::Tone(tone)); }
};

class AppScannerQml : public AppScannerViewModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppScannerViewModel)

public:
    using AppScannerViewModel::AppScannerViewModel;
};
