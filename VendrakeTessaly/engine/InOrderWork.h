#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Runs work(i) for every i in [0, count) on up to `workers` threads of its own and hands each
// result to deliver(i, result) on the calling thread, in order of i, once it and all results
// before it are done: in runs of half the window or more, and the rest at the end. So a folder
// is scanned on every core while what the scan prints and returns comes out exactly as from a
// scan on one thread.
//
// At most workers + window items are in flight (taken but not yet emitted): a worker that runs
// ahead of a slow item waits instead of piling up results. stop() is asked before each item is
// taken and before each result is delivered; once it says true, nothing more is started or
// emitted, and the call returns when the items already running have ended. deliver may also end
// the run by returning false. With one worker everything runs on the calling thread.
template <typename Result, typename Stop, typename Work, typename Deliver>
void forEachInOrder(qsizetype count, int workers, qsizetype window, Stop&& stop, Work&& work, Deliver&& deliver)
{
    if (workers <= 1 || count <= 1) {
        for (qsizetype i = 0; i < count && !stop(); ++i) {
            Result result = work(i);
            if (stop() || !deliver(i, std::move(result)))
                return;
        }
        return;
    }

    const qsizetype capacity = workers + qMax<qsizetype>(window, 1);
    std::vector<std::optional<Result>> ring(static_cast<size_t>(capacity));
    std::mutex mutex;
    std::condition_variable resultReady;
    std::condition_variable slotFree;
    qsizetype nextToTake = 0;
    qsizetype nextToEmit = 0;
    bool ended = false;

    // The caller sleeps until a run of results is ready in order, not just the next one: a caller
    // woken for nearly every small file cost more processor time in wake-ups and lock hand-offs
    // than the scan of the file (on a virtual machine above all), and left workers idle while it
    // waited for a processor. readyEnd is the end of the results ready in order from nextToEmit.
    const qsizetype batch = qMin(qMax<qsizetype>(window / 2, 1), capacity);
    qsizetype readyEnd = 0;
    const auto callerMayRun = [&] { return ended || readyEnd - nextToEmit >= batch || readyEnd >= count; };

    const auto workerLoop = [&] {
        for (;;) {
            qsizetype index = 0;
            {
                std::unique_lock lock(mutex);
                slotFree.wait(lock, [&] { return ended || nextToTake >= count || nextToTake < nextToEmit + capacity; });
                if (ended || nextToTake >= count)
                    return;
                index = nextToTake++;
            }
            if (stop()) {
                {
                    std::lock_guard lock(mutex);
                    ended = true;
                }
                resultReady.notify_one();
                slotFree.notify_all();
                return;
            }
            Result result = work(index);
            bool wake = false;
            {
                std::lock_guard lock(mutex);
                ring[size_t(index % capacity)].emplace(std::move(result));
                if (index == readyEnd) {
                    while (readyEnd < count && readyEnd < nextToEmit + capacity && ring[size_t(readyEnd % capacity)])
                        ++readyEnd;
                    wake = callerMayRun();
                }
            }
            // Woken outside the lock, so the caller does not wake only to wait for it.
            if (wake)
                resultReady.notify_one();
        }
    };

    const int threadCount = int(qMin<qsizetype>(workers, count));
    std::vector<std::jthread> threads;
    threads.reserve(size_t(threadCount));
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back(workerLoop);

    // Results are taken in runs: every result that is ready in order, under one lock, then
    // delivered outside it, and the workers hear once per run that slots are free. A thread
    // that delivers each result alone and wakes every waiting worker each time spends more
    // processor time on waking than the work takes, once the machine is busy.
    std::vector<Result> run;
    while (nextToEmit < count) {
        qsizetype first = 0;
        {
            std::unique_lock lock(mutex);
            resultReady.wait(lock, callerMayRun);
            first = nextToEmit;
            for (qsizetype i = first; i < readyEnd; ++i) {
                std::optional<Result>& slot = ring[size_t(i % capacity)];
                run.push_back(std::move(*slot));
                slot.reset();
            }
            if (run.empty())
                break;
        }
        bool go = true;
        for (size_t i = 0; i < run.size() && go; ++i)
            go = !stop() && deliver(first + qsizetype(i), std::move(run[i]));
        bool end = false;
        {
            std::lock_guard lock(mutex);
            nextToEmit = first + qsizetype(run.size());
            if (!go)
                ended = true;
            end = ended;
        }
        run.clear();
        slotFree.notify_all();
        if (end)
            break;
    }
    // The jthreads join here, once the items they run have ended.
    {
        std::lock_guard lock(mutex);
        ended = true;
        slotFree.notify_all();
    }
}
