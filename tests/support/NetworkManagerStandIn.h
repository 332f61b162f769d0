#pragma once

#include "platform/WifiInterface.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// NetworkManager on the test's private system bus (tests/support/with-system-bus): python3-
// dbusmock's template with the scenes of networkmanager-standin.py. Started by the constructor,
// gone with the object, so every test function brings the service it needs, or none.
class NetworkManagerStandIn {
public:
    explicit NetworkManagerStandIn(const QStringList& scenes);
    ~NetworkManagerStandIn();
    NetworkManagerStandIn(const NetworkManagerStandIn&) = delete;
    NetworkManagerStandIn& operator=(const NetworkManagerStandIn&) = delete;

    // False (with the reason printed) when the service or a scene could not be set up.
    bool isReady() const { return m_ready; }
    // How often the scenes' Wi-Fi device wlan0 has been asked method (RequestScan,
    // GetAllAccessPoints, …); -1 when the service cannot say.
    int wifiDeviceCalls(const QString& method) const;

private:
    QProcess m_service;
    bool m_ready = false;
};

// /proc and /sys for the stand-in's wlan0: its level (dBm) and a noise of -92 dBm in the wireless
// table, the default route over it, and wlan0 a wireless interface.
class StandInKernelTables {
public:
    explicit StandInKernelTables(int level = -45);
    // NetworkManager on the bus as it is at each call, the kernel's tables from here.
    std::shared_ptr<WifiInterface> wifi() const;

private:
    QTemporaryDir m_dir;
};
