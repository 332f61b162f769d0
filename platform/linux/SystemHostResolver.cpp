#include "platform/HostResolver.h"

#include "platform/MainThread.h"

#include <QPointer>
#include <QUrl>

#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace {

std::optional<QString> firstNumericAddress(const QByteArray& asciiName)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // One entry per address rather than one per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(asciiName.constData(), nullptr, &hints, &list) != 0 || !list)
        return std::nullopt;
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(list, &freeaddrinfo);
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        char host[NI_MAXHOST] = {};
        if (getnameinfo(entry->ai_addr, entry->ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
            return QString::fromUtf8(host);
    }
    return std::nullopt;
}

class SystemHostResolver final : public HostResolver {
public:
    void resolve(const QString& name, QObject* context, Done done) override
    {
        // Names in other scripts go to the resolver in their ASCII form; a name that has none
        // (empty, or not a valid host name) resolves to nothing without asking.
        const QByteArray ascii = QUrl::toAce(name.trimmed());
        QPointer<QObject> guard(context);
        runInBackground([ascii, guard, done = std::move(done)] {
            std::optional<QString> address = ascii.isEmpty() ? std::nullopt : firstNumericAddress(ascii);
            onMain([guard, done, address = std::move(address)] {
                if (guard)
                    done(address);
            });
        });
    }
};

} // namespace

std::unique_ptr<HostResolver> HostResolver::createSystem()
{
    return std::make_unique<SystemHostResolver>();
}
