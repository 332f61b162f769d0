#pragma once

#include "platform/TimeSource.h"
#include "tools/wireless/model/WirelessRecords.h"

#include <QObject>

#include <memory>

// Reads the joined Wi-Fi link every 2 seconds while monitoring: a percentage, a quality word with
// its colour, and rated rows (RSSI, signal, noise, SNR, transmit rate, channel). The timer runs
// exactly while isMonitoring is true: an error reading stops it, so the screen never shows
// paused while readings keep arriving. Main thread only; each reading runs in the background
// and lands in one step.
class SignalStrengthViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(GadgetListModel* signalMetrics READ signalMetricsModel CONSTANT)
    Q_PROPERTY(bool isMonitoring READ isMonitoring NOTIFY isMonitoringChanged)
    // Empty while there is no error.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(int rssi READ rssi NOTIFY rssiChanged)
    Q_PROPERTY(int signalPercentage READ signalPercentage NOTIFY signalPercentageChanged)
    Q_PROPERTY(QString signalQuality READ signalQuality NOTIFY signalQualityChanged)
    // The palette colour's name; "gray" before the first reading.
    Q_PROPERTY(QString signalColor READ signalColorName NOTIFY signalColorChanged)

public:
    static constexpr int intervalMs = 2000;

    struct Quality {
        QString word;
        ToolColour color;
        friend bool operator==(const Quality&, const Quality&) = default;
    };

    explicit SignalStrengthViewModel(std::shared_ptr<WifiInterface> wifi, TimeSource& time = TimeSource::system(), QObject* parent = nullptr);
    ~SignalStrengthViewModel() override;

    const QList<SignalMetric>& signalMetrics() const { return m_signalMetrics.rows(); }
    GadgetListModel* signalMetricsModel() { return &m_signalMetrics; }
    bool isMonitoring() const { return m_isMonitoring; }
    QString errorMessage() const { return m_errorMessage; }
    int rssi() const { return m_rssi; }
    int signalPercentage() const { return m_signalPercentage; }
    QString signalQuality() const { return m_signalQuality; }
    ToolColour signalColor() const { return m_signalColor; }
    QString signalColorName() const { return colourName(m_signalColor); }

    static int percentageFor(int rssi);
    static Quality signalQualityFor(int rssi);
    static QList<SignalMetric> metricsFor(const WifiLink& link);
    // The shortest form that reads back as the same number, always with a fraction: "866.0".
    static QString rateText(double megabits);

public slots:
    void startMonitoring();
    void stopMonitoring();
    // One reading now, monitoring or not.
    void updateSignalInfo();

signals:
    void isMonitoringChanged();
    void errorMessageChanged();
    void rssiChanged();
    void signalPercentageChanged();
    void signalQualityChanged();
    void signalColorChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit SignalStrengthViewModel(QObject* parent);
    void attach(std::shared_ptr<WifiInterface> wifi, TimeSource& time);

private:
    void publishReading(const WifiLink& link);
    void publishError(const QString& error);

    std::shared_ptr<WifiInterface> m_wifi;
    TimeSource* m_time;
    std::unique_ptr<TimeSource::Repeating> m_timer;
    // Counts starts and stops; a reading begun before the latest one is dropped when it lands,
    // so nothing arrives after a pause.
    quint64 m_run = 0;

    ListModel<SignalMetric> m_signalMetrics;
    bool m_isMonitoring = false;
    QString m_errorMessage;
    int m_rssi = -100;
    int m_signalPercentage = 0;
    QString m_signalQuality = QStringLiteral("Unknown");
    ToolColour m_signalColor = ToolColour::gray;
};
