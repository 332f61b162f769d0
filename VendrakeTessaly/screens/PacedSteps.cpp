/*
 * Calls onStep for each step on the calling thread, sleeping after each one.
 */
#include "screens/PacedSteps.h"

#include "engine/ScanEngine.h"

#include <QThread>

bool paceSteps(int last, int pauseMs, const ScanCancellation& cancellation, const std::function<void(int step)>& onStep)
{
    for (int step = 0; step <= last; ++step) {
        if (cancellation.isCancelled())
            return false;
        onStep(step);
        QThread::msleep(pauseMs);
    }
    // A cancel during the last pause also returns false.
    return !cancellation.isCancelled();
}
