// The account server's answer times: keep-alive GETs of the keyword list and password sign-ins,
// over 1 and over 32 connections at once, with the median and the 99th percentile; then a flood:
// one client keeps sign-ins for unknown addresses queued on many connections (each answered one is
// sent again at once) while an unrelated client GETs the keyword list on a new connection every
// 10 ms, with that GET's median, 99th percentile and worst time, and what the flood was answered.
//
//   server_bench [--server PATH] [--hash-cost low|interactive|moderate] [--requests N]
//                [--flood CONNECTIONS] [--flood-seconds S]
//
// Starts its own server (the one built beside it unless --server names another) on a free
// loopback port with a data folder of its own, and stops it at the end. Sign-ins use the
// cheapest hashing by default, so that the figure is the server's own cost rather than Argon2's;
// the flood has a server of its own with the interactive cost, the default of a real one.
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <atomic>
#include <map>
#include <string>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Server {
    pid_t pid = -1;
    int port = 0;
};

Server startServer(const std::string& executable, const std::string& hashCost, const std::string& dataFolder)
{
    int output[2];
    if (::pipe(output) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(output[1], STDERR_FILENO);
        ::close(output[0]);
        ::execl(executable.c_str(), executable.c_str(), "--listen", "127.0.0.1:0", "--data", dataFolder.c_str(),
                "--hash-cost", hashCost.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(output[1]);
    std::string log;
    const std::string listening = "listening on http://127.0.0.1:";
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(output[0], buffer, sizeof buffer);
        if (n <= 0)
            return {};
        log.append(buffer, std::size_t(n));
        const auto at = log.find(listening);
        const auto end = at == std::string::npos ? at : log.find_first_not_of("0123456789", at + listening.size());
        if (end != std::string::npos) {
            // The server keeps logging; a thread drains the pipe so that it never blocks.
            std::thread([fd = output[0]] {
                char sink[4096];
                while (::read(fd, sink, sizeof sink) > 0) {
                }
                ::close(fd);
            }).detach();
            return {pid, std::stoi(log.substr(at + listening.size()))};
        }
    }
}

class Connection {
public:
    explicit Connection(int port) : m_port(port) {}
    ~Connection() { disconnect(); }

    // One request and its whole answer; the status, 0 on failure.
    int exchange(const std::string& request)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_fd < 0 && !connect())
                return 0;
            if (::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
                const int status = readAnswer();
                if (status)
                    return status;
            }
            // The server closed the kept-alive connection in between: once more on a new one.
            disconnect();
        }
        return 0;
    }

private:
    bool connect()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(m_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            disconnect();
            return false;
        }
        return true;
    }
    void disconnect()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_buffer.clear();
    }
    int readAnswer()
    {
        char chunk[16384];
        std::size_t headEnd = std::string::npos;
        std::size_t total = 0;
        for (;;) {
            if (headEnd == std::string::npos) {
                headEnd = m_buffer.find("\r\n\r\n");
                if (headEnd != std::string::npos) {
                    std::size_t length = 0;
                    const auto at = m_buffer.find("Content-Length: ");
                    if (at != std::string::npos && at < headEnd)
                        length = std::stoul(m_buffer.substr(at + 16));
                    total = headEnd + 4 + length;
                }
            }
            if (headEnd != std::string::npos && m_buffer.size() >= total)
                break;
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return 0;
            m_buffer.append(chunk, std::size_t(n));
        }
        const int status = std::atoi(m_buffer.c_str() + 9);
        const bool closing = m_buffer.substr(0, headEnd).find("Connection: close") != std::string::npos;
        m_buffer.erase(0, total);
        if (closing)
            disconnect();
        return status;
    }

    int m_port;
    int m_fd = -1;
    std::string m_buffer;
};

struct Figures {
    double p50 = 0;
    double p99 = 0;
    double perSecond = 0;
    int failures = 0;
};

// requests: one per connection, or one for all.
Figures measure(int port, const std::vector<std::string>& requests, int expectedStatus, int connections, int requestsEach)
{
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
    std::vector<int> failures(static_cast<std::size_t>(connections));
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c)
        threads.emplace_back([&, c] {
            Connection connection(port);
            for (int i = 0; i < requestsEach; ++i) {
                const auto before = Clock::now();
                const int status = connection.exchange(requests[std::size_t(c) % requests.size()]);
                latencies[std::size_t(c)].push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
                if (status != expectedStatus && failures[std::size_t(c)]++ == 0)
                    std::fprintf(stderr, "server_bench: status %d instead of %d\n", status, expectedStatus);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    Figures figures;
    for (int c = 0; c < connections; ++c) {
        all.insert(all.end(), latencies[std::size_t(c)].begin(), latencies[std::size_t(c)].end());
        figures.failures += failures[std::size_t(c)];
    }
    std::sort(all.begin(), all.end());
    figures.p50 = all[all.size() / 2];
    figures.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    figures.perSecond = double(all.size()) / seconds;
    return figures;
}

std::string post(int port, const std::string& path, const std::string& body)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct FloodFigures {
    std::vector<double> probe; // µs, sorted
    int probeFailures = 0;
    std::map<int, int> answers; // the flood's, by status
};

// One client keeps a sign-in for an address of its own outstanding on every connection for the
// given time; an unrelated client asks for the keyword list on a new connection every 10 ms.
FloodFigures flood(int port, int connections, double seconds)
{
    FloodFigures figures;
    std::atomic<bool> flooding = true;
    std::thread probe([&] {
        const std::string get =
            "GET /threat-keywords.txt HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
        while (flooding) {
            const auto before = Clock::now();
            Connection connection(port);
            if (connection.exchange(get) != 200)
                ++figures.probeFailures;
            figures.probe.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    std::vector<int> fds(static_cast<std::size_t>(connections), -1);
    std::vector<std::string> received(static_cast<std::size_t>(connections));
    int nextAddress = 0;
    const auto signIn = [&](std::size_t index) {
        const std::string request = post(port, "/auth/v1/sessions",
                                         R"({"email":"flood)" + std::to_string(nextAddress++)
                                             + R"(@example.com","password":"not the password"})");
        if (fds[index] < 0) {
            fds[index] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(std::uint16_t(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            epoll_event event{EPOLLIN, {.u64 = index}};
            if (::connect(fds[index], reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
                || ::epoll_ctl(epoll, EPOLL_CTL_ADD, fds[index], &event) != 0) {
                ::close(fds[index]);
                fds[index] = -1;
                return false;
            }
        }
        return ::send(fds[index], request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
    };
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    int outstanding = 0;
    for (std::size_t i = 0; i < fds.size(); ++i)
        outstanding += signIn(i);
    std::vector<epoll_event> events(256);
    while (outstanding > 0) {
        const int count = ::epoll_wait(epoll, events.data(), int(events.size()), 1000);
        for (int e = 0; e < count; ++e) {
            const std::size_t index = events[std::size_t(e)].data.u64;
            char chunk[4096];
            const ssize_t n = ::recv(fds[index], chunk, sizeof chunk, 0);
            if (n <= 0) {
                ++figures.answers[0];
                --outstanding;
                ::close(fds[index]);
                fds[index] = -1;
                received[index].clear();
                if (Clock::now() < end)
                    outstanding += signIn(index);
                continue;
            }
            std::string& answer = received[index];
            answer.append(chunk, std::size_t(n));
            const auto headEnd = answer.find("\r\n\r\n");
            const auto length = answer.find("Content-Length: ");
            if (headEnd == std::string::npos || length == std::string::npos
                || answer.size() < headEnd + 4 + std::stoul(answer.substr(length + 16)))
                continue;
            ++figures.answers[std::atoi(answer.c_str() + 9)];
            --outstanding;
            const bool closing = answer.substr(0, headEnd).find("Connection: close") != std::string::npos;
            answer.clear();
            // Once the time is up a connection goes with its last answer, before the server
            // would close it for being idle.
            const bool more = Clock::now() < end;
            if (!more || closing) {
                ::close(fds[index]);
                fds[index] = -1;
            }
            if (more)
                outstanding += signIn(index);
        }
    }
    flooding = false;
    probe.join();
    for (const int fd : fds)
        if (fd >= 0)
            ::close(fd);
    ::close(epoll);
    std::sort(figures.probe.begin(), figures.probe.end());
    return figures;
}

std::string defaultServer(const char* self)
{
    std::string path = self;
    const auto slash = path.rfind('/');
    path = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    return path + "/../server/vendrake-server";
}

} // namespace

int main(int argc, char* argv[])
{
    std::string executable = defaultServer(argv[0]);
    std::string hashCost = "low";
    int requests = 2000;
    int floodConnections = 1000;
    double floodSeconds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--server")
            executable = argv[i + 1];
        else if (option == "--hash-cost")
            hashCost = argv[i + 1];
        else if (option == "--requests")
            requests = std::max(64, std::atoi(argv[i + 1]));
        else if (option == "--flood")
            floodConnections = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--flood-seconds")
            floodSeconds = std::max(0.1, std::atof(argv[i + 1]));
    }
    // A connection is a descriptor.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    char folder[] = "/tmp/server_bench.XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    const Server server = startServer(executable, hashCost, std::string(folder) + "/data");
    if (server.pid <= 0) {
        std::fprintf(stderr, "server_bench: %s did not start\n", executable.c_str());
        return 1;
    }
    const int port = server.port;
    // An account per connection: sign-ins in flight for one address count at its throttle.
    std::vector<std::string> signIns;
    Connection setup(port);
    for (int c = 0; c < 32; ++c) {
        const std::string credentials =
            R"({"email":"bench)" + std::to_string(c) + R"(@example.com","password":"correct horse battery"})";
        if (setup.exchange(post(port, "/auth/v1/accounts", credentials)) != 201) {
            std::fprintf(stderr, "server_bench: cannot create the accounts\n");
            ::kill(server.pid, SIGTERM);
            return 1;
        }
        signIns.push_back(post(port, "/auth/v1/sessions", credentials));
    }
    const std::vector<std::string> get{"GET /threat-keywords.txt HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n"};

    std::printf("server: %s, hash cost %s\n", executable.c_str(), hashCost.c_str());
    std::printf("%-26s %11s %10s %10s %12s %8s\n", "case", "connections", "p50 µs", "p99 µs", "requests/s", "failed");
    const int signInCount = hashCost == "low" ? requests / 4 : std::max(64, requests / 40);
    for (int connections : {1, 32}) {
        // A short warm-up, then the measured run.
        measure(port, get, 200, connections, 20);
        const Figures keepAlive = measure(port, get, 200, connections, std::max(20, requests / connections));
        std::printf("%-26s %11d %10.0f %10.0f %12.0f %8d\n", "keep-alive GET", connections, keepAlive.p50, keepAlive.p99,
                    keepAlive.perSecond, keepAlive.failures);
        const Figures sessions = measure(port, signIns, 200, connections, std::max(4, signInCount / connections));
        std::printf("%-26s %11d %10.0f %10.0f %12.0f %8d\n", "sign-in", connections, sessions.p50, sessions.p99,
                    sessions.perSecond, sessions.failures);
    }
    ::kill(server.pid, SIGTERM);
    int status = 0;
    ::waitpid(server.pid, &status, 0);

    const Server flooded = startServer(executable, "interactive", std::string(folder) + "/flooded");
    if (flooded.pid <= 0) {
        std::fprintf(stderr, "server_bench: %s did not start\n", executable.c_str());
        return 1;
    }
    const FloodFigures figures = flood(flooded.port, floodConnections, floodSeconds);
    ::kill(flooded.pid, SIGTERM);
    ::waitpid(flooded.pid, &status, 0);
    std::filesystem::remove_all(folder);

    std::printf("\nflood: one client keeps %d sign-ins for unknown addresses queued for %.1f s (hash cost interactive)\n",
                floodConnections, floodSeconds);
    std::printf("  its answers:");
    for (const auto& [answer, count] : figures.answers)
        std::printf("  %d × %s", count, answer ? std::to_string(answer).c_str() : "closed");
    const std::vector<double>& probe = figures.probe;
    if (probe.empty())
        return 1;
    std::printf("\n  an unrelated GET on a new connection, %zu times: p50 %.0f µs, p99 %.0f µs, worst %.0f µs, %d failed\n",
                probe.size(), probe[probe.size() / 2], probe[std::min(probe.size() - 1, probe.size() * 99 / 100)],
                probe.back(), figures.probeFailures);
    return 0;
}
