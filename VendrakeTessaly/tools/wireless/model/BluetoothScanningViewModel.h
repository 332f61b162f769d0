#pragma once

#include "platform/BluetoothCentral.h"
#include "platform/ListModel.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// One advertising device as the scanner lists it.
struct ScannedBLEDevice {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(int rssi MEMBER rssi CONSTANT)
    Q_PROPERTY(QString distanceText READ distanceText CONSTANT)

public:
    QString id;
    QString name;
    int rssi = 0;

    // A rough distance from the log-distance estimate: -59 dBm at one metre, path-loss
    // exponent 2; "?" without a strength.
    QString distanceText() const;

    friend bool operator==(const ScannedBLEDevice&, const ScannedBLEDevice&) = default;
};

// Lists the Low Energy devices advertising nearby, strongest first, from a central it owns.
// Every device once heard stays listed with its latest name and strength while the model
// lives: a device is its address (the id), so a new advertisement changes or moves its row.
// The model only listens. Main thread only.
class BluetoothScanningViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(GadgetListModel* discoveredDevices READ discoveredDevicesModel CONSTANT)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(bool permissionGranted READ permissionGranted NOTIFY permissionGrantedChanged)

public:
    explicit BluetoothScanningViewModel(std::unique_ptr<BluetoothCentral> central, QObject* parent = nullptr);
    ~BluetoothScanningViewModel() override;

    const QList<ScannedBLEDevice>& discoveredDevices() const { return m_discoveredDevices.rows(); }
    GadgetListModel* discoveredDevicesModel() { return &m_discoveredDevices; }
    bool isScanning() const { return m_isScanning; }
    QString statusMessage() const { return m_statusMessage; }
    bool permissionGranted() const { return m_permissionGranted; }

    Q_INVOKABLE void startScanning();
    Q_INVOKABLE void stopScanning();

signals:
    void isScanningChanged();
    void statusMessageChanged();
    void permissionGrantedChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit BluetoothScanningViewModel(QObject* parent);
    void attach(std::unique_ptr<BluetoothCentral> central);

private:
    void centralStateChanged(BluetoothCentral::State state);
    void advertised(const BluetoothAdvertisement& advertisement);
    void setScanning(bool scanning);
    void setStatusMessage(const QString& message);
    void setPermissionGranted(bool granted);

    std::unique_ptr<BluetoothCentral> m_central;
    ListModel<ScannedBLEDevice> m_discoveredDevices;
    bool m_isScanning = false;
    QString m_statusMessage = QStringLiteral("Initializing...");
    bool m_permissionGranted = false;
};
