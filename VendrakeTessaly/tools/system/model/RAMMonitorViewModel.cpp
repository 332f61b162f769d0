/*
 * Reads the memory statistics, converts them to GB, a whole percentage and a pressure band, and
 * announces them with one signal. Every read, whether from attaching, the timer or a direct call,
 * goes through updateMemoryInfo(), which hands a copy of the figures to publish() by way of the
 * main loop. attach() has to come before monitoring starts, as it supplies the statistics and the
 * time source that the timer is given.
 */
#include "tools/system/model/RAMMonitorViewModel.h"

#include "platform/Console.h"
#include "platform/MainThread.h"

#include <cmath>

namespace {
constexpr double bytesPerGB = 1073741824.0;
}

RAMMonitorViewModel::RAMMonitorViewModel(QObject* parent)
    : QObject(parent)
{
}

RAMMonitorViewModel::RAMMonitorViewModel(HostStatistics& statistics, TimeSource& time, QObject* parent)
    : QObject(parent)
{
    attach(statistics, time);
}

RAMMonitorViewModel::~RAMMonitorViewModel() = default;

void RAMMonitorViewModel::attach(HostStatistics& statistics, TimeSource& time)
{
    m_statistics = &statistics;
    m_time = &time;
    updateMemoryInfo();
}

// Tested from the highest floor down, so a floor belongs to the upper band: 49 is Normal, 75 to 89
// is High and 90 is Critical.
RAMMonitorViewModel::Band RAMMonitorViewModel::pressureBand(int percentage)
{
    if (percentage >= 90)
        return {QStringLiteral("Critical"), SystemTone::dangerRed};
    if (percentage >= 75)
        return {QStringLiteral("High"), SystemTone::warningAmber};
    if (percentage >= 50)
        return {QStringLiteral("Moderate"), SystemTone::accentBlue};
    return {QStringLiteral("Normal"), SystemTone::successGreen};
}

void RAMMonitorViewModel::startMonitoring()
{
    // The signal goes out only when start() returns true, but the read below is made on every
    // call.
    if (m_monitor.start(m_time, intervalMs, this, [this] { updateMemoryInfo(); }))
        emit isMonitoringChanged();
    updateMemoryInfo();
}

void RAMMonitorViewModel::stopMonitoring()
{
    if (m_monitor.stop())
        emit isMonitoringChanged();
}

void RAMMonitorViewModel::updateMemoryInfo()
{
    if (!m_statistics)
        return;
    const auto statistics = m_statistics->memory();
    if (!statistics) {
        console(QStringLiteral("Error getting VM statistics"));
        return;
    }
    // Published a turn later, as readers of the model expect: a caller never sees the new
    // figures when its call returns.
    onMain(this, [this, figures = *statistics] { publish(figures); });
}

void RAMMonitorViewModel::publish(const MemoryStatistics& statistics)
{
    const double physical = double(statistics.physicalBytes);
    m_totalGB = physical / bytesPerGB;
    m_usedGB = double(statistics.usedBytes) / bytesPerGB;
    m_freeGB = double(statistics.freeBytes) / bytesPerGB;
    // With no physical memory reported the division is skipped and the last percentage stands.
    // Otherwise 7.19 of 8 GB is 89.875, cut to 89 and so still High.
    if (physical > 0)
        m_percentage = int(std::trunc(double(statistics.usedBytes) / physical * 100.0));
    const Band band = pressureBand(m_percentage);
    m_pressure = band.text;
    m_tone = band.tone;
    emit figuresChanged();
}
