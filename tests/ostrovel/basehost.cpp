#include "platform/tunnel/PacketTunnelProvider.h"
#include "platform/tunnel/PacketTunnelProviderHost.h"

#include <QCoreApplication>

// Hosts the bare base provider, so that tests can see what a provider without overrides does.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    PacketTunnelProvider provider;
    return PacketTunnelProviderHost(provider).exec();
}
