#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>

// Where a model that waits takes the time and its timers from. In the app that is the system
// clock and the main loop's timers; a test moves a clock of its own by hand, so that delays of
// seconds and timers that tick for an hour are tested without waiting for them. Main thread only.
class TimeSource {
public:
    // A repeating timer; destroying it stops it, so its owner holding it binds it to the owner.
    class Repeating {
    public:
        virtual ~Repeating() = default;
    };

    virtual ~TimeSource() = default;

    virtual QDateTime now() const = 0;
    // Runs fn once on the main loop delayMs from now; dropped when context is gone by then.
    virtual void after(int delayMs, QObject* context, std::function<void()> fn) = 0;
    // Runs fn on the main loop every intervalMs until the returned timer is destroyed.
    [[nodiscard]] virtual std::unique_ptr<Repeating> every(int intervalMs, std::function<void()> fn) = 0;

    // The system clock and the main loop's timers, for the life of the process.
    static TimeSource& system();
};
