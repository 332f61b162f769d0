#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Name resolution through the system resolver, as the DNS checker times it: every call asks the
// resolver afresh (no cache of ours in front of it), without blocking the caller, since the
// resolver takes as long as its servers do.
class HostResolver {
public:
    struct Result {
        // The first address of the name as numeric text, or nothing when the name does not
        // resolve or none of its addresses converts.
        std::optional<QString> address;
        // Why there is no address, in the resolver's words.
        QString failure;
    };
    using Done = std::function<void(Result)>;

    virtual ~HostResolver() = default;

    // done runs on the main thread, exactly once, unless context is gone by then. A caller
    // gives up on a name by destroying context: the resolver lets the look-up go (cancels it
    // where it still can) and keeps no thread of the app's waiting for it.
    virtual void resolve(const QString& name, QObject* context, Done done) = 0;

    // The C library's asynchronous getaddrinfo, on threads of its own.
    static std::unique_ptr<HostResolver> createSystem();
};
