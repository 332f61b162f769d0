#pragma once

#include "platform/DeviceInfo.h"
#include "platform/ListModel.h"

#include <QObject>

// One fact about the machine; the id is new for every row built.
struct DeviceDetail {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(QString icon MEMBER icon)

public:
    QString id;
    QString label;
    QString value;
    QString icon;
};

// Device information: seven facts about the machine read once, when the model is attached, and
// published a main-loop turn later as rows. Nothing refreshes them: a new opening makes a new
// model. Main thread only.
class DeviceInfoViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(GadgetListModel* deviceDetails READ deviceDetailsModel CONSTANT)

public:
    // The source must outlive the model.
    explicit DeviceInfoViewModel(DeviceInfo& device, QObject* parent = nullptr);

    const QList<DeviceDetail>& deviceDetails() const { return m_details.rows(); }
    GadgetListModel* deviceDetailsModel() { return &m_details; }

    // "1d 1h 1m"; days only from one whole day on, seconds never shown.
    static QString uptimeText(double seconds);
    // "2880 x 1800": the frame in points times the scale, each cut to a whole number.
    static QString resolutionText(double width, double height, double scale);
    static QString versionText(const DeviceInfo::Version& version);

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit DeviceInfoViewModel(QObject* parent);
    void attach(DeviceInfo& device);

private:
    void loadDeviceInfo(DeviceInfo& device);

    ListModel<DeviceDetail> m_details;
};
