/*
 * Runs jobs on its own threads and takes the clients in turn. post() appends to the client's queue
 * and enters the client in m_turns; work() takes the front client, removes one job and puts the
 * client at the back if more wait. A finished job stays counted until release(), so an accepted
 * post() needs one matching release(). m_mutex guards this shared state and is not held while a
 * job runs.
 */
#include "FairQueue.h"

#include "WorkQueue.h"

#include <algorithm>
#include <cmath>
#include <sys/resource.h>
#include <unistd.h>

FairQueue::FairQueue(Limits limits)
    : m_limits(limits)
{
    for (unsigned i = 0; i < std::max(1u, m_limits.threads); ++i)
        m_threads.emplace_back([this] { work(); });
}

FairQueue::~FairQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

std::optional<FairQueue::Refusal> FairQueue::post(const std::string& client, std::function<void()>& job)
{
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_clients.find(client);
        const std::size_t ofClient = found == m_clients.end() ? 0 : found->second.counted;
        // Checked before the map is touched, so a refusal leaves no empty entry behind.
        if (ofClient >= m_limits.perClient || m_count >= m_limits.total)
            return Refusal{ofClient >= m_limits.perClient, drainSeconds()};
        Client& queued = m_clients[client];
        // A client with waiting jobs is in m_turns already; a second entry would give it two turns
        // a round.
        if (queued.waiting.empty())
            m_turns.push_back(client);
        queued.waiting.push_back(std::move(job));
        ++queued.counted;
        ++m_count;
    }
    m_ready.notify_one();
    return std::nullopt;
}

void FairQueue::release(const std::string& client)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_clients.find(client);
    if (found == m_clients.end() || found->second.counted == 0)
        return;
    --m_count;
    // Waiting jobs are counted too, so at zero nothing waits and the entry can go.
    if (--found->second.counted == 0)
        m_clients.erase(found);
}

std::int64_t FairQueue::drainSeconds() const
{
    // Roughly how long the jobs queued now keep the threads busy.
    const double seconds = double(m_count) * m_meanJob.count() / double(std::max(1u, m_limits.threads));
    // For example, 25 jobs at a mean of 0.1 s on 2 threads give 1.25, rounded up to 2 seconds.
    return std::clamp<std::int64_t>(std::int64_t(std::ceil(seconds)), 1, 60);
}

void FairQueue::work()
{
    // Below the threads that read requests and answer cheap ones, so that the processors this work
    // keeps busy are theirs first. Raising one's own niceness needs no privilege.
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), niceness);
    for (;;) {
        std::function<void()> job;
        std::string client;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_turns.empty(); });
            // Stopping alone does not end the thread: it leaves once no client has a job waiting.
            if (m_turns.empty())
                return;
            client = std::move(m_turns.front());
            m_turns.pop_front();
            Client& next = m_clients.at(client);
            job = std::move(next.waiting.front());
            next.waiting.pop_front();
            if (!next.waiting.empty())
                m_turns.push_back(client);
        }
        const auto started = std::chrono::steady_clock::now();
        WorkQueue::run(job);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        std::lock_guard lock(m_mutex);
        // A moving mean: 0.1 s followed by a job of 0.6 s gives 0.09 + 0.06 = 0.15 s.
        m_meanJob = m_meanJob * 0.9 + took * 0.1;
    }
}
