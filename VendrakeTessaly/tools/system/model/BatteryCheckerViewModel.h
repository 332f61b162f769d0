#pragma once

#include "platform/ListModel.h"
#include "platform/PowerSources.h"
#include "platform/TimeSource.h"
#include "tools/system/model/MonitoringTimer.h"
#include "tools/system/model/SystemTone.h"
#include "tools/system/model/ToolRows.h"

#include <QObject>

#include <memory>
#include <utility>

// The battery checker: the charge level with its tone, the charging state and the rated rows
// of every power source, read when the model is attached, every 5 seconds while monitoring and
// when the screen asks. Each reading's rows have new ids. Main thread only.
class BatteryCheckerViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int batteryLevel READ batteryLevel NOTIFY batteryLevelChanged)
    Q_PROPERTY(QString batteryState READ batteryState NOTIFY batteryStateChanged)
    Q_PROPERTY(GadgetListModel* batteryInfoItems READ batteryInfoItemsModel CONSTANT)
    Q_PROPERTY(SystemTone::Tone batteryTone READ batteryTone NOTIFY batteryLevelChanged)
    Q_PROPERTY(bool isCharging READ isCharging NOTIFY batteryStateChanged)
    Q_PROPERTY(bool isMonitoring READ isMonitoring NOTIFY isMonitoringChanged)
    // Empty while there is none.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    static constexpr int intervalMs = 5000;

    // Both must outlive the model. Reads the power sources once.
    BatteryCheckerViewModel(PowerSources& sources, TimeSource& time, QObject* parent = nullptr);
    ~BatteryCheckerViewModel() override;

    int batteryLevel() const { return m_level; }
    QString batteryState() const { return m_state; }
    const QList<RatedRow>& batteryInfoItems() const { return m_items.rows(); }
    GadgetListModel* batteryInfoItemsModel() { return &m_items; }
    SystemTone::Tone batteryTone() const { return m_tone; }
    bool isCharging() const { return m_isCharging; }
    bool isMonitoring() const { return m_monitor.isMonitoring(); }
    QString errorMessage() const { return m_errorMessage; }
    bool hasTimer() const { return m_monitor.hasTimer(); }

    static SystemTone::Tone levelTone(int level);
    static std::pair<QString, SystemTone::Tone> healthStatus(const QString& health);
    static std::pair<QString, SystemTone::Tone> cycleStatus(qint64 cycles);
    // "2h 5m" for 125 minutes.
    static QString timeText(qint64 minutes);

public slots:
    void startMonitoring();
    void stopMonitoring();
    void updateBatteryInfo();

signals:
    void batteryLevelChanged();
    void batteryStateChanged();
    void isMonitoringChanged();
    void errorMessageChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit BatteryCheckerViewModel(QObject* parent);
    void attach(PowerSources& sources, TimeSource& time);

private:
    void setError(const QString& message);
    void appendRows(const PowerSourceDescription& source, QList<RatedRow>& rows);

    PowerSources* m_sources = nullptr;
    TimeSource* m_time = nullptr;
    int m_level = 0;
    QString m_state = QStringLiteral("Unknown");
    ListModel<RatedRow> m_items;
    SystemTone::Tone m_tone = SystemTone::successGreen;
    bool m_isCharging = false;
    QString m_errorMessage;
    MonitoringTimer m_monitor;
};
