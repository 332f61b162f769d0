#pragma once

#include "platform/HostStatistics.h"
#include "platform/TimeSource.h"
#include "tools/system/model/MonitoringTimer.h"
#include "tools/system/model/SystemTone.h"

#include <QObject>

#include <memory>

// The RAM monitor: total, used and available memory in GB (2^30 bytes), the used share as a
// whole percentage (cut, not rounded) and its pressure band, read once when attached and every
// 2 seconds while monitoring. Figures are published a main-loop turn after the read, all at
// once. A failed read prints "Error getting VM statistics" and changes nothing. Main thread only.
class RAMMonitorViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(double usedMemoryGB READ usedMemoryGB NOTIFY figuresChanged)
    Q_PROPERTY(double freeMemoryGB READ freeMemoryGB NOTIFY figuresChanged)
    Q_PROPERTY(double totalMemoryGB READ totalMemoryGB NOTIFY figuresChanged)
    Q_PROPERTY(int usagePercentage READ usagePercentage NOTIFY figuresChanged)
    Q_PROPERTY(QString memoryPressure READ memoryPressure NOTIFY figuresChanged)
    Q_PROPERTY(SystemTone::Tone memoryPressureTone READ memoryPressureTone NOTIFY figuresChanged)
    Q_PROPERTY(bool isMonitoring READ isMonitoring NOTIFY isMonitoringChanged)

public:
    static constexpr int intervalMs = 2000;

    // Both must outlive the model. Asks for the first figures.
    RAMMonitorViewModel(HostStatistics& statistics, TimeSource& time, QObject* parent = nullptr);
    ~RAMMonitorViewModel() override;

    double usedMemoryGB() const { return m_usedGB; }
    double freeMemoryGB() const { return m_freeGB; }
    double totalMemoryGB() const { return m_totalGB; }
    int usagePercentage() const { return m_percentage; }
    QString memoryPressure() const { return m_pressure; }
    SystemTone::Tone memoryPressureTone() const { return m_tone; }
    bool isMonitoring() const { return m_monitor.isMonitoring(); }
    bool hasTimer() const { return m_monitor.hasTimer(); }

    struct Band {
        QString text;
        SystemTone::Tone tone;
    };
    static Band pressureBand(int percentage);

public slots:
    void startMonitoring();
    void stopMonitoring();
    void updateMemoryInfo();

signals:
    void figuresChanged();
    void isMonitoringChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit RAMMonitorViewModel(QObject* parent);
    void attach(HostStatistics& statistics, TimeSource& time);

private:
    void publish(const MemoryStatistics& statistics);

    HostStatistics* m_statistics = nullptr;
    TimeSource* m_time = nullptr;
    double m_usedGB = 0;
    double m_freeGB = 0;
    double m_totalGB = 0;
    int m_percentage = 0;
    QString m_pressure = QStringLiteral("Normal");
    SystemTone::Tone m_tone = SystemTone::successGreen;
    MonitoringTimer m_monitor;
};
