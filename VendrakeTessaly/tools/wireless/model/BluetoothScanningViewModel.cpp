/*
 * Turns the state changes and advertisements of a Bluetooth central into a status line and a
 * device list sorted by signal strength. attach() takes the central over and connects its signals;
 * the powered-on state starts the scan by itself. Each advertisement with a strength becomes a
 * row, which is merged into the list in a task passed to onMain().
 */
#include "tools/wireless/model/BluetoothScanningViewModel.h"

#include "platform/Console.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <cmath>

namespace {

// What the radio reports when an advertisement carries no strength.
constexpr int noRSSI = 127;

} // namespace

QString ScannedBLEDevice::distanceText() const
{
    if (rssi == noRSSI)
        return QStringLiteral("?");
    // At -59 the exponent is 0 and the result 1 m, at -79 it is 10 m, and at -53 about 0.5 m.
    // Below one metre a decimal is shown, since rounding to whole metres would lose the
    // difference.
    const double metres = std::pow(10.0, (-59.0 - rssi) / 20.0);
    return metres < 1.0 ? QString::asprintf("%.1f m", metres) : QString::asprintf("%.0f m", metres);
}

BluetoothScanningViewModel::BluetoothScanningViewModel(std::unique_ptr<BluetoothCentral> central, QObject* parent)
    : QObject(parent)
{
    attach(std::move(central));
}

// Leaves the model without a central until attach() is called, which is why the other methods
// check the pointer.
BluetoothScanningViewModel::BluetoothScanningViewModel(QObject* parent)
    : QObject(parent)
{
}

BluetoothScanningViewModel::~BluetoothScanningViewModel()
{
    // Released with the model: a radio left listening would go on for nobody.
    if (m_central)
        m_central->stopScan();
}

// The central must not be null, as its signals are connected right away.
void BluetoothScanningViewModel::attach(std::unique_ptr<BluetoothCentral> central)
{
    m_central = std::move(central);
    connect(m_central.get(), &BluetoothCentral::stateChanged, this, &BluetoothScanningViewModel::centralStateChanged);
    connect(m_central.get(), &BluetoothCentral::advertised, this, &BluetoothScanningViewModel::advertised);
}

void BluetoothScanningViewModel::startScanning()
{
    // A refused start changes only the message, not isScanning.
    if (!m_central || m_central->state() != BluetoothCentral::State::poweredOn) {
        setStatusMessage(QStringLiteral("Bluetooth is not powered on."));
        return;
    }
    m_central->startScan();
    setScanning(true);
    setStatusMessage(QStringLiteral("Scanning spectrum..."));
}

void BluetoothScanningViewModel::stopScanning()
{
    // The devices already found stay in the list.
    if (m_central)
        m_central->stopScan();
    setScanning(false);
    setStatusMessage(QStringLiteral("Scan paused"));
}

void BluetoothScanningViewModel::centralStateChanged(BluetoothCentral::State state)
{
    using State = BluetoothCentral::State;
    switch (state) {
    case State::unsupported:
        setStatusMessage(QStringLiteral("Bluetooth Unsupported"));
        break;
    case State::unauthorized:
        setStatusMessage(QStringLiteral("Permission Denied"));
        setPermissionGranted(false);
        break;
    case State::poweredOff:
        setStatusMessage(QStringLiteral("Bluetooth is Off"));
        // Only the flag is changed here; the central itself gets no stop call.
        setScanning(false);
        break;
    case State::poweredOn:
        setStatusMessage(QStringLiteral("Bluetooth Ready"));
        setPermissionGranted(true);
        // Also resumes after Bluetooth was switched off and on again. startScanning() asks the
        // central for its state once more, so the central must already report poweredOn when it
        // emits the signal; the "Ready" message is then replaced at once.
        startScanning();
        break;
    case State::unknown:
    case State::resetting:
        setStatusMessage(QStringLiteral("Unknown State"));
        break;
    }
}

void BluetoothScanningViewModel::advertised(const BluetoothAdvertisement& advertisement)
{
    // A device already listed keeps its last known strength and name.
    if (advertisement.rssi == noRSSI)
        return;
    ScannedBLEDevice device;
    device.id = advertisement.identifier;
    // The advertised name wins over the peripheral's own. Only an absent name falls through to the
    // next; an empty one counts as present.
    device.name = shownName(advertisement.localName.value_or(advertisement.peripheralName.value_or(QStringLiteral("Unknown Device"))));
    device.rssi = advertisement.rssi;
    // The row is captured by value, because the advertisement is a reference that need not outlive
    // this call.
    onMain(this, [this, device] {
        // Works on a copy, so the list model receives the finished order in one update and can
        // match rows by id.
        QList<ScannedBLEDevice> devices = m_discoveredDevices.rows();
        const auto heard = std::find_if(devices.begin(), devices.end(),
                                        [&device](const ScannedBLEDevice& row) { return row.id == device.id; });
        if (heard != devices.end())
            *heard = device;
        else
            devices.append(device);
        // Devices of equal strength keep the order they are shown in.
        std::stable_sort(devices.begin(), devices.end(),
            [](const ScannedBLEDevice& a, const ScannedBLEDevice& b) { return a.rssi > b.rssi; });
        m_discoveredDevices.update(devices, [](const ScannedBLEDevice& row) { return row.id; });
    });
}

void BluetoothScanningViewModel::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    emit isScanningChanged();
}

void BluetoothScanningViewModel::setStatusMessage(const QString& message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = message;
    emit statusMessageChanged();
}

void BluetoothScanningViewModel::setPermissionGranted(bool granted)
{
    if (m_permissionGranted == granted)
        return;
    m_permissionGranted = granted;
    emit permissionGrantedChanged();
}
