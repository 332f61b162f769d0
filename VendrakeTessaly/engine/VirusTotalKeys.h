#pragma once

#include <QString>

#include <optional>

// Where the VirusTotal client finds the user's API key. The engine never reaches into the
// keyring itself: the app hands it the key store that the outside-scanners screens write.
// Implementations are safe from any thread and never print the key.
class VirusTotalKeys {
public:
    virtual ~VirusTotalKeys() = default;

    // The stored key, or none. An empty text is a stored key.
    virtual std::optional<QString> readKey() = 0;
    // True when the key is now stored.
    virtual bool storeKey(const QString& key) = 0;
    // True when no key is left.
    virtual bool removeKey() = 0;
};
