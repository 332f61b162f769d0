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

// Process-wide shared objects can be first used from any thread; their queued blocks and
// timers must still run on the main thread. Call on a freshly created object.
void moveToMainThread(QObject* object);

// The same for a one-line definition: `static auto* instance = movedToMainThread(new T);`
template <class T> T* movedToMainThread(T* object)
{
    moveToMainThread(object);
    return object;
}
