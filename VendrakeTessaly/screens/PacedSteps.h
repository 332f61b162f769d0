#pragma once

#include <functional>

class ScanCancellation;

// The progress a scan sheet shows before its real scan: the steps 0 to `last`, each handed to
// onStep (which posts it to the main thread) and then held for pauseMs on the calling worker
// thread, so the first shows at once. A cancelled run stops between two steps and returns
// false; onStep then hears no further step.
bool paceSteps(int last, int pauseMs, const ScanCancellation& cancellation, const std::function<void(int step)>& onStep);
