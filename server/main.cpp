// vendrake-server: the maker's backend and the sign-in service, on this machine by default.
#include "AccountServer.h"
#include "Crypto.h"
#include "DataFolder.h"
#include "HttpHelpers.h"
#include "HttpServer.h"
#include "PasswordHasher.h"
#include "ServerLog.h"

#include "platform/AppConfig.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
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
    flushServerLog();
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

unsigned usableProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return unsigned(CPU_COUNT(&allowed));
    return std::thread::hardware_concurrency();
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
    // Password hashes take memory while they run (64 MiB each at the interactive cost): a few at
    // once, and half the processors at most, so that the rest of the machine goes on.
    const unsigned passwordWorkers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
    // Before any thread starts: its helpers are copies of this process.
    PasswordHasher hasher(passwordWorkers);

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
                                                   ServerSettings{options.siteKey, options.hashCost}, hasher);
    } catch (const std::exception& e) {
        return fail(std::string("cannot open the account database: ") + e.what());
    }

    HttpServer::Limits limits;
    limits.maxBodyBytes = http::maxBodyBytes;
    // Cheap requests are answered where they were read: a reading thread per processor this
    // process may use, so that many connections are served in parallel.
    limits.readers = std::clamp(usableProcessors(), 1u, 8u);
    limits.workers = std::max(8u, 2 * std::thread::hardware_concurrency());
    limits.passwordWorkers = passwordWorkers;
    // Every connection is a descriptor; the slots must fit under the process's limit.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        ::getrlimit(RLIMIT_NOFILE, &files);
        limits.maxConnections = std::clamp<std::size_t>(files.rlim_cur > 64 ? files.rlim_cur - 64 : 16, 16, 4096);
    }
    HttpServer server(limits);
    server.setDefaultHeaders({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});

    const int port = server.bind(options.host, options.port);
    if (port <= 0)
        return fail("cannot listen on " + options.host + ":" + std::to_string(options.port) + ": "
                    + std::strerror(errno));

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

    // At once: whoever started the server waits for this line.
    serverLog("vendrake-server listening on http://" + http::urlHost(options.host) + ":" + std::to_string(port) + " with data in "
                  + folder->path(),
              LogDelivery::Now);
    server.run();
    const bool onRequest = stopRequested.exchange(true);
    if (!onRequest) {
        serverLog("the server stopped listening unexpectedly");
        ::kill(::getpid(), SIGTERM); // wakes the signal thread
    }
    signalWaiter.join();
    serverLog("stopped");
    flushServerLog();
    return onRequest ? 0 : 1;
}
