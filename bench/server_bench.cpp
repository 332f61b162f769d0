// The account server's answer times: keep-alive GETs of the keyword list and password sign-ins,
// over 1 and over 32 connections at once, with the median and the 99th percentile; the same GETs
// against Debian's nginx serving a static file of the same size, when nginx is installed, and the
// ratios between the two; then a flood: one client keeps sign-ins for unknown addresses queued on
// many connections (each answered one is sent again at once) while an unrelated client GETs the
// keyword list on a new connection every 10 ms, with that GET's median, 99th percentile and worst
// time, and what the flood was answered; the flood is run several times (8 by default), each on a
// fresh server, and the smallest, median and largest of the runs' 99th percentiles are printed.
//
//   server_bench [--server PATH] [--hash-cost low|interactive|moderate] [--requests N]
//                [--flood CONNECTIONS] [--flood-seconds S] [--flood-runs N] [--nginx PATH|none]
//                [--server-cpus LIST] [--client-cpus LIST]
//
// Starts its own server (the one built beside it unless --server names another) on a free
// loopback port with a data folder of its own, and stops it at the end. Sign-ins use the
// cheapest hashing by default, so that the figure is the server's own cost rather than Argon2's;
// the flood has a server of its own with the interactive cost, the default of a real one.
//
// nginx (found on PATH or in /usr/sbin unless --nginx names it) runs as a child of the bench, in
// the foreground, with a configuration of the bench's own in a temporary folder, on a free
// loopback port, with as many worker processes as the server may use processors, an access log
// buffered as the server's own log is, and keep-alive connections that it never ends by count.
// The GETs of both go through the same client code, in turns, warmed up alike. --server-cpus
// pins both servers to those processors (e.g. "2-3"), --client-cpus the bench's own threads
// (e.g. "4-7"); ratios are only worth reading with the two apart, on a machine otherwise quiet.
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <sys/stat.h>
#include <atomic>
#include <fstream>
#include <map>
#include <sched.h>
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

// "2-3,6": the processors named, or nothing when the list is not one.
std::optional<cpu_set_t> parseCpus(const std::string& list)
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const std::string item = list.substr(at, comma - at);
        const std::size_t dash = item.find('-');
        char* end = nullptr;
        const long first = std::strtol(item.c_str(), &end, 10);
        const long last = dash == std::string::npos ? first : std::strtol(item.c_str() + dash + 1, &end, 10);
        if (item.empty() || *end != '\0' || first < 0 || last < first || last >= CPU_SETSIZE)
            return std::nullopt;
        for (long cpu = first; cpu <= last; ++cpu)
            CPU_SET(int(cpu), &cpus);
        at = comma + 1;
    }
    if (CPU_COUNT(&cpus) == 0)
        return std::nullopt;
    return cpus;
}

// In a child before it runs the server: on the processors asked for, if any.
void pin(const std::optional<cpu_set_t>& cpus)
{
    if (cpus)
        ::sched_setaffinity(0, sizeof *cpus, &*cpus);
}

std::string fileText(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char chunk[4096];
    ssize_t n = 0;
    while (fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, std::size_t(n));
    if (fd >= 0)
        ::close(fd);
    return text;
}

// The server's log goes to a file beside its data folder, as ./run keeps it (and as nginx keeps
// its own): a pipe would make the server wait for the bench's reading of it.
Server startServer(const std::string& executable, const std::string& hashCost, const std::string& dataFolder,
                   const std::optional<cpu_set_t>& cpus)
{
    const std::string logPath = dataFolder + ".log";
    const int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (logFd < 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        pin(cpus);
        ::dup2(logFd, STDERR_FILENO);
        ::execl(executable.c_str(), executable.c_str(), "--listen", "127.0.0.1:0", "--data", dataFolder.c_str(),
                "--hash-cost", hashCost.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(logFd);
    const std::string listening = "listening on http://127.0.0.1:";
    for (int attempt = 0; attempt < 3000; ++attempt) {
        const std::string log = fileText(logPath);
        const auto at = log.find(listening);
        const auto end = at == std::string::npos ? at : log.find_first_not_of("0123456789", at + listening.size());
        if (end != std::string::npos)
            return {pid, std::stoi(log.substr(at + listening.size()))};
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return {};
}

class Connection {
public:
    explicit Connection(int port) : m_port(port) {}
    ~Connection() { disconnect(); }

    // One request and its whole answer; the status, 0 on failure. The answer's body when asked.
    int exchange(const std::string& request, std::string* body = nullptr)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_fd < 0 && !connect())
                return 0;
            if (::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
                const int status = readAnswer(body);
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
    int readAnswer(std::string* body)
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
        if (body)
            *body = m_buffer.substr(headEnd + 4, total - headEnd - 4);
        m_buffer.erase(0, total);
        if (closing)
            disconnect();
        return status;
    }

    int m_port;
    int m_fd = -1;
    std::string m_buffer;
};

struct Samples {
    std::vector<double> latencies; // µs
    double seconds = 0;
    int failures = 0;
};

struct Figures {
    double p50 = 0;
    double p99 = 0;
    double perSecond = 0;
    int failures = 0;
};

// requests: one per connection, or one for all.
Samples run(int port, const std::vector<std::string>& requests, int expectedStatus, int connections, int requestsEach)
{
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
    std::vector<int> failures(static_cast<std::size_t>(connections));
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c)
        threads.emplace_back([&, c] {
            Connection connection(port);
            latencies[std::size_t(c)].reserve(std::size_t(requestsEach));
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
    Samples samples;
    samples.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (int c = 0; c < connections; ++c) {
        samples.latencies.insert(samples.latencies.end(), latencies[std::size_t(c)].begin(), latencies[std::size_t(c)].end());
        samples.failures += failures[std::size_t(c)];
    }
    return samples;
}

// Several runs' samples as one: the percentiles of all of them, the requests of all over the time of all.
Figures figuresOf(const std::vector<Samples>& runs)
{
    std::vector<double> all;
    double seconds = 0;
    Figures figures;
    for (const Samples& samples : runs) {
        all.insert(all.end(), samples.latencies.begin(), samples.latencies.end());
        seconds += samples.seconds;
        figures.failures += samples.failures;
    }
    std::sort(all.begin(), all.end());
    figures.p50 = all[all.size() / 2];
    figures.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    figures.perSecond = double(all.size()) / seconds;
    return figures;
}

Figures measure(int port, const std::vector<std::string>& requests, int expectedStatus, int connections, int requestsEach)
{
    return figuresOf({run(port, requests, expectedStatus, connections, requestsEach)});
}

std::string getRequest(int port, const std::string& path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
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

// What a command prints on standard output and standard error together.
std::string outputOf(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char chunk[4096];
        while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
            output.append(chunk, n);
        ::pclose(pipe);
    }
    return output;
}

std::string findNginx()
{
    for (const char* folder : {"/usr/sbin", "/usr/local/sbin", "/usr/bin"})
        if (const std::string path = std::string(folder) + "/nginx"; ::access(path.c_str(), X_OK) == 0)
            return path;
    return {};
}

// A loopback port free a moment ago.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

struct Nginx {
    pid_t pid = -1;
    int port = 0;
    std::string version;
};

void stopNginx(const Nginx& nginx)
{
    // Quickly, without waiting for kept-alive connections; its workers go with it, and those of
    // one that did not stop are ended with their group.
    ::kill(nginx.pid, SIGTERM);
    for (int attempt = 0; attempt < 100 && ::waitpid(nginx.pid, nullptr, WNOHANG) != nginx.pid; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(-nginx.pid, SIGKILL);
    ::waitpid(nginx.pid, nullptr, 0);
}

// nginx in the foreground serving content as path from folder, or nothing when it does not
// answer within five seconds (its error log is in the folder).
Nginx startNginx(const std::string& executable, const std::string& folder, const std::string& path,
                 const std::string& content, unsigned workers, const std::optional<cpu_set_t>& cpus)
{
    Nginx nginx;
    nginx.port = freePort();
    const std::string built = outputOf(executable + " -V");
    const auto versionAt = built.find("nginx/");
    nginx.version = versionAt == std::string::npos ? std::string("nginx")
                                                   : built.substr(versionAt, built.find_first_of(" \n", versionAt) - versionAt);
    // Workers of another user (nobody, when started as root) read the file and use the folders,
    // and must pass through the bench's own folder to reach them.
    ::chmod(std::filesystem::path(folder).parent_path().c_str(), 0711);
    ::mkdir(folder.c_str(), 0755);
    ::chmod(folder.c_str(), 0755);
    ::mkdir((folder + "/www").c_str(), 0755);
    std::ofstream(folder + "/www" + path, std::ios::binary) << content;
    ::chmod((folder + "/www" + path).c_str(), 0644);
    std::string temporaryPaths = "    client_body_temp_path " + folder + "/body;\n";
    // Each module's folder is made at start-up; one left out of this build has no directive.
    for (const char* module : {"proxy", "fastcgi", "uwsgi", "scgi"})
        if (built.find(std::string("--without-http_") + module + "_module") == std::string::npos)
            temporaryPaths += std::string("    ") + module + "_temp_path " + folder + "/" + module + ";\n";
    std::ofstream(folder + "/nginx.conf")
        << "daemon off;\n"
           "master_process on;\n"
           "worker_processes " << workers << ";\n"
           "pid " << folder << "/nginx.pid;\n"
           "error_log " << folder << "/error.log warn;\n"
           "events { worker_connections 1024; }\n"
           "http {\n"
           "    types { text/plain txt; }\n"
           "    default_type application/octet-stream;\n"
           "    charset utf-8;\n"
           // A line per request, as the server writes, collected and written once a second.
           "    access_log " << folder << "/access.log combined buffer=64k flush=1s;\n"
           "    sendfile on;\n"
           "    tcp_nopush on;\n"
           "    keepalive_timeout 65;\n"
           "    keepalive_requests 1000000;\n"
        << temporaryPaths
        << "    server {\n"
           "        listen 127.0.0.1:" << nginx.port << ";\n"
           "        root " << folder << "/www;\n"
           "    }\n"
           "}\n";
    nginx.pid = ::fork();
    if (nginx.pid == 0) {
        // A group of its own, so that its workers can be ended with it whatever happens to it.
        ::setpgid(0, 0);
        pin(cpus);
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execl(executable.c_str(), executable.c_str(), "-p", folder.c_str(), "-c", (folder + "/nginx.conf").c_str(), "-e",
                (folder + "/error.log").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string get = getRequest(nginx.port, path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        Connection connection(nginx.port);
        if (connection.exchange(get) == 200)
            return nginx;
        if (::waitpid(nginx.pid, nullptr, WNOHANG) == nginx.pid) {
            ::kill(-nginx.pid, SIGKILL);
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stopNginx(nginx);
    return {};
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
    int floodRuns = 8;
    std::string nginxExecutable = findNginx();
    std::optional<cpu_set_t> serverCpus;
    std::optional<cpu_set_t> clientCpus;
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
        else if (option == "--flood-runs")
            floodRuns = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--flood-seconds")
            floodSeconds = std::max(0.1, std::atof(argv[i + 1]));
        else if (option == "--nginx")
            nginxExecutable = std::string(argv[i + 1]) == "none" ? std::string() : std::string(argv[i + 1]);
        else if (option == "--server-cpus" || option == "--client-cpus") {
            const auto cpus = parseCpus(argv[i + 1]);
            if (!cpus) {
                std::fprintf(stderr, "server_bench: %s needs a list of processors such as 2-3, not \"%s\"\n", option.c_str(), argv[i + 1]);
                return 1;
            }
            (option == "--server-cpus" ? serverCpus : clientCpus) = cpus;
        }
    }
    if (clientCpus)
        ::sched_setaffinity(0, sizeof *clientCpus, &*clientCpus);
    // nginx gets a worker per processor the server may use, as the server gets a reading thread.
    cpu_set_t ownCpus;
    CPU_ZERO(&ownCpus);
    ::sched_getaffinity(0, sizeof ownCpus, &ownCpus);
    const unsigned nginxWorkers = unsigned(std::clamp(CPU_COUNT(serverCpus ? &*serverCpus : &ownCpus), 1, 8));
    // A connection is a descriptor.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    char folder[] = "/tmp/server_bench.XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    const Server server = startServer(executable, hashCost, std::string(folder) + "/data", serverCpus);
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
    const std::string keywordsPath = "/threat-keywords.txt";
    const std::vector<std::string> get{getRequest(port, keywordsPath)};
    std::string keywords;
    if (setup.exchange(get.front(), &keywords) != 200) {
        std::fprintf(stderr, "server_bench: cannot get the keyword list\n");
        ::kill(server.pid, SIGTERM);
        return 1;
    }
    Nginx nginx;
    if (!nginxExecutable.empty()) {
        nginx = startNginx(nginxExecutable, std::string(folder) + "/nginx", keywordsPath, keywords, nginxWorkers, serverCpus);
        if (nginx.pid <= 0)
            std::fprintf(stderr, "server_bench: %s did not start; its error log:\n%s\n", nginxExecutable.c_str(),
                         fileText(std::string(folder) + "/nginx/error.log").c_str());
    }
    const std::vector<std::string> nginxGet{getRequest(nginx.port, keywordsPath)};

    std::printf("server: %s, hash cost %s\n", executable.c_str(), hashCost.c_str());
    std::printf("%-26s %11s %10s %10s %12s %8s\n", "case", "connections", "p50 µs", "p99 µs", "requests/s", "failed");
    const auto print = [](const char* name, int connections, const Figures& figures) {
        std::printf("%-26s %11d %10.0f %10.0f %12.0f %8d\n", name, connections, figures.p50, figures.p99, figures.perSecond,
                    figures.failures);
    };
    const int signInCount = hashCost == "low" ? requests / 4 : std::max(64, requests / 40);
    // The GETs of both servers in turns, so that the machine's other work falls on both alike.
    const int getRequests = 20 * requests;
    constexpr int turns = 4;
    std::map<int, std::pair<Figures, Figures>> versus; // by connections: the server's, nginx's
    for (int connections : {1, 32}) {
        const int each = std::max(20, getRequests / connections / turns);
        std::vector<Samples> ours;
        std::vector<Samples> theirs;
        run(port, get, 200, connections, 20);
        if (nginx.pid > 0)
            run(nginx.port, nginxGet, 200, connections, 20);
        for (int turn = 0; turn < turns; ++turn) {
            ours.push_back(run(port, get, 200, connections, each));
            if (nginx.pid > 0)
                theirs.push_back(run(nginx.port, nginxGet, 200, connections, each));
        }
        const Figures keepAlive = figuresOf(ours);
        print("keep-alive GET", connections, keepAlive);
        if (nginx.pid > 0) {
            versus[connections] = {keepAlive, figuresOf(theirs)};
            print("keep-alive GET, nginx", connections, versus[connections].second);
        }
        print("sign-in", connections, measure(port, signIns, 200, connections, std::max(4, signInCount / connections)));
    }
    if (nginx.pid > 0) {
        stopNginx(nginx);
        const auto& [one, oneNginx] = versus[1];
        const auto& [many, manyNginx] = versus[32];
        std::printf("\nversus %s (%u worker processes, a static file of the same %zu bytes):\n", nginx.version.c_str(),
                    nginxWorkers, keywords.size());
        std::printf("  get_p50_vs_nginx: %.2f\n", one.p50 / oneNginx.p50);
        std::printf("  get_p99_vs_nginx: %.2f\n", one.p99 / oneNginx.p99);
        std::printf("  get_32_connections_requests_per_second_vs_nginx: %.2f\n", many.perSecond / manyNginx.perSecond);
    } else {
        std::printf("\nno nginx to compare with (%s)\n", nginxExecutable.empty() ? "not installed" : "it did not start");
    }
    ::kill(server.pid, SIGTERM);
    int status = 0;
    ::waitpid(server.pid, &status, 0);

    // The flood's tail varies from run to run with what else the machine does: several runs, each
    // on a server of its own, and the spread of their 99th percentiles.
    std::printf("\nflood: one client keeps %d sign-ins for unknown addresses queued for %.1f s (hash cost interactive), %d runs\n",
                floodConnections, floodSeconds, floodRuns);
    std::vector<double> p99s;
    for (int run = 0; run < floodRuns; ++run) {
        const std::string data = std::string(folder) + "/flooded" + std::to_string(run);
        const Server flooded = startServer(executable, "interactive", data, serverCpus);
        if (flooded.pid <= 0) {
            std::fprintf(stderr, "server_bench: %s did not start\n", executable.c_str());
            return 1;
        }
        const FloodFigures figures = flood(flooded.port, floodConnections, floodSeconds);
        ::kill(flooded.pid, SIGTERM);
        ::waitpid(flooded.pid, &status, 0);
        const std::vector<double>& probe = figures.probe;
        if (probe.empty())
            return 1;
        const double p99 = probe[std::min(probe.size() - 1, probe.size() * 99 / 100)];
        p99s.push_back(p99);
        std::printf("  run %d: its answers:", run + 1);
        for (const auto& [answer, count] : figures.answers)
            std::printf("  %d × %s", count, answer ? std::to_string(answer).c_str() : "closed");
        std::printf("\n         an unrelated GET on a new connection, %zu times: p50 %.0f µs, p99 %.0f µs, worst %.0f µs, %d failed\n",
                    probe.size(), probe[probe.size() / 2], p99, probe.back(), figures.probeFailures);
    }
    std::filesystem::remove_all(folder);
    std::sort(p99s.begin(), p99s.end());
    std::printf("  flood_get_p99_us over %zu runs: min %.0f, median %.0f, max %.0f\n", p99s.size(), p99s.front(),
                p99s.size() % 2 ? p99s[p99s.size() / 2] : (p99s[p99s.size() / 2 - 1] + p99s[p99s.size() / 2]) / 2, p99s.back());
    return 0;
}
