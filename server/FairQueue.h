#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// Costly jobs (password hashing) of many clients on a few threads of their own. Each client's jobs
// run in the order they came and the clients take turns, so a client with a long queue holds
// another back by at most one job a turn. A job counts against its client from post() until the
// owner calls release(), once the job's result has been handed on (an answer is on its way), so
// that a client answered at once and asking again is never over its cap. A client may have at most
// a fixed number of jobs counted, and the queue as a whole too: beyond that a job is refused at once,
// with the time after which asking again makes sense, rather than queued. Its threads run at a lower
// scheduling priority than the rest of the process. Destruction runs what is queued.
class FairQueue {
public:
    static constexpr int niceness = 10;

    struct Limits {
        unsigned threads = 1;
        std::size_t perClient = 1;
        std::size_t total = 1;
    };
    struct Refusal {
        bool clientFull = true; // otherwise the queue as a whole is
        std::int64_t retryAfterSeconds = 1;
    };

    explicit FairQueue(Limits limits);
    ~FairQueue();
    FairQueue(const FairQueue&) = delete;
    FairQueue& operator=(const FairQueue&) = delete;

    // Queues the job (taking it) unless client or queue is full; then the job is left with the caller.
    std::optional<Refusal> post(const std::string& client, std::function<void()>& job);
    // One job of the client no longer counts.
    void release(const std::string& client);

private:
    struct Client {
        std::deque<std::function<void()>> waiting;
        std::size_t counted = 0; // waiting, running or not yet released
    };
    void work();
    std::int64_t drainSeconds() const;

    const Limits m_limits;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::unordered_map<std::string, Client> m_clients;
    std::deque<std::string> m_turns; // each client with waiting jobs once, the next to run first
    std::size_t m_count = 0;         // jobs counted, of all clients
    std::chrono::duration<double> m_meanJob{0.1};
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
