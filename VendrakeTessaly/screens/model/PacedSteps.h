#pragma once

#include <functional>

// The progress a scan sheet shows before its real scan: the steps 0 to `last`, each handed to
// onStep (which posts it to the main thread) and then held for pauseMs on the calling worker
// thread, so the first shows at once. Once `stopped` says so (the run was cancelled, the app is
// ending) no further step comes and the result is false.
bool paceSteps(int last, int pauseMs, const std::function<bool()>& stopped, const std::function<void(int step)>& onStep);
