#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// One advertisement heard from a Bluetooth Low Energy device.
struct BluetoothAdvertisement {
    // Stable for the device while the adapter knows it (its address on Linux).
    QString identifier;
    // The name the advertisement carries, when it carries one.
    std::optional<QString> localName;
    // The name the system knows the device by, when it knows one.
    std::optional<QString> peripheralName;
    // dBm; 127 when the report carries no strength.
    int rssi = 127;
};

// The machine's Bluetooth radio as a listener for Low Energy advertisements. It reports its
// state shortly after it is made (never from inside the constructor) and again on every change;
// while scanning it reports every advertisement, repeats of a device included. Main thread only.
class BluetoothCentral : public QObject {
    Q_OBJECT

public:
    enum class State { unknown, resetting, unsupported, unauthorized, poweredOff, poweredOn };
    Q_ENUM(State)

    using QObject::QObject;

    virtual State state() const = 0;
    // Meaningful only while poweredOn; a scan that cannot run reports the state that stops it.
    virtual void startScan() = 0;
    virtual void stopScan() = 0;

    // The first adapter through BlueZ.
    static std::unique_ptr<BluetoothCentral> createSystem();

signals:
    void stateChanged(BluetoothCentral::State state);
    void advertised(const BluetoothAdvertisement& advertisement);
};
