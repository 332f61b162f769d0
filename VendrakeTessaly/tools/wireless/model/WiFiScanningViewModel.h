#pragma once

#include "tools/wireless/model/WirelessRecords.h"

#include <QObject>

#include <memory>
#include <stop_token>

// The Wi-Fi networks in range, strongest first, from one scan of the radio on request. Each
// opening of the networks screen makes its own; nothing is kept between scans or stored: every
// row of every scan has an id of its own, also for a network found again. The list view keeps
// an access point's row by its BSSID where scans overlap.
// Main thread only; the scan itself runs in the background and lands in one step. Scans still
// running when the model goes (with its screen, or at the app's exit) are stopped.
class WiFiScanningViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(GadgetListModel* networks READ networksModel CONSTANT)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    // Empty while there is no error.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    explicit WiFiScanningViewModel(std::shared_ptr<WifiInterface> wifi, QObject* parent = nullptr);
    ~WiFiScanningViewModel() override;

    const QList<ScannedNetwork>& networks() const { return m_networks.rows(); }
    GadgetListModel* networksModel() { return &m_networks; }
    bool isScanning() const { return m_isScanning; }
    QString errorMessage() const { return m_errorMessage; }

    static ScannedNetwork makeScannedNetwork(const WifiNetwork& network);

public slots:
    // Starts a scan even while one runs: each publishes when it ends, the last one's rows stay.
    void scanNetworks();

signals:
    void isScanningChanged();
    void errorMessageChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit WiFiScanningViewModel(QObject* parent) : QObject(parent) {}
    void attach(std::shared_ptr<WifiInterface> wifi) { m_wifi = std::move(wifi); }

private:
    void finish(const QList<ScannedNetwork>& networks, const QString& error);

    std::shared_ptr<WifiInterface> m_wifi;
    ListModel<ScannedNetwork> m_networks;
    bool m_isScanning = false;
    QString m_errorMessage;
    // A scan waits for the radio for seconds on a pool thread, and the app's exit waits for the
    // pool's threads: nobody may be left waiting for a scan whose model is gone.
    std::stop_source m_stopScans;
};
