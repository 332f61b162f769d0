#pragma once

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <memory>
#include <utility>

// Qt hands work to another thread through its event queue, its thread pool and QThread::wait,
// and QWaitCondition lets go of a mutex while it waits, all under locks inside its own library.
// ThreadSanitizer cannot see into a library built without it: in a build with it
// (VENDRAKE_SANITIZE=thread) it would take all that the sending thread did before a hand-over as
// unordered against the work, and a mutex as held through a wait, and report races that cannot
// happen. These marks tell it what Qt guarantees; in every other build they are nothing.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
extern "C" {
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
}
#endif

// What this thread did so far happens before what a thread does after received(channel).
// channel: an address both threads know.
inline void handingOver([[maybe_unused]] const void* channel)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(channel));
#endif
}

inline void received([[maybe_unused]] const void* channel)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(channel));
#endif
}

// send(work) hands work to Qt for another thread (invokeMethod, QThreadPool::start); the work
// runs fn there, after all this thread did before the call. Each hand-over has a channel of its
// own, so the work is ordered after its sender alone and not after whoever else used the queue.
template <typename Fn, typename Send>
void handOver(Fn fn, Send send)
{
#if defined(__SANITIZE_THREAD__)
    auto channel = std::make_shared<char>();
    handingOver(channel.get());
    auto work = [channel, fn = std::move(fn)]() mutable {
        received(channel.get());
        fn();
    };
    // Qt's copy of the work is written after the mark and read on the other side before it:
    // that copy is ordered by Qt's queue alone, so its writes are not recorded.
    __tsan_ignore_thread_begin();
    send(std::move(work));
    __tsan_ignore_thread_end();
#else
    send(std::move(fn));
#endif
}

// Runs fn on receiver's thread through its event queue, always queued.
template <typename Fn>
void queueTo(QObject* receiver, Fn fn)
{
    handOver(std::move(fn),
             [receiver](auto work) { QMetaObject::invokeMethod(receiver, std::move(work), Qt::QueuedConnection); });
}

// condition.wait(&mutex, deadline), for a mutex this thread holds.
inline bool waitOn(QWaitCondition& condition, QMutex& mutex, QDeadlineTimer deadline)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_mutex_pre_unlock(&mutex, 0);
    __tsan_mutex_post_unlock(&mutex, 0);
    const bool woken = condition.wait(&mutex, deadline);
    __tsan_mutex_pre_lock(&mutex, 0);
    __tsan_mutex_post_lock(&mutex, 0, 0);
    return woken;
#else
    return condition.wait(&mutex, deadline);
#endif
}
