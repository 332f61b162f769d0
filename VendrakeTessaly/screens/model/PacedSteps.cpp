/*
 * Runs a paced loop that asks stopped() before every step and once more after the last pause.
 */
#include "screens/model/PacedSteps.h"

#include <QThread>

bool paceSteps(int last, int pauseMs, const std::function<bool()>& stopped, const std::function<void(int step)>& onStep)
{
    for (int step = 0; step <= last; ++step) {
        if (stopped())
            return false;
        onStep(step);
        QThread::msleep(pauseMs);
    }
    return !stopped();
}
