#include "platform/TimeSource.h"

#include <QTimer>

namespace {

class SystemRepeating final : public TimeSource::Repeating {
public:
    SystemRepeating(int intervalMs, std::function<void()> fn)
    {
        // Precise: a coarse timer may drift by up to 5 %, and a once-a-second figure would
        // then skip a second now and then.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(fn));
        m_timer.start();
    }

private:
    QTimer m_timer;
};

class SystemTimeSource final : public TimeSource {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }

    void after(int delayMs, QObject* context, std::function<void()> fn) override
    {
        QTimer::singleShot(delayMs, Qt::PreciseTimer, context, std::move(fn));
    }

    std::unique_ptr<Repeating> every(int intervalMs, std::function<void()> fn) override
    {
        return std::make_unique<SystemRepeating>(intervalMs, std::move(fn));
    }
};

} // namespace

TimeSource& TimeSource::system()
{
    static SystemTimeSource source;
    return source;
}
