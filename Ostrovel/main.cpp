#include "WireGuardTunnelProvider.h"

#include "platform/tunnel/PacketTunnelProviderHost.h"

#include <QCoreApplication>

// The extension's principal class is WireGuardTunnelProvider: the only provider whose start completes.
// Everything the extension is told arrives on standard input; it takes no arguments.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    WireGuardTunnelProvider provider;
    return PacketTunnelProviderHost(provider).exec();
}
