/*
 * Runs posted jobs on a fixed set of threads. post() appends a job under the mutex and wakes one
 * thread; work() takes the front job and runs it unlocked, so a job may itself post.
 */
#include "WorkQueue.h"

#include "ServerLog.h"

#include <algorithm>
#include <exception>

WorkQueue::WorkQueue(unsigned threads)
{
    // At least one thread, even when 0 is asked for.
    for (unsigned i = 0; i < std::max(1u, threads); ++i)
        m_threads.emplace_back([this] { work(); });
}

WorkQueue::~WorkQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void WorkQueue::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_ready.notify_one();
}

void WorkQueue::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Empty here means stopping; while jobs remain, m_stopping alone ends no thread.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        run(job);
    }
}

void WorkQueue::run(const std::function<void()>& job)
{
    try {
        job();
    } catch (const std::exception& e) {
        serverLog(std::string("error: queued work failed: ") + e.what());
    }
}
