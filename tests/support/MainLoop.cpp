#include "MainLoop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Generous: these waits end on an event, so the bound only matters when the event never comes.
constexpr int kLimitMs = 60000;

} // namespace

bool runQueuedBlocks()
{
    // Shared with the block: it may still run after a wait that gave up.
    auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([reached] { return *reached; }, kLimitMs);
}

bool waitPastTimersArmedBefore(int delayMs)
{
    // Timers due at the same moment fire in the order they were armed.
    const int pastCoarseSlack = delayMs + delayMs / 20 + 1;
    auto fired = std::make_shared<bool>(false);
    QTimer::singleShot(pastCoarseSlack, Qt::PreciseTimer, QCoreApplication::instance(), [fired] { *fired = true; });
    return QTest::qWaitFor([fired] { return *fired; }, delayMs + kLimitMs) && runQueuedBlocks();
}
