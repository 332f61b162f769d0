#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Name resolution through the system resolver, as the DNS checker times it: every call asks the
// resolver afresh (no cache of ours in front of it), off the main thread, since the call blocks
// for as long as the resolver takes.
class HostResolver {
public:
    // The first address of the name as numeric text, or nothing when the name does not resolve
    // or none of its addresses converts.
    using Done = std::function<void(std::optional<QString>)>;

    virtual ~HostResolver() = default;

    // done runs on the main thread, exactly once, unless context is gone by then.
    virtual void resolve(const QString& name, QObject* context, Done done) = 0;

    // getaddrinfo on the background thread pool.
    static std::unique_ptr<HostResolver> createSystem();
};
