#pragma once

#include <QObject>

#include <functional>

// Runs fn on the main (GUI) thread, always queued: also when the caller is already on the
// main thread, so a caller never sees the effect when its call returns. Blocks queued from
// one thread run in the order they were queued.
void onMain(std::function<void()> fn);

// As above, but dropped when context has been destroyed by the time the block would run.
void onMain(QObject* context, std::function<void()> fn);

// Runs fn on the main thread after delayMs milliseconds (a main-loop timer, never a sleep);
// dropped when context is gone by then.
void onMainAfter(int delayMs, QObject* context, std::function<void()> fn);

// Runs fn on the process-wide background thread pool.
void runInBackground(std::function<void()> fn);

bool isMainThread();
