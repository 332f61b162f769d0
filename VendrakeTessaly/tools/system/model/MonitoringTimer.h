#pragma once

#include "platform/TimeSource.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

// The refresh timer of a monitoring tool and its "monitoring" flag. The timer belongs to the
// tool: it goes when the tool goes, and its ticks hold the tool weakly, so a late tick does
// nothing. A second start replaces the running timer: there is only ever one. Main thread only.
class MonitoringTimer {
public:
    // Both return whether the flag changed.
    bool start(TimeSource* time, int intervalMs, QObject* owner, std::function<void()> tick)
    {
        const bool changed = !m_isMonitoring;
        m_isMonitoring = true;
        if (time) {
            m_timer = time->every(intervalMs, [owner = QPointer<QObject>(owner), tick = std::move(tick)] {
                if (owner)
                    tick();
            });
        }
        return changed;
    }
    bool stop()
    {
        m_timer.reset();
        const bool changed = m_isMonitoring;
        m_isMonitoring = false;
        return changed;
    }

    bool isMonitoring() const { return m_isMonitoring; }
    bool hasTimer() const { return m_timer != nullptr; }

private:
    bool m_isMonitoring = false;
    std::unique_ptr<TimeSource::Repeating> m_timer;
};
