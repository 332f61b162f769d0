#pragma once

#include "FairQueue.h"
#include "WorkQueue.h"

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

// The server's HTTP/1.1 front: one thread owns every connection (epoll) and reads each request
// whole, within fixed limits and one deadline for the whole request, before a worker sees it.
// Workers only run handlers, so idle keep-alive connections and clients that send a byte at a
// time hold nothing but a connection slot; when the slots run out the longest-idle connection
// gives way to the new one. Request and answer are httplib's types, so handlers stay plain.
//
// Requests whose handler checks or hashes a password run in a lane of their own (FairQueue): a few
// threads, the clients taking turns, each client with a cap on its queued work. Over the cap the
// request is answered at once with 429 (over the lane's whole bound, 503), with Retry-After, and
// never queued; every other request has workers of its own and never waits behind that work. A
// connection so refused is not read again until its Retry-After has passed: a client that asks
// again at once waits in its own socket buffer instead of costing the server a refusal each time.
class HttpServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    enum class Cost { Cheap, PasswordHash };
    // Who sent a request, for the cap on its queued password work. Called on the server's own
    // thread, once per connection, so it must be quick.
    using ClientIdentity = std::function<std::string(const httplib::Request&)>;
    // True when it wrote the answer and routing stops there.
    using PreRouting = std::function<bool(const httplib::Request&, httplib::Response&)>;
    using ExceptionHandler = std::function<void(const httplib::Request&, httplib::Response&, std::exception_ptr)>;

    struct Limits {
        std::size_t maxHeadBytes = 16 * 1024;
        std::size_t maxHeaderLines = 100;
        std::size_t maxBodyBytes = 16 * 1024;
        // From a request's first byte to its last; a client that drips slower is answered 408.
        std::chrono::milliseconds requestDeadline{10000};
        std::chrono::milliseconds idleTimeout{5000};
        std::chrono::milliseconds writeDeadline{10000};
        std::size_t maxConnections = 512;
        unsigned workers = 8;
        // The password lane: its threads (each hash takes its cost in memory while it runs), what
        // one client may have queued or running there, and what all clients together may.
        unsigned passwordWorkers = 2;
        std::size_t passwordWorkPerClient = 32;
        std::size_t passwordWorkQueued = 256;
    };

    explicit HttpServer(Limits limits);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void get(const std::string& path, Handler handler) { m_routes[{"GET", path}] = {std::move(handler), Cost::Cheap}; }
    void post(const std::string& path, Handler handler, Cost cost = Cost::Cheap)
    {
        m_routes[{"POST", path}] = {std::move(handler), cost};
    }
    void remove(const std::string& path, Handler handler) { m_routes[{"DELETE", path}] = {std::move(handler), Cost::Cheap}; }
    // Without one, a client is its address.
    void setClientIdentity(ClientIdentity identity) { m_clientIdentity = std::move(identity); }
    void setPreRouting(PreRouting handler) { m_preRouting = std::move(handler); }
    // Called for every answer of status 400 and above whose body is still empty.
    void setErrorHandler(Handler handler) { m_errorHandler = std::move(handler); }
    void setExceptionHandler(ExceptionHandler handler) { m_exceptionHandler = std::move(handler); }
    void setLogger(Handler logger) { m_logger = std::move(logger); }
    void setDefaultHeaders(httplib::Headers headers) { m_defaultHeaders = std::move(headers); }

    // The bound port (the system's choice for port 0), or -1 with errno set.
    int bind(const std::string& host, int port);
    // Serves until stop(); false when the loop could not run.
    bool run();
    // Safe from any thread and from a signal-waiting thread.
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    // Parked: refused for being over its cap on password work, the connection is not read again
    // until the Retry-After it was given has passed.
    enum class State { Idle, Reading, Working, Writing, Parked };
    struct Connection {
        int fd = -1;
        std::uint64_t id = 0;
        State state = State::Idle;
        std::string input;
        std::string output;
        std::size_t written = 0;
        bool closeAfterWrite = false;
        std::chrono::seconds parkAfterWrite{0};
        Clock::time_point deadline;
        Clock::time_point lastActive;
        std::string remoteAddress;
        int remotePort = 0;
        std::string localAddress;
        int localPort = 0;
        std::optional<std::string> client; // asked once, at its first costly request
    };
    struct Route {
        Handler handler;
        Cost cost = Cost::Cheap;
    };
    struct Job {
        std::uint64_t connection = 0;
        httplib::Request request;
        bool keepAlive = true;
    };
    struct Done {
        std::uint64_t connection = 0;
        std::string bytes;
        bool keepAlive = true;
        std::optional<std::string> passwordWorkOf; // the client whose password work this answers
    };
    enum class Parse { Incomplete, Ready, Answered };

    void acceptAll();
    void onReadable(Connection& connection);
    void onWritable(Connection& connection);
    Parse parseRequest(Connection& connection, Job& job);
    void dispatch(Connection& connection, Job job);
    void refuse(Connection& connection, int status, const httplib::Request& request = {});
    void answerAtOnce(Connection& connection, const httplib::Request& request, httplib::Response& response, bool keepAlive);
    void startWriting(Connection& connection, std::string bytes, bool keepAlive);
    void resumeReading(Connection& connection);
    void closeConnection(std::uint64_t id);
    void expireDeadlines();
    void collectDone();
    void evictIdlest();
    void watch(const Connection& connection, std::uint32_t events, bool added);

    std::string answer(httplib::Request& request, bool keepAlive);
    std::string serialize(const httplib::Response& response, bool keepAlive) const;

    Limits m_limits;
    std::map<std::pair<std::string, std::string>, Route> m_routes;
    ClientIdentity m_clientIdentity;
    PreRouting m_preRouting;
    Handler m_errorHandler;
    ExceptionHandler m_exceptionHandler;
    Handler m_logger;
    httplib::Headers m_defaultHeaders;

    int m_listenFd = -1;
    int m_epollFd = -1;
    int m_wakeFd = -1; // eventfd: workers' answers and stop()
    std::uint64_t m_nextId = 1;
    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> m_connections;

    std::mutex m_mutex; // guards the two below
    std::vector<Done> m_done;
    bool m_stopping = false;
    std::unique_ptr<WorkQueue> m_workers;
    std::unique_ptr<FairQueue> m_passwordWork;
};
