#pragma once

#include "platform/DeviceInfo.h"

#include <QObject>
#include <QVariantList>

// Device information: seven facts about the machine read once, when the model is attached, and
// published a main-loop turn later as rows (maps of id, label, value, icon). Nothing refreshes
// them: a new opening makes a new model. Main thread only.
class DeviceInfoViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList deviceDetails READ deviceDetails NOTIFY deviceDetailsChanged)

public:
    // The source must outlive the model.
    explicit DeviceInfoViewModel(DeviceInfo& device, QObject* parent = nullptr);

    QVariantList deviceDetails() const { return m_details; }

    // "1d 1h 1m"; days only from one whole day on, seconds never shown.
    static QString uptimeText(double seconds);
    // "2880 x 1800": the frame in points times the scale, each cut to a whole number.
    static QString resolutionText(double width, double height, double scale);
    static QString versionText(const DeviceInfo::Version& version);

signals:
    void deviceDetailsChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit DeviceInfoViewModel(QObject* parent);
    void attach(DeviceInfo& device);

private:
    void loadDeviceInfo(DeviceInfo& device);

    QVariantList m_details;
};
