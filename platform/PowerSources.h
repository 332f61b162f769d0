#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One power source as the machine describes it. A reading the source does not give is absent;
// capacities are in one unit of the source's choosing (only their ratio means anything).
struct PowerSourceDescription {
    std::optional<qint64> currentCapacity;
    std::optional<qint64> maxCapacity;
    std::optional<bool> isCharging;
    // "AC Power" while the machine runs on mains power, "Battery Power" otherwise.
    std::optional<QString> powerSourceState;
    std::optional<QString> batteryHealth;
    std::optional<qint64> cycleCount;
    std::optional<qint64> timeToEmptyMinutes;
    std::optional<qint64> timeToFullMinutes;
    std::optional<qint64> voltageMillivolts;
};

// The machine's power sources: its batteries (not those of attached devices such as a mouse),
// each with the state of the mains supply. Synchronous and quick enough for the main thread.
class PowerSources {
public:
    virtual ~PowerSources() = default;

    // Every source in a stable order; none when the information cannot be read at all. A
    // machine without a battery gives an empty list.
    virtual std::optional<QList<PowerSourceDescription>> read() = 0;

    // The kernel's power-supply classes below sysfsRoot, with the times to empty and to full
    // from UPower on the system bus (absent when UPower does not answer).
    static std::unique_ptr<PowerSources> createSystem(const QString& sysfsRoot = QStringLiteral("/sys/class/power_supply"));
};
