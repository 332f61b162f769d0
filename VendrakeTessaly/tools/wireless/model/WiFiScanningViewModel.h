#pragma once

#include "tools/wireless/model/WirelessRecords.h"

#include <QObject>

#include <memory>

// The Wi-Fi networks in range, strongest first, from one scan of the radio on request. Each
// opening of the networks screen makes its own; nothing is kept between scans or stored.
// Main thread only; the scan itself runs in the background and lands in one step.
class WiFiScanningViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList networks READ networkRows NOTIFY networksChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    // Empty while there is no error.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    explicit WiFiScanningViewModel(std::shared_ptr<WifiInterface> wifi, QObject* parent = nullptr);
    // For models QML makes, which find their radio only once the engine's services are known.
    void attach(std::shared_ptr<WifiInterface> wifi) { m_wifi = std::move(wifi); }

    const QList<ScannedNetwork>& networks() const { return m_networks; }
    QVariantList networkRows() const { return rowsForQml(m_networks); }
    bool isScanning() const { return m_isScanning; }
    QString errorMessage() const { return m_errorMessage; }

    static ScannedNetwork makeScannedNetwork(const WifiNetwork& network);

public slots:
    // Starts a scan even while one runs: each publishes when it ends, the last one's rows stay.
    void scanNetworks();

signals:
    void networksChanged();
    void isScanningChanged();
    void errorMessageChanged();

private:
    void finish(const QList<ScannedNetwork>& networks, const QString& error);

    std::shared_ptr<WifiInterface> m_wifi;
    QList<ScannedNetwork> m_networks;
    bool m_isScanning = false;
    QString m_errorMessage;
};
