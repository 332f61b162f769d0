/*
 * Defaults for a provider that overrides nothing: stop, sleep and message complete on the calling
 * thread before they return, and an empty completion is skipped, since calling an empty
 * std::function throws.
 */
#include "platform/tunnel/PacketTunnelProvider.h"

void PacketTunnelProvider::startTunnel(const QVariantMap& /*options*/, StartCompletion /*completionHandler*/)
{
}

void PacketTunnelProvider::stopTunnel(int /*reason*/, StopCompletion completionHandler)
{
    if (completionHandler)
        completionHandler();
}

void PacketTunnelProvider::handleAppMessage(const QByteArray& messageData, MessageCompletion completionHandler)
{
    if (completionHandler)
        completionHandler(messageData);
}

void PacketTunnelProvider::sleep(SleepCompletion completionHandler)
{
    if (completionHandler)
        completionHandler();
}

void PacketTunnelProvider::wake()
{
}
