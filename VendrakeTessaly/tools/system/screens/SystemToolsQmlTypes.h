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
// takes the machine's layers and the timers from the services of the engine that made it (or
// this user's folders and the system clock), and draws the models' tones in the palette's
// colours.

QColor toneColor(SystemTone::Tone tone);

class BatteryCheckerQml : public BatteryCheckerViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(BatteryCheckerViewModel)
    Q_PROPERTY(QColor batteryColor READ batteryColor NOTIFY batteryLevelChanged)

public:
    explicit BatteryCheckerQml(QObject* parent = nullptr) : BatteryCheckerViewModel(parent) {}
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
    explicit RAMMonitorQml(QObject* parent = nullptr) : RAMMonitorViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
    QColor memoryPressureColor() const { return toneColor(memoryPressureTone()); }
};

class DeviceInfoQml : public DeviceInfoViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(DeviceInfoViewModel)

public:
    explicit DeviceInfoQml(QObject* parent = nullptr) : DeviceInfoViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
};

class PrivacyCheckerQml : public PrivacyCheckerViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(PrivacyCheckerViewModel)

public:
    explicit PrivacyCheckerQml(QObject* parent = nullptr) : PrivacyCheckerViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
};

// Made with this user's folders and the system clock; a test points HOME and XDG_* elsewhere.
class JunkCleanerQml : public JunkCleanerViewModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(JunkCleanerViewModel)

public:
    explicit JunkCleanerQml(QObject* parent = nullptr)
        : JunkCleanerViewModel(JunkLocations::forThisUser(), TimeSource::system(), parent)
    {
    }
};

// Made for this user's home volume, home folder and package database.
class StorageAnalyzerQml : public StorageAnalyzerViewModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(StorageAnalyzerViewModel)

public:
    explicit StorageAnalyzerQml(QObject* parent = nullptr)
        : StorageAnalyzerViewModel(&StorageAnalyzerViewModel::measureThisUser, parent)
    {
    }
    // A row's tone in the palette's colour.
    Q_INVOKABLE QColor colorOf(int tone) const { return toneColor(SystemTone::Tone(tone)); }
};

// Made with the user's desktop entries, the Flatpak exports and the system's.
class AppScannerQml : public AppScannerViewModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppScannerViewModel)

public:
    explicit AppScannerQml(QObject* parent = nullptr) : AppScannerViewModel(AppSources::forThisUser(), parent) {}
};
