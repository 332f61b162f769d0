// vendrake-server: the maker's backend and the sign-in service, on this machine by default.
#include "AccountServer.h"
#include "Crypto.h"
#include "DataFolder.h"
#include "HttpHelpers.h"
#include "ServerLog.h"

#include "platform/AppConfig.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct Options {
    std::string host;
    int port = 0;
    std::string dataFolder;
    crypto::PasswordHashCost hashCost = crypto::PasswordHashCost::interactive();
    // The token page's site key, the same setting the app reads.
    std::string siteKey;
};

constexpr const char* usage =
    "Usage: vendrake-server [--listen HOST:PORT] [--data DIR] [--hash-cost interactive|moderate|low]\n"
    "  --listen     address to listen on (default 127.0.0.1 and the app's server port)\n"
    "  --data       folder for accounts, signing secret and mailbox (default: the XDG data folder)\n"
    "  --hash-cost  Argon2id cost of password hashes (default interactive; low is for tests only)\n";

int fail(const std::string& message)
{
    std::fprintf(stderr, "vendrake-server: %s\n", message.c_str());
    return 1;
}

bool parseListen(const std::string& text, Options& options)
{
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        return false;
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const std::string portText = text.substr(colon + 1);
    if (!std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }) || portText.size() > 5)
        return false;
    const int port = std::stoi(portText);
    if (port > 65535)
        return false;
    options.host = host;
    options.port = port;
    return true;
}

// 0 to go on, otherwise the exit code.
int parseOptions(int argc, char* argv[], Options& options)
{
    const AppConfig config = AppConfig::fromEnvironment();
    options.host = config.accountServerHost.toStdString();
    options.port = config.accountServerPort;
    options.siteKey = config.recaptchaSiteKey.toStdString();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            return -1;
        }
        if (argument == "--listen" && hasValue) {
            if (!parseListen(argv[++i], options))
                return fail(std::string("--listen needs HOST:PORT, not \"") + argv[i] + "\"");
        } else if (argument == "--data" && hasValue) {
            options.dataFolder = argv[++i];
        } else if (argument == "--hash-cost" && hasValue) {
            const auto cost = crypto::PasswordHashCost::named(argv[++i]);
            if (!cost)
                return fail(std::string("unknown --hash-cost \"") + argv[i] + "\"");
            options.hashCost = *cost;
        } else {
            std::fputs(usage, stderr);
            return fail("unknown or incomplete argument \"" + argument + "\"");
        }
    }
    if (options.dataFolder.empty()) {
        QCoreApplication::setOrganizationName(QStringLiteral("vendrake"));
        QCoreApplication::setApplicationName(QStringLiteral("vendrake-server"));
        options.dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
    }
    return 0;
}

// Why the address cannot be bound, for the message; httplib only says that it failed.
std::string bindProblem(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0)
        return gai_strerror(rc);
    std::string problem = "unknown error";
    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    const int yes = 1;
    if (fd < 0)
        problem = std::strerror(errno);
    else if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 || ::bind(fd, found->ai_addr, found->ai_addrlen) != 0)
        problem = std::strerror(errno);
    if (fd >= 0)
        ::close(fd);
    ::freeaddrinfo(found);
    return problem;
}

} // namespace

int main(int argc, char* argv[])
{
    ::umask(077);
    Options options;
    if (const int rc = parseOptions(argc, argv, options); rc != 0)
        return rc < 0 ? 0 : rc;
    if (!crypto::initialize())
        return fail("cannot initialise the cryptography library");

    std::string error;
    const auto folder = DataFolder::prepare(options.dataFolder, error);
    if (!folder)
        return fail(error);
    const auto secret = folder->signingSecret(error);
    if (!secret)
        return fail(error);

    // Signals are taken by one thread of ours; the server's threads never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<AccountServer> accounts;
    try {
        accounts = std::make_unique<AccountServer>(*folder, *secret,
                                                   ServerSettings{options.siteKey, options.hashCost});
    } catch (const std::exception& e) {
        return fail(std::string("cannot open the account database: ") + e.what());
    }

    httplib::Server server;
    const unsigned workers = std::max(8u, 2 * std::thread::hardware_concurrency());
    server.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    // Not SO_REUSEPORT (httplib's default): a second server on a taken port must fail, not share it.
    server.set_socket_options([](int fd) {
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_payload_max_length(http::maxBodyBytes);
    server.set_read_timeout(10);
    server.set_write_timeout(10);
    server.set_keep_alive_timeout(5);
    server.set_default_headers({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});

    int port = options.port;
    if (port == 0)
        port = server.bind_to_any_port(options.host);
    else if (!server.bind_to_port(options.host, port))
        port = -1;
    if (port <= 0)
        return fail("cannot listen on " + options.host + ":" + std::to_string(options.port) + ": "
                    + bindProblem(options.host, options.port));

    accounts->setAddress(options.host, port);
    accounts->install(server);

    std::atomic<bool> stopRequested = false;
    std::thread signalWaiter([&server, &stopSignals, &stopRequested] {
        int received = 0;
        sigwait(&stopSignals, &received);
        if (stopRequested.exchange(true))
            return;
        serverLog(std::string("stopping on ") + (received == SIGINT ? "SIGINT" : "SIGTERM"));
        server.stop();
    });

    serverLog("vendrake-server listening on http://" + http::urlHost(options.host) + ":" + std::to_string(port) + " with data in "
              + folder->path());
    server.listen_after_bind();
    const bool onRequest = stopRequested.exchange(true);
    if (!onRequest) {
        serverLog("the server stopped listening unexpectedly");
        ::kill(::getpid(), SIGTERM); // wakes the signal thread
    }
    signalWaiter.join();
    serverLog("stopped");
    return onRequest ? 0 : 1;
}
