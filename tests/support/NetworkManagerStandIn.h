#pragma once

#include <QProcess>
#include <QStringList>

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

private:
    QProcess m_service;
    bool m_ready = false;
};
