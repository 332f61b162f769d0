#pragma once

#include "FairQueue.h"
#include "WorkQueue.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The server's HTTP/1.1 front: a few reading threads (about one per processor), each owning its
// connections (epoll), read each request whole, within fixed limits and one deadline for the
// whole request, before any handler sees it. The first of them also accepts, and hands each new
// connection to the one with the fewest. Idle keep-alive connections and clients that send a byte
// at a time hold nothing but a connection slot; when the slots run out the longest-idle connection
// of that reading thread gives way to the new one. Request and answer are httplib's types, so
// handlers stay plain.
//
// What a request costs decides where its handler runs. A cheap one is answered on the thread
// that read it: no hand-over, no wake-up, nothing but the answer's own system call. One that waits
// for the account database or the disk runs on workers of its own, so that it never holds up the
// connections of its reading thread. One whose handler checks or hashes a password runs in a lane
// of its own (FairQueue): a few threads, the clients taking turns, each client with a cap on its
// queued work. Over the cap the request is answered at once with 429 (over the lane's whole bound,
// 503), with Retry-After, and never queued; no other request waits behind that work. A connection
// so refused is not read again until its Retry-After has passed: a client that asks again at once
// waits in its own socket buffer instead of costing the server a refusal each time. A connection
// whose request is with a worker is not read meanwhile, so pipelined requests are answered in order.
class HttpServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    // Cheap handlers must not wait for anything: no database, no file, no lock held for long.
    enum class Cost { Cheap, Blocking, PasswordHash };
    // Who sent a request, for the cap on its queued password work and for the log. Called on a
    // reading thread, once per connection, with the connection's addresses and ports (and before
    // its first request was read whole, nothing else), so it must be quick.
    using ClientIdentity = std::function<std::string(const httplib::Request&)>;
    // Called once per answer, with who the client is.
    using Logger = std::function<void(const httplib::Request&, const httplib::Response&, const std::string& client)>;
    // True when it wrote the answer and routing stops there. Runs wherever the handler would.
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
        unsigned readers = 1;
        // For handlers that wait for the database or the disk.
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

    void get(const std::string& path, Handler handler, Cost cost = Cost::Blocking) { route("GET", path, std::move(handler), cost); }
    void post(const std::string& path, Handler handler, Cost cost = Cost::Blocking) { route("POST", path, std::move(handler), cost); }
    void remove(const std::string& path, Handler handler, Cost cost = Cost::Blocking) { route("DELETE", path, std::move(handler), cost); }
    // Without one, a client is its address.
    void setClientIdentity(ClientIdentity identity) { m_clientIdentity = std::move(identity); }
    void setPreRouting(PreRouting handler) { m_preRouting = std::move(handler); }
    // Called for every answer of status 400 and above whose body is still empty.
    void setErrorHandler(Handler handler) { m_errorHandler = std::move(handler); }
    void setExceptionHandler(ExceptionHandler handler) { m_exceptionHandler = std::move(handler); }
    void setLogger(Logger logger) { m_logger = std::move(logger); }
    void setDefaultHeaders(httplib::Headers headers) { m_defaultHeaders = std::move(headers); }

    // The bound port (the system's choice for port 0), or -1 with errno set.
    int bind(const std::string& host, int port);
    // Serves until stop(); false when it could not run.
    bool run();
    // Safe from any thread and from a signal-waiting thread, also before run().
    void stop();

private:
    class Loop;
    struct Route {
        Handler handler;
        Cost cost = Cost::Cheap;
    };

    void route(const char* method, const std::string& path, Handler handler, Cost cost)
    {
        m_routes[{method, path}] = {std::move(handler), cost};
    }
    // Runs the handler (with pre-routing, error and exception handling and the log line) and
    // gives the answer's bytes.
    std::string answer(httplib::Request& request, const std::string& client, bool keepAlive) const;
    // An answer written without a handler: a request refused before it was routed.
    std::string answerAtOnce(const httplib::Request& request, httplib::Response& response, const std::string& client,
                             bool keepAlive) const;
    std::string serialize(const httplib::Response& response, bool keepAlive) const;
    // The reading thread that takes a new connection: the one with the fewest.
    Loop& leastBusyLoop();

    Limits m_limits;
    std::map<std::pair<std::string, std::string>, Route> m_routes;
    ClientIdentity m_clientIdentity;
    PreRouting m_preRouting;
    Handler m_errorHandler;
    ExceptionHandler m_exceptionHandler;
    Logger m_logger;
    httplib::Headers m_defaultHeaders;

    int m_listenFd = -1;
    int m_stopFd = -1; // eventfd, written once by stop()
    std::atomic<bool> m_stopping = false;
    std::atomic<std::size_t> m_connectionCount = 0; // of all reading threads
    std::vector<std::unique_ptr<Loop>> m_loops;
    std::unique_ptr<WorkQueue> m_workers;
    std::unique_ptr<FairQueue> m_passwordWork;
};
