/*
 * Runs a Wi-Fi scan on a background thread and turns its result into rows for the list, strongest
 * signal first, or into an error text. scanNetworks() clears the old state on the main thread, the
 * background job builds everything it needs in locals, and finish() alone applies the outcome,
 * back on the main thread. The job shares only the Wi-Fi interface, a stop token and a guarded
 * pointer with the model.
 */
#include "tools/wireless/model/WiFiScanningViewModel.h"

#include "platform/MainThread.h"
#include "platform/Uuid.h"

#include <QPointer>

#include <algorithm>

WiFiScanningViewModel::WiFiScanningViewModel(std::shared_ptr<WifiInterface> wifi, QObject* parent)
    : QObject(parent)
    , m_wifi(std::move(wifi))
{
}

WiFiScanningViewModel::~WiFiScanningViewModel()
{
    m_stopScans.request_stop();
}

ScannedNetwork WiFiScanningViewModel::makeScannedNetwork(const WifiNetwork& network)
{
    return {uuidText(),
            networkName(network.ssid),
            network.bssid.isEmpty() ? QStringLiteral("Unknown") : network.bssid,
            network.rssi,
            securityText(network.security),
            channelText(network.channel)};
}

void WiFiScanningViewModel::scanNetworks()
{
    publish(this, m_isScanning, true, &WiFiScanningViewModel::isScanningChanged);
    m_networks.clear();
    publish(this, m_errorMessage, QString(), &WiFiScanningViewModel::errorMessageChanged);

    // The job owns a reference to the interface and never touches the model, which may be
    // destroyed while the scan waits.
    runInBackground([wifi = m_wifi, stop = m_stopScans.get_token(), self = QPointer(this)] {
        const auto result = wifi->scanForNetworks(stop);
        QList<ScannedNetwork> rows;
        QString error;
        if (const auto* failure = std::get_if<WifiError>(&result)) {
            // Stopped only once the model is gone: there is nobody left to tell.
            if (failure->kind == WifiError::Kind::cancelled)
                return;
            error = failure->kind == WifiError::Kind::scanFailed ? QStringLiteral("Scan failed: ") + failure->message
                                                                 : QStringLiteral("WiFi Interface not found");
        } else {
            for (const WifiNetwork& network : std::get<QList<WifiNetwork>>(result))
                rows.append(makeScannedNetwork(network));
            // Readings are negative, so descending order puts -40 before -70; networks of equal
            // strength keep the order the scan gave them.
            std::stable_sort(rows.begin(), rows.end(), [](const ScannedNetwork& a, const ScannedNetwork& b) { return a.rssi > b.rssi; });
        }
        onMain([self, rows, error] {
            if (self)
                self->finish(rows, error);
        });
    });
}

void WiFiScanningViewModel::finish(const QList<ScannedNetwork>& networks, const QString& error)
{
    // Keyed by BSSID, so a second scan ending later updates the rows of the first; a failed scan
    // leaves them alone.
    if (error.isEmpty())
        m_networks.update(networks, [](const ScannedNetwork& row) { return row.bssid; });
    else
        publish(this, m_errorMessage, error, &WiFiScanningViewModel::errorMessageChanged);
    publish(this, m_isScanning, false, &WiFiScanningViewModel::isScanningChanged);
}
