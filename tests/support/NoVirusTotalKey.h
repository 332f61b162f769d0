#pragma once

#include "engine/VirusTotalKeys.h"

// A key store that holds no VirusTotal key: the engine's look-ups stay off, and nothing asks
// the keyring. For tests of whatever scans without VirusTotal.
class NoVirusTotalKey final : public VirusTotalKeys {
public:
    std::optional<QString> readKey() override { return std::nullopt; }
    bool storeKey(const QString&) override { return false; }
    bool removeKey() override { return true; }
};
