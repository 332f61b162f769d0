#pragma once

#include "platform/tunnel/PacketTunnelProvider.h"

// The extension's provider: it takes a wg-quick style configuration text from the tunnel profile and
// reports the start as done. It applies no network settings and carries no traffic; app messages get a
// fixed reply, and a stop ends the extension's process.
class WireGuardTunnelProvider : public PacketTunnelProvider {
public:
    void startTunnel(const QVariantMap& options, StartCompletion completionHandler) override;
    void stopTunnel(int reason, StopCompletion completionHandler) override;
    void handleAppMessage(const QByteArray& messageData, MessageCompletion completionHandler) override;
};
