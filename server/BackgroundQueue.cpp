/*
 * Runs posted jobs one after another on a worker thread that the constructor starts, with m_mutex
 * guarding the queue and the stop flag.
 */
#include "BackgroundQueue.h"

#include "ServerLog.h"

#include <exception>

BackgroundQueue::BackgroundQueue()
    : m_thread([this] {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                // Tests the queue rather than m_stopping, so jobs still waiting at destruction run
                // before the thread ends.
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            try {
                // Runs without the lock, so a job may itself call post.
                job();
            } catch (const std::exception& e) {
                serverLog(std::string("error: background work failed: ") + e.what());
            }
        }
    })
{
}

BackgroundQueue::~BackgroundQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_all();
    m_thread.join();
}

void BackgroundQueue::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_ready.notify_one();
}
