#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Jobs run on threads of the queue's own, in the order they were queued: the handlers of the
// HTTP front, and the work done after an answer has left (the mail of a reset request, whose cost
// would otherwise tell whether the address has an account). Destruction waits for what is queued.
class WorkQueue {
public:
    // Runs one job on a queue's thread: a failure is logged, never let out of the thread.
    static void run(const std::function<void()>& job);

    explicit WorkQueue(unsigned threads = 1);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void post(std::function<void()> job);

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
