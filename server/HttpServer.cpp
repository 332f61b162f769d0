/*
 * Serves HTTP/1.0 and 1.1 on non-blocking sockets with one or more epoll threads. The first loop
 * accepts connections and gives each to the loop with the fewest, whose thread then does all work
 * on it. Input passes through onReadable(), serve(), parseRequest() and dispatch(); cheap routes
 * are answered on that thread, others in one of two worker queues, whose answers return through
 * deliver() and an eventfd. bind() comes before run(), which lasts until stop() or a failure.
 * Routes and hooks are read without a lock, so they have to be set before run().
 */
#include "HttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace {

using Clock = std::chrono::steady_clock;

// Connection ids share the epoll keys with these three. They start at 1 and count up, which keeps
// them apart from 0 and from the two highest numbers.
constexpr std::uint64_t listenKey = 0;
constexpr std::uint64_t wakeKey = ~std::uint64_t(0);
constexpr std::uint64_t stopKey = ~std::uint64_t(0) - 1;
// A refused client still sending its body gets this long to stop before the socket is closed,
// so the answer is not lost to a reset.
constexpr std::chrono::milliseconds lingerTime{2000};
// Deadlines are looked at this often, so one can be acted on some 50 ms late.
constexpr std::chrono::milliseconds sweepInterval{50};
// Without EPOLLET the events are level-triggered: bytes left in the socket are reported again at
// the next wait, which lets onReadable() stop before it has taken everything.
constexpr std::uint32_t readable = EPOLLIN | EPOLLRDHUP;

const char* reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 421: return "Misdirected Request";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // A status outside the table still gets a phrase; clients go by the number.
    default: return status < 400 ? "OK" : "Error";
    }
}

bool isTokenChar(unsigned char c)
{
    return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The address as text and the port of a socket's end.
void readEndpoint(const sockaddr_storage& address, std::string& text, int& port)
{
    char buffer[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, buffer, sizeof buffer);
        port = ntohs(in6->sin6_port);
    } else {
        const auto* in4 = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &in4->sin_addr, buffer, sizeof buffer);
        port = ntohs(in4->sin_port);
    }
    text = buffer;
}

bool hasToken(const std::string& list, std::string_view token)
{
    std::size_t start = 0;
    // In "keep-alive, Close" the first item runs from 0 to the comma at 10, the second starts at
    // 11 and is compared without its blank and regardless of case. After the last item start is
    // size() + 1, which ends the loop.
    while (start <= list.size()) {
        const auto comma = std::min(list.find(',', start), list.size());
        if (equalsIgnoringCase(trimmed(std::string_view(list).substr(start, comma - start)), token))
            return true;
        start = comma + 1;
    }
    return false;
}

// Parked: refused for being over its cap on password work, the connection is not read again
// until the Retry-After it was given has passed. Closed: gone, kept until the events already
// taken for it have been passed over.
enum class State { Idle, Reading, Working, Writing, Parked, Closed };

// What a loop knows of one socket. input may hold a partial request or several at once, while
// output and written describe a single answer; no further request is taken up until that answer is
// out.
struct Connection {
    int fd = -1;
    // Key in the epoll events and in m_connections. The kernel reuses fd numbers but ids are not
    // reused, so a late event or worker's answer for a closed connection finds nothing instead of
    // a newer connection.
    std::uint64_t id = 0;
    State state = State::Idle;
    std::uint32_t watched = 0; // the epoll events asked for now
    bool serving = false;      // its requests are being worked through further up the stack
    std::string input;
    std::string output;
    std::size_t written = 0;
    bool closeAfterWrite = false;
    std::chrono::seconds parkAfterWrite{0};
    // What it limits depends on the state: idle time, the arrival of a request, the writing of an
    // answer, lingering or parking.
    Clock::time_point deadline;
    Clock::time_point lastActive;
    std::string remoteAddress;
    int remotePort = 0;
    std::string localAddress;
    int localPort = 0;
    std::optional<std::string> client; // asked once, at its first answer
};

} // namespace

// One reading thread: its epoll set, its connections, and the answers workers have for them.
class HttpServer::Loop {
public:
    Loop(HttpServer& server, bool accepts)
        : m_server(server)
        , m_accepts(accepts)
    {
    }
    ~Loop()
    {
        for (const auto& [id, connection] : m_connections)
            ::close(connection->fd);
        for (int fd : {m_epollFd, m_wakeFd})
            if (fd >= 0)
                ::close(fd);
    }
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    bool open();
    // Until the server stops; false when waiting for events failed.
    bool run();
    // From the accepting thread: a connection this loop is to serve from now on.
    void adopt(std::unique_ptr<Connection> connection);
    std::size_t connectionCount() const { return m_count.load(std::memory_order_relaxed); }

private:
    struct Job {
        // An id and not a pointer, here and in Done: the connection may be closed and freed while
        // a worker has the job.
        std::uint64_t connection = 0;
        httplib::Request request;
        bool keepAlive = true;
    };
    // What a worker hands back.
    struct Done {
        std::uint64_t connection = 0;
        std::string bytes;
        bool keepAlive = true;
        std::optional<std::string> passwordWorkOf; // the client whose password work this answers
    };
    // Incomplete leaves the input as it is until more arrives, Ready has taken one request out of
    // it, and Answered means that a refusal was started and the input dropped.
    enum class Parse { Incomplete, Ready, Answered };

    void acceptAll();
    void add(std::unique_ptr<Connection> connection);
    void onEvent(std::uint64_t key, std::uint32_t what);
    void onReadable(Connection& connection);
    void onWritable(Connection& connection);
    // Answers the requests waiting in the connection's input, one after the other, as long as
    // each is answered here and at once.
    void serve(Connection& connection);
    Parse parseRequest(Connection& connection, Job& job);
    const std::string& clientOf(Connection& connection);
    void dispatch(Connection& connection, Job job);
    void refuse(Connection& connection, int status, const httplib::Request& request = {});
    void startWriting(Connection& connection, std::string bytes, bool keepAlive);
    void resumeReading(Connection& connection);
    void closeConnection(Connection& connection);
    void expireDeadlines();
    void deliver(Done done);
    void collectHandedOver();
    void evictIdlest();
    void watch(Connection& connection, std::uint32_t events);

    HttpServer& m_server;
    const bool m_accepts;
    int m_epollFd = -1;
    int m_wakeFd = -1; // eventfd: workers' answers and adopted connections
    std::uint64_t m_nextId = 1; // the accepting loop's only
    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> m_connections;
    std::vector<std::unique_ptr<Connection>> m_closed;
    std::atomic<std::size_t> m_count = 0; // with those handed over but not yet adopted

    std::mutex m_mutex; // guards the two below
    std::vector<Done> m_done;
    std::vector<std::unique_ptr<Connection>> m_adopted;
};

bool HttpServer::Loop::open()
{
    m_epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_epollFd < 0 || m_wakeFd < 0)
        return false;
    epoll_event wakeEvent{EPOLLIN, {.u64 = wakeKey}};
    epoll_event stopEvent{EPOLLIN, {.u64 = stopKey}};
    if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &wakeEvent) != 0
        || ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_server.m_stopFd, &stopEvent) != 0)
        return false;
    epoll_event listenEvent{EPOLLIN, {.u64 = listenKey}};
    // Only the accepting loop watches the listening socket; for the others nothing is left to do.
    return !m_accepts || ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_server.m_listenFd, &listenEvent) == 0;
}

bool HttpServer::Loop::run()
{
    std::vector<epoll_event> events(256);
    auto lastSweep = Clock::now();
    while (!m_server.m_stopping.load(std::memory_order_relaxed)) {
        // Deadlines are checked only while there are connections: an idle server sleeps.
        const int timeout = m_connections.empty() ? -1 : int(sweepInterval.count());
        const int count = ::epoll_wait(m_epollFd, events.data(), int(events.size()), timeout);
        // An interrupted wait gives -1 as well: the loop over the events is then skipped and the
        // sweep still gets its chance.
        if (count < 0 && errno != EINTR)
            return false;
        for (int i = 0; i < count; ++i)
            onEvent(events[std::size_t(i)].data.u64, events[std::size_t(i)].events);
        // Between two rounds no caller holds a connection, so those closed during the events can
        // be freed. The sweep may close more, hence the second clear.
        m_closed.clear();
        // Under load the wait returns far more often than every 50 ms; the clock check keeps the
        // walk over the connections to at most 20 a second.
        if (const auto now = Clock::now(); now - lastSweep >= sweepInterval) {
            lastSweep = now;
            expireDeadlines();
            m_closed.clear();
        }
    }
    return true;
}

void HttpServer::Loop::onEvent(std::uint64_t key, std::uint32_t what)
{
    if (key == listenKey) {
        acceptAll();
        return;
    }
    if (key == wakeKey) {
        std::uint64_t ignored = 0;
        // Reading sets the eventfd's counter back to zero, or it would wake the loop without end.
        // It comes before the collection, so that something handed over in between raises the
        // counter again and is not left lying.
        [[maybe_unused]] const auto n = ::read(m_wakeFd, &ignored, sizeof ignored);
        collectHandedOver();
        return;
    }
    if (key == stopKey)
        return;
    // An event taken in this round may belong to a connection that an earlier event of the same
    // round has closed.
    const auto found = m_connections.find(key);
    if (found == m_connections.end())
        return;
    Connection& connection = *found->second;
    // These two states watch no events, but epoll reports a hang-up or an error even then.
    if (connection.state == State::Working || connection.state == State::Parked) {
        // Gone while its handler runs (the answer has nowhere to go) or while parked.
        if (what & (EPOLLHUP | EPOLLERR))
            closeConnection(connection);
        return;
    }
    // A connection that lingers after its last answer is in Writing too, but it watches for input,
    // so its events go to onReadable().
    if (what & EPOLLOUT)
        onWritable(connection);
    else if (what & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP))
        onReadable(connection);
}

void HttpServer::Loop::acceptAll()
{
    for (;;) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(m_server.m_listenFd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // Usually nobody is waiting any more. After another error the listening socket stays
        // readable if connections are left, and the next wait reports it again.
        if (fd < 0)
            return;
        // Answers are written whole; waiting to coalesce them only adds a delayed-ACK round.
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->id = m_nextId++;
        readEndpoint(address, connection->remoteAddress, connection->remotePort);
        // The connection's own end: with the other, it names the client's socket exactly.
        sockaddr_storage local{};
        socklen_t localLength = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0)
            readEndpoint(local, connection->localAddress, connection->localPort);
        m_server.m_connectionCount.fetch_add(1, std::memory_order_relaxed);
        Loop& loop = m_server.leastBusyLoop();
        // adopt() does its own counting and add() does none, so a connection kept here is counted
        // first. Calling adopt() for it would only take a detour through the wake descriptor.
        if (&loop == this) {
            m_count.fetch_add(1, std::memory_order_relaxed);
            add(std::move(connection));
        } else {
            loop.adopt(std::move(connection));
        }
    }
}

void HttpServer::Loop::adopt(std::unique_ptr<Connection> connection)
{
    // Counted before the other thread has seen it, so that leastBusyLoop() spreads a burst of new
    // connections instead of giving them all to one loop.
    m_count.fetch_add(1, std::memory_order_relaxed);
    {
        std::lock_guard lock(m_mutex);
        m_adopted.push_back(std::move(connection));
    }
    // Written after the push: a loop woken earlier could find the list still empty and go back to
    // sleep.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(m_wakeFd, &one, sizeof one);
}

void HttpServer::Loop::add(std::unique_ptr<Connection> connection)
{
    // The new connection is counted already: over the limit, one of this loop's makes room.
    if (m_server.m_connectionCount.load(std::memory_order_relaxed) > m_server.m_limits.maxConnections)
        evictIdlest();
    connection->lastActive = Clock::now();
    connection->deadline = connection->lastActive + m_server.m_limits.idleTimeout;
    // Has to match the mask given to epoll below, because watch() skips the system call when it
    // sees no change.
    connection->watched = readable;
    epoll_event event{readable, {.u64 = connection->id}};
    ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, connection->fd, &event);
    const std::uint64_t id = connection->id;
    m_connections.emplace(id, std::move(connection));
}

void HttpServer::Loop::evictIdlest()
{
    // Connections that are read or answered right now are left alone; an idle or half-sent
    // one is what a hoarding client holds.
    Connection* idlest = nullptr;
    for (const auto& [id, connection] : m_connections)
        if ((connection->state == State::Idle || connection->state == State::Reading || connection->state == State::Parked)
            && (!idlest || connection->lastActive < idlest->lastActive))
            idlest = connection.get();
    // The limit covers the connections of all loops, but a loop can close just its own. If its
    // connections are all working or writing, none is closed and the count stays above the limit
    // for a while.
    if (idlest)
        closeConnection(*idlest);
}

void HttpServer::Loop::watch(Connection& connection, std::uint32_t events)
{
    if (connection.watched == events)
        return;
    connection.watched = events;
    epoll_event event{events, {.u64 = connection.id}};
    ::epoll_ctl(m_epollFd, EPOLL_CTL_MOD, connection.fd, &event);
}

void HttpServer::Loop::closeConnection(Connection& connection)
{
    // A second call for the same connection finds no entry and returns, so the socket is closed
    // once and the counters fall by one.
    const auto found = m_connections.find(connection.id);
    if (found == m_connections.end())
        return;
    ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, connection.fd, nullptr);
    ::close(connection.fd);
    connection.state = State::Closed;
    // Callers further up may still hold it; it goes once the events in hand are through.
    m_closed.push_back(std::move(found->second));
    m_connections.erase(found);
    m_count.fetch_sub(1, std::memory_order_relaxed);
    m_server.m_connectionCount.fetch_sub(1, std::memory_order_relaxed);
}

void HttpServer::Loop::onReadable(Connection& connection)
{
    // The largest request accepted: head, the 4 bytes that end it, and body. With that much input
    // parseRequest() can either take a request or refuse it, so stopping here cannot leave it
    // waiting for more.
    const std::size_t cap = m_server.m_limits.maxHeadBytes + m_server.m_limits.maxBodyBytes + 4;
    char buffer[16384];
    bool ended = false;
    for (;;) {
        const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            connection.lastActive = Clock::now();
            if (connection.state != State::Writing) { // lingering after a refusal: what comes is thrown away
                // The deadline starts with the first byte of a request and later bytes do not move
                // it, so a client sending one byte at a time gains no time.
                if (connection.state == State::Idle) {
                    connection.state = State::Reading;
                    connection.deadline = connection.lastActive + m_server.m_limits.requestDeadline;
                }
                connection.input.append(buffer, std::size_t(n));
            }
            // A short read took all there was: asking again would only say so, at the cost of a
            // system call per request. Whatever comes later wakes the loop again.
            if (connection.input.size() >= cap || std::size_t(n) < sizeof buffer)
                break;
            continue;
        }
        // Zero is the end of the stream. EAGAIN means the socket is empty for now, EINTR is tried
        // again, and other errors count as an end.
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            ended = true;
        if (n == 0 || errno != EINTR)
            break;
    }
    // Taken before serve(), which may enter Writing itself. Here the state still means an answer
    // that was sent earlier and a client whose remaining input is thrown away.
    const bool lingering = connection.state == State::Writing;
    if (!lingering)
        serve(connection);
    // A request cut short by the end is never answered. One whose answer is still being written
    // or worked on keeps the connection: the client may have closed only its sending side.
    const bool answering = !lingering && connection.state == State::Writing && !connection.output.empty();
    // Working and Parked watch no input, so an end noticed now is met again when reading resumes.
    // serve() may have closed the connection already; closing it twice does no harm.
    if (ended && !answering && connection.state != State::Working && connection.state != State::Parked)
        closeConnection(connection);
}

void HttpServer::Loop::serve(Connection& connection)
{
    // Tells resumeReading() that this loop takes the next request. An answer that fits the socket
    // at once leads from dispatch() through onWritable() to resumeReading(); a nested serve() from
    // there would deepen the stack with each pipelined request.
    connection.serving = true;
    // The state is Reading again after an answer that went out whole with more input left. A job
    // given to a worker, a pending write, parking or an empty input ends the loop.
    while (connection.state == State::Reading) {
        Job job;
        if (parseRequest(connection, job) != Parse::Ready)
            break;
        dispatch(connection, std::move(job));
    }
    connection.serving = false;
}

const std::string& HttpServer::Loop::clientOf(Connection& connection)
{
    if (!connection.client) {
        httplib::Request endpoints;
        endpoints.remote_addr = connection.remoteAddress;
        endpoints.remote_port = connection.remotePort;
        endpoints.local_addr = connection.localAddress;
        endpoints.local_port = connection.localPort;
        // The hook sees the two ends of the connection and no headers, so its answer can be kept
        // for later requests on the same connection. Without a hook the remote address names the
        // client.
        connection.client = m_server.m_clientIdentity ? m_server.m_clientIdentity(endpoints) : connection.remoteAddress;
    }
    return *connection.client;
}

void HttpServer::Loop::dispatch(Connection& connection, Job job)
{
    const auto route = m_server.m_routes.find({job.request.method, job.request.path});
    // A path without a route counts as cheap and gets its 404 on this thread.
    const Cost cost = route == m_server.m_routes.end() ? Cost::Cheap : route->second.cost;
    const std::string& client = clientOf(connection);
    if (cost == Cost::Cheap) {
        // The handler runs on the loop's own thread: one that blocks holds up the other
        // connections of this loop.
        std::string bytes = m_server.answer(job.request, client, job.keepAlive);
        startWriting(connection, std::move(bytes), job.keepAlive);
        return;
    }
    const bool costly = cost == Cost::PasswordHash;
    // Kept for an answer given at once: the job takes the request with it.
    httplib::Request asked;
    if (costly) {
        // On a refusal the error handler and the logger get this in place of the request, so they
        // see method and path but no headers, addresses or body.
        asked.method = job.request.method;
        asked.path = job.request.path;
    }
    // Read now, because job is moved into the closure below.
    const bool keepAlive = job.keepAlive;
    std::optional<std::string> passwordWorkOf = costly ? std::optional<std::string>(client) : std::nullopt;
    // Runs on a worker's thread. It owns its request and client name and knows the connection by
    // id alone, since the Connection itself belongs to the loop's thread.
    std::function<void()> work = [this, job = std::move(job), client, passwordWorkOf]() mutable {
        std::string bytes = m_server.answer(job.request, client, job.keepAlive);
        deliver({job.connection, std::move(bytes), job.keepAlive, std::move(passwordWorkOf)});
    };
    if (costly) {
        if (const auto refusal = m_server.m_passwordWork->post(client, work)) {
            httplib::Response response;
            response.status = refusal->clientFull ? 429 : 503;
            response.set_header("Retry-After", std::to_string(refusal->retryAfterSeconds));
            // Set before startWriting(), which may finish the write and look at it before
            // returning. If the connection is to be closed after the answer, onWritable() takes
            // that branch first and does not park.
            connection.parkAfterWrite = std::chrono::seconds(refusal->retryAfterSeconds);
            startWriting(connection, m_server.answerAtOnce(asked, response, client, keepAlive), keepAlive);
            return;
        }
    } else {
        m_server.m_workers->post(std::move(work));
    }
    // The worker may be finished by now, yet there is no race: its answer waits in m_done until
    // this same thread collects it.
    connection.state = State::Working;
    // The sweep sets no limit on a running handler. Input that arrives meanwhile stays in the
    // socket, as nothing is watched.
    connection.deadline = Clock::time_point::max();
    watch(connection, 0);
}

// Tries to take one request off the front of the input and starts from its first byte again each
// time more has arrived. The input is shortened at the very end, so Incomplete leaves it whole;
// job is fully filled in only for Ready.
HttpServer::Loop::Parse HttpServer::Loop::parseRequest(Connection& connection, Job& job)
{
    const Limits& limits = m_server.m_limits;
    std::string& input = connection.input;
    const auto headEnd = input.find("\r\n\r\n");
    // While the end of the head has not arrived, all input counts as head, so a head without end
    // still runs into the limit.
    const std::size_t headBytes = headEnd == std::string::npos ? input.size() : headEnd;
    // Counted before the head is complete, so a flood of short lines is stopped early.
    std::size_t lines = 0;
    // The break that begins the blank line lies at headEnd and is not counted. A complete head of
    // a request line and two headers therefore gives 2, the number of header lines.
    for (std::size_t at = input.find("\r\n"); at != std::string::npos && at < headBytes; at = input.find("\r\n", at + 2))
        ++lines;
    if (headBytes > limits.maxHeadBytes || lines > limits.maxHeaderLines) {
        refuse(connection, 431);
        return Parse::Answered;
    }
    if (headEnd == std::string::npos)
        return Parse::Incomplete;

    httplib::Request& request = job.request;
    // A view into the input, good until that is changed. The request gets copies, and refuse()
    // clears the input, which is why a return follows it directly.
    const std::string_view head(input.data(), headEnd);
    const auto firstLineEnd = std::min(head.find("\r\n"), head.size());
    const std::string_view requestLine = head.substr(0, firstLineEnd);
    const auto space1 = requestLine.find(' ');
    const auto space2 = requestLine.rfind(' ');
    // Split at the first and last space: in "GET /a HTTP/1.1" they are at 3 and 6, which gives
    // "/a" as target. With a single space both positions are the same.
    if (space1 == std::string_view::npos || space2 == space1) {
        refuse(connection, 400);
        return Parse::Answered;
    }
    request.method = requestLine.substr(0, space1);
    request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    request.version = requestLine.substr(space2 + 1);
    if (request.version != "HTTP/1.1" && request.version != "HTTP/1.0") {
        refuse(connection, 505);
        return Parse::Answered;
    }
    // Without headers firstLineEnd is the size of the head, so this lies past its end and the loop
    // is skipped.
    std::size_t at = firstLineEnd + 2;
    while (at < head.size()) {
        const auto end = std::min(head.find("\r\n", at), head.size());
        const std::string_view line = head.substr(at, end - at);
        at = end + 2;
        const auto colon = line.find(':');
        // No folded lines, no space before the colon, no control characters: each is a way to
        // make two readers of the same request disagree.
        if (colon == 0 || colon == std::string_view::npos
            || !std::all_of(line.begin(), line.begin() + std::ptrdiff_t(colon), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); })
            || std::any_of(line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f; })) {
            refuse(connection, 400);
            return Parse::Answered;
        }
        // Headers of the same name are kept side by side, which the check of repeated lengths
        // below depends on.
        request.headers.emplace(std::string(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    request.remote_addr = connection.remoteAddress;
    request.remote_port = connection.remotePort;
    request.local_addr = connection.localAddress;
    request.local_port = connection.localPort;

    // Cut at the question mark before decoding, so an encoded one (%3F) stays part of the path.
    // The false leaves plus signs alone. Routes are looked up by the decoded path.
    const std::string path = request.target.substr(0, request.target.find('?'));
    request.path = httplib::detail::decode_url(path, false);
    if (const auto question = request.target.find('?'); question != std::string::npos)
        httplib::detail::parse_query_text(request.target.substr(question + 1), request.params);

    // Bodies come with their length or not at all: a chunked body has no size to check up front.
    if (request.has_header("Transfer-Encoding")) {
        // From here on the path is known and the request goes along, so that the error handler can
        // shape its answer to it; the refusals above pass an empty request.
        refuse(connection, 411, request);
        return Parse::Answered;
    }
    std::size_t bodyBytes = 0;
    const std::size_t lengthCount = request.get_header_value_count("Content-Length");
    for (std::size_t i = 0; i < lengthCount; ++i) {
        const std::string value = request.get_header_value("Content-Length", i);
        // At most 18 digits fit 64 bits, so stoull cannot overflow. Repeated headers have to
        // agree: 5 and 5 pass as 5, while 5 and 6 are refused. Signs and lists such as "5, 5" fail
        // the digit test.
        if (value.empty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })
            || (i > 0 && std::stoull(value) != bodyBytes)) {
            refuse(connection, 400, request);
            return Parse::Answered;
        }
        bodyBytes = std::stoull(value);
    }
    // Decided by the announced length, so an oversized body is refused without waiting for it.
    if (bodyBytes > limits.maxBodyBytes) {
        refuse(connection, 413, request);
        return Parse::Answered;
    }
    if (input.size() < headEnd + 4 + bodyBytes)
        return Parse::Incomplete;
    request.body = input.substr(headEnd + 4, bodyBytes);
    // Removes this request and leaves a pipelined one in place: a head of 40 bytes and a body of 5
    // take 40 + 4 + 5 = 49 bytes.
    input.erase(0, headEnd + 4 + bodyBytes);
    const std::string connectionHeader = request.get_header_value("Connection");
    // HTTP/1.1 keeps the connection unless told to close it; HTTP/1.0 closes it unless asked to
    // keep it.
    job.keepAlive = request.version == "HTTP/1.1" ? !hasToken(connectionHeader, "close") : hasToken(connectionHeader, "keep-alive");
    job.connection = connection.id;
    return Parse::Ready;
}

void HttpServer::Loop::refuse(Connection& connection, int status, const httplib::Request& request)
{
    httplib::Response response;
    response.status = status;
    // What follows a request that could not be read cannot be read either.
    connection.input.clear();
    // The false at the end leads to the lingering close in onWritable(). It also puts "close" into
    // the answer's Connection header.
    startWriting(connection, m_server.answerAtOnce(request, response, clientOf(connection), false), false);
}

// The answer may be out, or the connection closed by a failed send, before this returns, so
// callers go by the state afterwards.
void HttpServer::Loop::startWriting(Connection& connection, std::string bytes, bool keepAlive)
{
    connection.output = std::move(bytes);
    connection.written = 0;
    connection.closeAfterWrite = !keepAlive;
    connection.state = State::Writing;
    connection.deadline = Clock::now() + m_server.m_limits.writeDeadline;
    // Most answers fit the socket's buffer at once: the loop is asked to wait only when not.
    onWritable(connection);
}

void HttpServer::Loop::onWritable(Connection& connection)
{
    while (connection.written < connection.output.size()) {
        // MSG_NOSIGNAL makes a send to a vanished client fail with EPIPE; the SIGPIPE raised
        // otherwise ends the process by default.
        const ssize_t n = ::send(connection.fd, connection.output.data() + connection.written,
                                 connection.output.size() - connection.written, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // Takes the place of the read events: a client that does not fetch its answer gets no
            // further input read.
            watch(connection, EPOLLOUT);
            return;
        }
        if (n <= 0) {
            closeConnection(connection);
            return;
        }
        connection.written += std::size_t(n);
    }
    connection.output.clear();
    connection.written = 0;
    connection.lastActive = Clock::now();
    if (connection.closeAfterWrite) {
        // Read and drop what the client still sends until it sees the answer and goes.
        ::shutdown(connection.fd, SHUT_WR);
        // The state stays Writing with an empty output, by which onReadable() knows to discard
        // what comes. If the client has not gone by this deadline, the sweep closes the
        // connection.
        connection.deadline = connection.lastActive + lingerTime;
        watch(connection, readable);
        return;
    }
    if (connection.parkAfterWrite.count() > 0) {
        // Spread by connection, so that connections parked together do not all come back at once.
        connection.state = State::Parked;
        // With a Retry-After of 3 seconds, connection 1234 is read again after 3.234 seconds, or
        // at the first sweep after that.
        connection.deadline = connection.lastActive + connection.parkAfterWrite
            + std::chrono::milliseconds(connection.id % 1000);
        connection.parkAfterWrite = std::chrono::seconds(0);
        watch(connection, 0);
        return;
    }
    resumeReading(connection);
}

void HttpServer::Loop::resumeReading(Connection& connection)
{
    const auto now = Clock::now();
    watch(connection, readable);
    if (connection.input.empty()) {
        connection.state = State::Idle;
        connection.deadline = now + m_server.m_limits.idleTimeout;
        return;
    }
    // Pipelined: the next request is already (partly) here.
    connection.state = State::Reading;
    connection.deadline = now + m_server.m_limits.requestDeadline;
    // After a worker's answer or the end of parking no serve() is running further up, so it is
    // called here. The waiting bytes have left the socket, and no event would report them again.
    if (!connection.serving)
        serve(connection);
}

void HttpServer::Loop::expireDeadlines()
{
    const auto now = Clock::now();
    // Collected first, because handling a connection can erase it from the map being walked. The
    // pointers stay good: closed connections live on in m_closed until run() clears it after this
    // call.
    std::vector<Connection*> expired;
    for (const auto& [id, connection] : m_connections)
        if (connection->deadline <= now)
            expired.push_back(connection.get());
    for (Connection* connection : expired) {
        if (connection->state == State::Closed)
            continue; // closed by one handled before it
        // A request that has begun gets a 408 before the close, and a parked connection has served
        // its time. Idle ones, and those stuck in writing or lingering, are closed without a word.
        if (connection->state == State::Reading)
            refuse(*connection, 408);
        else if (connection->state == State::Parked)
            resumeReading(*connection);
        else
            closeConnection(*connection);
    }
}

// Called on a worker's thread, so it touches just the locked list and the wake descriptor;
// collectHandedOver() does the rest on the loop's thread.
void HttpServer::Loop::deliver(Done done)
{
    {
        std::lock_guard lock(m_mutex);
        m_done.push_back(std::move(done));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(m_wakeFd, &one, sizeof one);
}

void HttpServer::Loop::collectHandedOver()
{
    std::vector<Done> done;
    std::vector<std::unique_ptr<Connection>> adopted;
    {
        // The lists are emptied under the lock and worked through without it, so workers do not
        // wait for socket writes. One wake may stand for several items, as the eventfd adds its
        // writes up.
        std::lock_guard lock(m_mutex);
        done.swap(m_done);
        adopted.swap(m_adopted);
    }
    for (auto& connection : adopted)
        add(std::move(connection));
    for (Done& answer : done) {
        // Released before the answer is sent, so a client that asks again on receiving it is not
        // refused because of the job just done. It happens for a closed connection too, or the
        // client's place would stay taken.
        if (answer.passwordWorkOf)
            m_server.m_passwordWork->release(*answer.passwordWorkOf);
        const auto found = m_connections.find(answer.connection);
        if (found != m_connections.end())
            startWriting(*found->second, std::move(answer.bytes), answer.keepAlive);
    }
}

HttpServer::HttpServer(Limits limits)
    : m_limits(limits)
    , m_stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

HttpServer::~HttpServer()
{
    m_loops.clear();
    for (int fd : {m_listenFd, m_stopFd})
        if (fd >= 0)
            ::close(fd);
}

int HttpServer::bind(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        // getaddrinfo has error codes of its own, while the failures below leave their reason in
        // errno; this gives callers one place to look.
        errno = EADDRNOTAVAIL;
        return -1;
    }
    // Only the first address found is used, so a name with several addresses is bound to one of
    // them.
    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
    const int yes = 1;
    // Not SO_REUSEPORT: a second server on a taken port must fail, not share it.
    const bool bound = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0
        && ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0;
    ::freeaddrinfo(found);
    if (!bound) {
        // Kept aside because close() may overwrite it.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        errno = error;
        return -1;
    }
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_listenFd = fd;
    // Asked back from the socket and not taken from the argument: for port 0 the kernel has picked
    // one.
    return address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

bool HttpServer::run()
{
    if (m_listenFd < 0 || m_stopFd < 0)
        return false;
    // Both queues exist before a loop runs, as dispatch() uses them without a check.
    m_workers = std::make_unique<WorkQueue>(m_limits.workers);
    m_passwordWork = std::make_unique<FairQueue>(
        FairQueue::Limits{m_limits.passwordWorkers, m_limits.passwordWorkPerClient, m_limits.passwordWorkQueued});
    bool opened = true;
    for (unsigned i = 0; i < std::max(1u, m_limits.readers); ++i) {
        // The first loop is the accepting one and runs on the calling thread. The list is complete
        // before a thread starts, because leastBusyLoop() walks it without a lock.
        m_loops.push_back(std::make_unique<Loop>(*this, i == 0));
        opened = opened && m_loops.back()->open();
    }
    std::atomic<bool> failed = !opened;
    if (opened) {
        std::vector<std::thread> others;
        for (std::size_t i = 1; i < m_loops.size(); ++i)
            others.emplace_back([this, &failed, loop = m_loops[i].get()] {
                if (!loop->run()) {
                    // One failed loop ends the whole server, since its connections would otherwise
                    // hang unserved. The flag is atomic because several threads may set it.
                    failed = true;
                    stop();
                }
            });
        if (!m_loops.front()->run())
            failed = true;
        stop(); // the others too, whatever ended this one
        for (std::thread& thread : others)
            thread.join();
    }
    // Handlers already queued still run (what they change is kept); their answers are dropped.
    m_passwordWork.reset();
    // The loops have to outlive both queues, as a job still running hands its answer to one of
    // them. They are therefore left to the destructor.
    m_workers.reset();
    return !failed;
}

void HttpServer::stop()
{
    // Set before the write, so that a loop woken by it finds the flag. It is not cleared in run():
    // after an early stop() the loops end at their first check.
    m_stopping = true;
    // Never read: it stays readable and wakes every loop, now and whenever it waits again.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(m_stopFd, &one, sizeof one);
}

HttpServer::Loop& HttpServer::leastBusyLoop()
{
    // On a tie the earlier loop wins: with counts 3, 1 and 1 the second is taken. The counts may
    // be slightly old, which affects the balance and nothing else.
    Loop* least = m_loops.front().get();
    for (const auto& loop : m_loops)
        if (loop->connectionCount() < least->connectionCount())
            least = loop.get();
    return *least;
}

// Reading threads and both kinds of workers call this at the same time, so handlers and hooks have
// to bear running in parallel.
std::string HttpServer::answer(httplib::Request& request, const std::string& client, bool keepAlive) const
{
    httplib::Response response;
    try {
        // A hook that returns true has given the answer itself, and the route is not looked up.
        if (!m_preRouting || !m_preRouting(request, response)) {
            const auto route = m_routes.find({request.method, request.path});
            if (route != m_routes.end())
                route->second.handler(request, response);
            else
                response.status = 404;
        }
    } catch (...) {
        // Drops whatever the handler had filled in before it threw, so that no half-made answer
        // goes out.
        response = httplib::Response();
        if (m_exceptionHandler)
            m_exceptionHandler(request, response, std::current_exception());
        if (response.status < 0)
            response.status = 500;
    }
    // A negative status means that none was set: 200 after a normal return, 500 after an
    // exception.
    if (response.status < 0)
        response.status = 200;
    // An error that already has a body keeps it; the handler fills in just the empty ones.
    if (response.status >= 400 && response.body.empty() && m_errorHandler)
        m_errorHandler(request, response);
    if (m_logger)
        m_logger(request, response, client);
    return serialize(response, keepAlive);
}

std::string HttpServer::answerAtOnce(const httplib::Request& request, httplib::Response& response, const std::string& client,
                                     bool keepAlive) const
{
    // The status is decided before the call and no handler runs, so the error handler is asked for
    // the body without further tests.
    if (m_errorHandler)
        m_errorHandler(request, response);
    if (m_logger)
        m_logger(request, response, client);
    return serialize(response, keepAlive);
}

std::string HttpServer::serialize(const httplib::Response& response, bool keepAlive) const
{
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    const auto addHeader = [&out](const std::string& name, const std::string& value) {
        out.append(name).append(": ").append(value).append("\r\n");
    };
    // A default gives way to a header of the same name in the answer, so the name is not sent
    // twice.
    for (const auto& [name, value] : m_defaultHeaders)
        if (!response.has_header(name.c_str()))
            addHeader(name, value);
    for (const auto& [name, value] : response.headers)
        addHeader(name, value);
    // A client that keeps the connection finds the end of the body by this length. HTTP does not
    // allow the header on a 204.
    if (response.status != 204)
        addHeader("Content-Length", std::to_string(response.body.size()));
    addHeader("Connection", keepAlive ? "keep-alive" : "close");
    out.append("\r\n").append(response.body);
    return out;
}
