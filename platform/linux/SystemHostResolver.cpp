#include "platform/HostResolver.h"

#include "platform/MainThread.h"

#include <QPointer>
#include <QUrl>

#include <netdb.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace {

// One name handed to the C library. The library reads the request block until it has answered,
// and a look-up the caller gave up on may still be running there: the block is shared between
// the caller's side and the library's answer, and goes with the last of them.
struct Lookup {
    explicit Lookup(QByteArray asciiName)
        : name(std::move(asciiName))
    {
        hints.ai_family = AF_UNSPEC;
        // One entry per address rather than one per socket type.
        hints.ai_socktype = SOCK_STREAM;
        request.ar_name = name.constData();
        request.ar_request = &hints;
    }

    const QByteArray name;
    addrinfo hints{};
    gaicb request{};
    // The library's share, handed to it with the request; taken back only when the request is
    // cancelled before it ran, since then no answer comes to release it.
    std::shared_ptr<Lookup>* libraryShare = nullptr;

    // Main thread only.
    QPointer<QObject> context;
    HostResolver::Done done;
    QMetaObject::Connection givenUp;
    bool delivered = false;
};

// On the library's notification thread: the answer as the caller gets it.
HostResolver::Result resultOf(gaicb& request)
{
    const int code = gai_error(&request);
    if (code != 0)
        return {std::nullopt, QString::fromLocal8Bit(gai_strerror(code))};
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(request.ar_result, &freeaddrinfo);
    request.ar_result = nullptr;
    for (const addrinfo* entry = owner.get(); entry; entry = entry->ai_next) {
        char host[NI_MAXHOST] = {};
        if (getnameinfo(entry->ai_addr, entry->ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
            return {QString::fromUtf8(host), QString()};
    }
    return {std::nullopt, QStringLiteral("No address could be read")};
}

void deliver(Lookup& lookup, HostResolver::Result result)
{
    if (lookup.delivered || !lookup.context)
        return;
    lookup.delivered = true;
    QObject::disconnect(lookup.givenUp);
    lookup.done(std::move(result));
}

void answered(sigval value)
{
    auto* share = static_cast<std::shared_ptr<Lookup>*>(value.sival_ptr);
    std::shared_ptr<Lookup> lookup = std::move(*share);
    delete share;
    onMain([lookup, result = resultOf(lookup->request)]() mutable { deliver(*lookup, std::move(result)); });
}

class SystemHostResolver final : public HostResolver {
public:
    void resolve(const QString& name, QObject* context, Done done) override
    {
        // Names in other scripts go to the resolver in their ASCII form; a name that has none
        // (empty, or not a valid host name) resolves to nothing without asking.
        const QByteArray ascii = QUrl::toAce(name.trimmed());
        if (ascii.isEmpty()) {
            fail(context, std::move(done), QStringLiteral("Not a valid host name"));
            return;
        }
        auto lookup = std::make_shared<Lookup>(ascii);
        lookup->context = context;
        lookup->done = std::move(done);
        lookup->libraryShare = new std::shared_ptr<Lookup>(lookup);

        sigevent notification{};
        notification.sigev_notify = SIGEV_THREAD;
        notification.sigev_notify_function = &answered;
        notification.sigev_value.sival_ptr = lookup->libraryShare;
        gaicb* requests[] = {&lookup->request};
        if (const int code = getaddrinfo_a(GAI_NOWAIT, requests, 1, &notification); code != 0) {
            delete lookup->libraryShare;
            fail(context, std::move(lookup->done), QString::fromLocal8Bit(gai_strerror(code)));
            return;
        }
        // A request already running cannot be cancelled: it ends when the resolver's own
        // time-out does, on the library's thread, and its answer is dropped.
        lookup->givenUp = QObject::connect(context, &QObject::destroyed, [lookup] {
            if (!lookup->delivered && gai_cancel(&lookup->request) == EAI_CANCELED)
                delete lookup->libraryShare;
        });
    }

private:
    static void fail(QObject* context, Done done, QString why)
    {
        onMain(context, [done = std::move(done), why = std::move(why)] { done({std::nullopt, why}); });
    }
};

} // namespace

std::unique_ptr<HostResolver> HostResolver::createSystem()
{
    return std::make_unique<SystemHostResolver>();
}
