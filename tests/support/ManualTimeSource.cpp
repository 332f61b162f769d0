/*
 * Timers wait in a list; advance() repeatedly takes the earliest one still live, sets the clock to
 * its moment and runs it, until none is due by the target. Stopping a timer does not touch the
 * list: a cleared flag or a destroyed context marks the entry, and the next pass of advance()
 * drops it.
 */
#include "ManualTimeSource.h"

#include <QCoreApplication>

#include <algorithm>

class ManualTimeSource::ManualRepeating final : public TimeSource::Repeating {
public:
    explicit ManualRepeating(std::shared_ptr<bool> live)
        : m_live(std::move(live))
    {
    }
    ~ManualRepeating() override { *m_live = false; }

private:
    std::shared_ptr<bool> m_live;
};

ManualTimeSource::ManualTimeSource(QDateTime start)
    : m_now(std::move(start))
{
}

void ManualTimeSource::arm(Entry entry)
{
    entry.order = m_armed++;
    m_entries.push_back(std::move(entry));
}

void ManualTimeSource::after(int delayMs, QObject* context, std::function<void()> fn)
{
    arm({m_now.addMSecs(delayMs), 0, 0, context != nullptr, context, std::make_shared<bool>(true), std::move(fn)});
}

std::unique_ptr<TimeSource::Repeating> ManualTimeSource::every(int intervalMs, std::function<void()> fn)
{
    // Entry and handle share this flag, so a callback can stop its own timer by destroying the
    // handle.
    auto live = std::make_shared<bool>(true);
    // An interval of 0 repeats as 1 ms, since 0 in an entry means once.
    arm({m_now.addMSecs(intervalMs), 0, qMax(1, intervalMs), false, nullptr, live, std::move(fn)});
    return std::make_unique<ManualRepeating>(live);
}

int ManualTimeSource::pendingTimers() const
{
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& entry) {
        return *entry.live && (!entry.hasContext || entry.context);
    }));
}

void ManualTimeSource::advance(qint64 ms)
{
    const QDateTime target = m_now.addMSecs(ms);
    QCoreApplication::sendPostedEvents();
    for (;;) {
        m_entries.remove_if([](const Entry& entry) { return !*entry.live || (entry.hasContext && !entry.context); });
        const auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == m_entries.end() || next->due > target)
            break;
        m_now = next->due;
        // Copied out: the timer's own work may arm or stop timers, which changes the list.
        const std::function<void()> fn = next->fn;
        if (next->intervalMs > 0) {
            next->due = next->due.addMSecs(next->intervalMs);
            // A new order number puts the repeat behind timers already armed for the same moment:
            // armed together, a 10 ms and then a 20 ms timer meet at 20, and the 20 ms one runs
            // first.
            next->order = m_armed++;
        } else {
            m_entries.erase(next);
        }
        fn();
        QCoreApplication::sendPostedEvents();
    }
    m_now = target;
}
