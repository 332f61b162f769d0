#pragma once

#include "platform/BluetoothCentral.h"
#include "platform/HostResolver.h"

#include <functional>
#include <memory>

// Where the wireless tool screens get the radio and the resolver they measure through. Each
// opening of a screen makes its own from these; the app's are the machine's, a screen test
// hands in its own.
struct WirelessSources {
    std::function<std::unique_ptr<HostResolver>()> makeResolver = &HostResolver::createSystem;
    std::function<std::unique_ptr<BluetoothCentral>()> makeCentral = &BluetoothCentral::createSystem;
};
