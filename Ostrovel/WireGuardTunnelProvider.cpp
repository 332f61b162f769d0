/*
 * Answers the three calls of a tunnel provider: a start checks that the profile carries a
 * configuration text, a stop reports back and then ends the process, and an app message gets a
 * constant JSON reply. Each callback is tested before it is called, so an empty one is skipped.
 */
#include "WireGuardTunnelProvider.h"

#include "platform/tunnel/ExtensionProcess.h"
#include "platform/tunnel/SystemLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

namespace {

// The text itself is never read here: it carries the client's private key.
bool carriesConfigurationText(const std::optional<QVariantMap>& configuration)
{
    // A missing map and an empty one count the same. Only the type of the entry is checked: a
    // number or byte array under this key is refused, a string of whatever content passes.
    if (!configuration || configuration->isEmpty())
        return false;
    const auto entry = configuration->constFind(QStringLiteral("WgQuickConfig"));
    return entry != configuration->constEnd() && entry->typeId() == QMetaType::QString;
}

} // namespace

void WireGuardTunnelProvider::startTunnel(const QVariantMap& /*options*/, StartCompletion completionHandler)
{
    systemLog(QStringLiteral("Tunnel Provider starting..."));
    if (!carriesConfigurationText(providerConfiguration())) {
        systemLog(QStringLiteral("ERROR: Missing or invalid configuration from VPNManager."));
        if (completionHandler)
            completionHandler(ProviderError{QStringLiteral("WireGuardTunnel"), 1,
                                            QStringLiteral("Invalid VPN configuration provided.")});
        return;
    }
    // The task owns the moved callback and runs it on a pool thread, possibly after this method
    // has returned; the failure above is reported on the calling thread before it returns.
    QThreadPool::globalInstance()->start([completionHandler = std::move(completionHandler)] {
        systemLog(QStringLiteral("WireGuard tunnel initialised with the received configuration."));
        if (completionHandler)
            completionHandler(std::nullopt);
    });
}

void WireGuardTunnelProvider::stopTunnel(int reason, StopCompletion completionHandler)
{
    systemLog(QStringLiteral("Tunnel Provider stopping. Reason: %1").arg(reason));
    // The callback has to come first, since nothing can be reported once the process has ended.
    if (completionHandler)
        completionHandler();
    endExtensionProcess(0);
}

void WireGuardTunnelProvider::handleAppMessage(const QByteArray& /*messageData*/, MessageCompletion completionHandler)
{
    systemLog(QStringLiteral("Received message from main application."));
    if (!completionHandler)
        return;
    const QJsonObject reply{{QStringLiteral("status"), QStringLiteral("ok")},
                            {QStringLiteral("latency"), QStringLiteral("25ms")}};
    completionHandler(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}
