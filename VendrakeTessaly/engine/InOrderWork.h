#pragma once

#include <QtGlobal>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Runs work over the items [0, count) on up to `workers` threads of its own and hands the
// results to deliver on the calling thread in order of the items: a folder is scanned on every
// core while what the scan prints and returns comes out exactly as from a scan on one thread.
//
// Items are handed out in runs of consecutive items, to whichever worker is free next, in runs
// that shrink towards the end so that no worker is left alone with a long one. A worker puts
// the results of a run into a batch of its own: work(i, batch) adds item i's. The calling
// thread wakes once a run is ready in order, and deliver(first, done, batch) takes over the
// run's `done` results and says whether to go on. The batch then goes back to the worker that
// made it, which clears and reuses it and frees it in the end: what a worker allocated for its
// results and deliver left in the batch is never freed on the calling thread, where freeing
// into another thread's heap would take that heap's lock from under its worker.
//
// No item further than `window` items past the first one not yet delivered is started; the
// workers keep going while one is held up by a slow item or a busy machine, until that many
// are waiting.
// stop() is asked before each item; a worker that hears it hands in the items it did and
// takes no more, and the run ends at the first run cut short (deliver decides about the items
// of a run). deliver may also end the run by returning false. With one worker everything runs
// on the calling thread.
//
// Batch must be default-constructible and have clear(), which keeps what it allocated.
template <typename Batch, typename Stop, typename Work, typename Deliver>
void forEachInOrder(qsizetype count, int workers, qsizetype window, Stop&& stop, Work&& work, Deliver&& deliver)
{
    constexpr qsizetype longestRun = 64;
    // Runs shrink as the items run out: a quarter of a worker's share of what is left.
    const auto runLength = [&](qsizetype left) {
        return std::clamp<qsizetype>(left / (4 * qMax(workers, 1)), 1, longestRun);
    };

    if (workers <= 1 || count <= 1) {
        Batch batch;
        for (qsizetype first = 0; first < count;) {
            const qsizetype length = qMin<qsizetype>(longestRun, count - first);
            batch.clear();
            qsizetype done = 0;
            while (done < length && !stop())
                work(first + done++, batch);
            if (done == 0 || !deliver(first, done, batch) || done < length)
                return;
            first += length;
        }
        return;
    }

    struct Run {
        qsizetype first = 0;
        qsizetype length = 0;
        qsizetype done = -1; // not finished yet
        Batch* batch = nullptr;
        int worker = 0;
    };
    std::mutex mutex;
    std::condition_variable runReady;
    std::condition_variable batchBack; // room in the window, a batch back, or the end
    std::deque<Run> runs; // taken and not yet delivered, in order; only the caller pops
    qsizetype nextToTake = 0;
    qsizetype nextToDeliver = 0;
    bool ended = false;
    const int threadCount = int(qMin<qsizetype>(workers, count));
    // Each worker's delivered batches, back for reuse.
    std::vector<std::vector<Batch*>> returned(static_cast<size_t>(threadCount));
    window = qMax<qsizetype>(window, longestRun);

    const auto workerLoop = [&](int me) {
        std::vector<std::unique_ptr<Batch>> mine;
        bool stopped = false;
        while (!stopped) {
            Run* run = nullptr;
            Batch* batch = nullptr;
            {
                std::unique_lock lock(mutex);
                batchBack.wait(lock, [&] { return ended || nextToTake >= count || nextToTake - nextToDeliver < window; });
                if (ended || nextToTake >= count)
                    break;
                const qsizetype length = qMin(runLength(count - nextToTake), nextToDeliver + window - nextToTake);
                run = &runs.emplace_back(Run{nextToTake, length, -1, nullptr, me});
                nextToTake += run->length;
                if (!returned[size_t(me)].empty()) {
                    batch = returned[size_t(me)].back();
                    returned[size_t(me)].pop_back();
                }
            }
            if (!batch)
                batch = mine.emplace_back(std::make_unique<Batch>()).get();
            batch->clear();
            qsizetype done = 0;
            while (done < run->length && !(stopped = stop()))
                work(run->first + done++, *batch);
            bool first = false;
            {
                std::lock_guard lock(mutex);
                run->batch = batch;
                run->done = done;
                first = run == &runs.front();
            }
            // Woken outside the lock, so the caller does not wake only to wait for it.
            if (first)
                runReady.notify_one();
        }
        // The batches are freed here, on their own thread, once the caller has let go of them.
        std::unique_lock lock(mutex);
        batchBack.wait(lock, [&] { return ended || returned[size_t(me)].size() == mine.size(); });
        lock.unlock();
        mine.clear();
    };

    std::vector<std::jthread> threads;
    threads.reserve(size_t(threadCount));
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back(workerLoop, t);

    while (nextToDeliver < count) {
        Run* run = nullptr;
        {
            std::unique_lock lock(mutex);
            runReady.wait(lock, [&] { return !runs.empty() && runs.front().done >= 0; });
            run = &runs.front();
        }
        // Runs behind the front one are only ever added to, so this one stays put.
        const bool whole = run->done == run->length;
        const bool go = run->done > 0 && deliver(run->first, run->done, *run->batch) && whole;
        {
            std::lock_guard lock(mutex);
            nextToDeliver = run->first + run->length;
            returned[size_t(run->worker)].push_back(run->batch);
            runs.pop_front();
            ended = !go;
        }
        batchBack.notify_all();
        if (!go)
            break;
    }
    {
        std::lock_guard lock(mutex);
        ended = true;
    }
    batchBack.notify_all();
    // The jthreads join here, once the items they run have ended.
}
