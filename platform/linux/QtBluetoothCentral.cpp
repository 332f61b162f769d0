#include "platform/BluetoothCentral.h"

#include "platform/MainThread.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace {

// QtBluetooth prints a warning when it finds no BlueZ, while a machine without Bluetooth is
// nothing to warn about: the radio is opened only where BlueZ runs or the bus can start it.
bool bluezOnTheSystemBus()
{
    QDBusConnectionInterface* bus = QDBusConnection::systemBus().interface();
    if (!bus)
        return false;
    const QString bluez = QStringLiteral("org.bluez");
    return bus->isServiceRegistered(bluez).value() || bus->activatableServiceNames().value().contains(bluez);
}

class QtBluetoothCentral final : public BluetoothCentral {
public:
    QtBluetoothCentral()
    {
        if (bluezOnTheSystemBus()) {
            m_local = std::make_unique<QBluetoothLocalDevice>();
            connect(m_local.get(), &QBluetoothLocalDevice::hostModeStateChanged, this,
                [this](QBluetoothLocalDevice::HostMode mode) { setState(stateOf(mode)); });
        }
        // The state is a report that comes after the central is made, as the radio's would.
        onMain(this, [this] {
            setState(m_local && m_local->isValid() ? stateOf(m_local->hostMode()) : State::unsupported);
        });
    }

    State state() const override { return m_state; }

    void startScan() override
    {
        if (m_state != State::poweredOn)
            return;
        if (!m_agent) {
            m_agent = std::make_unique<QBluetoothDeviceDiscoveryAgent>();
            // Zero: listen until told to stop, as a scan that allows duplicates does.
            m_agent->setLowEnergyDiscoveryTimeout(0);
            connect(m_agent.get(), &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                [this](const QBluetoothDeviceInfo& info) { report(info); });
            connect(m_agent.get(), &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
                [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields fields) {
                    if (fields.testFlag(QBluetoothDeviceInfo::Field::RSSI))
                        report(info);
                });
            // Without BlueZ the agent fails inside start() and never finishes: the error is the
            // only report, so it is connected before the first start.
            connect(m_agent.get(), &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                [this](QBluetoothDeviceDiscoveryAgent::Error error) { failed(error); });
        }
        if (!m_agent->isActive())
            m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    }

    void stopScan() override
    {
        if (m_agent && m_agent->isActive())
            m_agent->stop();
    }

private:
    static State stateOf(QBluetoothLocalDevice::HostMode mode)
    {
        return mode == QBluetoothLocalDevice::HostPoweredOff ? State::poweredOff : State::poweredOn;
    }

    void setState(State state)
    {
        if (m_state == state)
            return;
        m_state = state;
        emit stateChanged(state);
    }

    void failed(QBluetoothDeviceDiscoveryAgent::Error error)
    {
        switch (error) {
        case QBluetoothDeviceDiscoveryAgent::PoweredOffError:
            setState(State::poweredOff);
            break;
        case QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError:
        case QBluetoothDeviceDiscoveryAgent::UnsupportedPlatformError:
        case QBluetoothDeviceDiscoveryAgent::UnsupportedDiscoveryMethod:
            setState(State::unsupported);
            break;
        case QBluetoothDeviceDiscoveryAgent::MissingPermissionsError:
            setState(State::unauthorized);
            break;
        default:
            setState(State::unknown);
            break;
        }
    }

    void report(const QBluetoothDeviceInfo& info)
    {
        BluetoothAdvertisement advertisement;
        advertisement.identifier = info.address().toString();
        // BlueZ merges the advertised name and the cached one into one name.
        if (!info.name().isEmpty())
            advertisement.peripheralName = info.name();
        advertisement.rssi = info.rssi();
        emit advertised(advertisement);
    }

    // None without BlueZ.
    std::unique_ptr<QBluetoothLocalDevice> m_local;
    std::unique_ptr<QBluetoothDeviceDiscoveryAgent> m_agent;
    State m_state = State::unknown;
};

} // namespace

std::unique_ptr<BluetoothCentral> BluetoothCentral::createSystem()
{
    return std::make_unique<QtBluetoothCentral>();
}
