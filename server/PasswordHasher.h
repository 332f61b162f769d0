#pragma once

#include "Crypto.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Password hashes are made and checked in processes of their own. Each Argon2id hash maps its
// memory (64 MiB at the interactive cost), faults every page of it in and unmaps it again; done in
// the server's own address space, every one of those steps takes the lock of that space, and the
// threads reading requests wait behind them. A helper is a copy of the server forked before it
// starts any thread, with nothing but a socket to the server: a request in, an answer out, one at
// a time. There is one helper per thread of the password lane, so hashing still runs in parallel;
// a helper found dead is replaced, and the request it did not answer goes to its replacement.
class PasswordHasher {
public:
    // Forks the helpers: call before the process starts any thread.
    explicit PasswordHasher(unsigned helpers);
    ~PasswordHasher();
    PasswordHasher(const PasswordHasher&) = delete;
    PasswordHasher& operator=(const PasswordHasher&) = delete;

    // As crypto::hashPassword and crypto::verifyPassword; a helper that cannot be reached counts
    // as memory having run out (nothing) and as a wrong password (false).
    std::optional<std::string> hash(std::string_view password, const crypto::PasswordHashCost& cost);
    bool verify(const std::string& encodedHash, std::string_view password);

private:
    struct Helper {
        pid_t pid = -1;
        int fd = -1; // the server's end of the helper's socket
    };
    // The helper's answer to one request, or nothing when it could not give one.
    std::optional<std::string> ask(const std::string& request);
    static Helper spawn();
    static void end(Helper& helper);

    std::mutex m_mutex;
    std::condition_variable m_free;
    std::vector<Helper> m_idle;
};
