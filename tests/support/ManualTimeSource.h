#pragma once

#include "platform/TimeSource.h"

#include <QPointer>

#include <list>
#include <memory>

// A clock that moves only when the test says so. advance() runs, in the order they come due,
// every timer that falls within the step, each with the clock set to its moment, and the blocks
// queued on the main thread before and after each of them; what a test checks afterwards is
// what an hour of the main loop would have left, without the hour. Main thread only.
class ManualTimeSource final : public TimeSource {
public:
    explicit ManualTimeSource(QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(9, 30)));

    QDateTime now() const override { return m_now; }
    void after(int delayMs, QObject* context, std::function<void()> fn) override;
    std::unique_ptr<Repeating> every(int intervalMs, std::function<void()> fn) override;

    void advance(qint64 ms);
    // Timers armed and not yet stopped or fired.
    int pendingTimers() const;

private:
    struct Entry {
        QDateTime due;
        quint64 order;
        qint64 intervalMs; // 0: once
        bool hasContext;
        QPointer<QObject> context;
        std::shared_ptr<bool> live;
        std::function<void()> fn;
    };
    class ManualRepeating;

    void arm(Entry entry);

    QDateTime m_now;
    quint64 m_armed = 0;
    std::list<Entry> m_entries;
};
