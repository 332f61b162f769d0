#include "PasswordHasher.h"

#include "FairQueue.h"

#include <sodium.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A request: the operation, the cost (two 64-bit numbers), the password's size (32 bits), the
// password, and for a check the encoded hash. Passwords reach the server in bodies of at most
// 16 KiB, so every request fits.
constexpr char hashOperation = 'h';
constexpr char verifyOperation = 'v';
constexpr std::size_t headSize = 1 + 8 + 8 + 4;
constexpr std::size_t maxRequest = 64 * 1024;
// An answer: '1' and the encoded hash, or '0'.
constexpr std::size_t maxAnswer = 512;
// Far beyond what the dearest cost takes on a loaded machine; a helper that takes longer is
// stuck, and is replaced.
constexpr int answerWithinMs = 120000;
constexpr int helperFd = 3;

template<typename T>
void append(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template<typename T>
T readAt(const char* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

std::string request(char operation, const crypto::PasswordHashCost& cost, std::string_view password,
                    std::string_view encodedHash)
{
    std::string out;
    out.reserve(headSize + password.size() + encodedHash.size());
    out += operation;
    append<std::uint64_t>(out, cost.opsLimit);
    append<std::uint64_t>(out, cost.memLimit);
    append<std::uint32_t>(out, std::uint32_t(password.size()));
    out.append(password).append(encodedHash);
    return out;
}

std::string answer(const char* message, std::size_t size)
{
    if (size < headSize)
        return "0";
    const auto passwordSize = readAt<std::uint32_t>(message + 17);
    if (passwordSize > size - headSize)
        return "0";
    const std::string_view password(message + headSize, passwordSize);
    if (message[0] == hashOperation) {
        const crypto::PasswordHashCost cost{readAt<std::uint64_t>(message + 1), std::size_t(readAt<std::uint64_t>(message + 9))};
        const auto hash = crypto::hashPassword(password, cost);
        return hash ? "1" + *hash : std::string("0");
    }
    if (message[0] == verifyOperation) {
        const std::string encodedHash(message + headSize + passwordSize, size - headSize - passwordSize);
        return crypto::verifyPassword(encodedHash, password) ? "1" : "0";
    }
    return "0";
}

// The helper's whole life: requests until the server closes its end (or is gone).
[[noreturn]] void serve()
{
    static char message[maxRequest];
    for (;;) {
        const ssize_t n = ::recv(helperFd, message, sizeof message, MSG_TRUNC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ::_exit(0);
        const std::size_t size = std::min(std::size_t(n), sizeof message);
        const std::string reply = std::size_t(n) > sizeof message ? std::string("0") : answer(message, size);
        sodium_memzero(message, size);
        if (::send(helperFd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0 && errno != EINTR)
            ::_exit(0);
    }
}

} // namespace

PasswordHasher::PasswordHasher(unsigned helpers)
{
    for (unsigned i = 0; i < std::max(1u, helpers); ++i)
        m_idle.push_back(spawn());
}

PasswordHasher::~PasswordHasher()
{
    for (Helper& helper : m_idle)
        end(helper);
}

PasswordHasher::Helper PasswordHasher::spawn()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return {};
    const pid_t server = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Nothing of the server's but this socket: a copy of a client's connection or of the
        // listening socket would keep it open after the server has closed it, and a copy of
        // another helper's socket would keep that helper from seeing the server go.
        if (::dup2(ends[1], helperFd) != helperFd || ::close_range(helperFd + 1, ~0u, 0) != 0)
            ::_exit(1);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != server)
            ::_exit(0);
        // A stop signal meant for the server's process group is the server's to handle: the
        // helper ends when the server closes its socket.
        std::signal(SIGINT, SIG_IGN);
        std::signal(SIGTERM, SIG_IGN);
        std::signal(SIGPIPE, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Hashing is the password lane's work, below the threads that answer everything else.
        ::setpriority(PRIO_PROCESS, 0, FairQueue::niceness);
        serve();
    }
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        return {};
    }
    return {pid, ends[0]};
}

void PasswordHasher::end(Helper& helper)
{
    if (helper.fd >= 0)
        ::close(helper.fd);
    if (helper.pid > 0) {
        ::kill(helper.pid, SIGKILL);
        while (::waitpid(helper.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    helper = {};
}

std::optional<std::string> PasswordHasher::ask(const std::string& message)
{
    Helper helper;
    {
        std::unique_lock lock(m_mutex);
        m_free.wait(lock, [this] { return !m_idle.empty(); });
        helper = m_idle.back();
        m_idle.pop_back();
    }
    std::optional<std::string> reply;
    // A helper found gone (killed, out of memory) is replaced and asked again: the same request
    // gives the same answer. One that does not answer in time is not waited for twice.
    for (int attempt = 0; attempt < 2 && !reply; ++attempt) {
        if (helper.fd < 0)
            helper = spawn();
        if (helper.fd < 0)
            break;
        bool late = false;
        if (::send(helper.fd, message.data(), message.size(), MSG_NOSIGNAL) == ssize_t(message.size())) {
            pollfd ready{helper.fd, POLLIN, 0};
            int polled = 0;
            while ((polled = ::poll(&ready, 1, answerWithinMs)) < 0 && errno == EINTR) {
            }
            late = polled == 0;
            char received[maxAnswer];
            const ssize_t n = polled > 0 ? ::recv(helper.fd, received, sizeof received, 0) : -1;
            if (n > 0)
                reply.emplace(received, std::size_t(n));
        }
        if (!reply)
            end(helper);
        if (late)
            break;
    }
    {
        std::lock_guard lock(m_mutex);
        m_idle.push_back(helper);
    }
    m_free.notify_one();
    return reply;
}

std::optional<std::string> PasswordHasher::hash(std::string_view password, const crypto::PasswordHashCost& cost)
{
    const auto reply = ask(request(hashOperation, cost, password, {}));
    if (!reply || reply->size() < 2 || reply->front() != '1')
        return std::nullopt;
    return reply->substr(1);
}

bool PasswordHasher::verify(const std::string& encodedHash, std::string_view password)
{
    const auto reply = ask(request(verifyOperation, {}, password, encodedHash));
    return reply && *reply == "1";
}
