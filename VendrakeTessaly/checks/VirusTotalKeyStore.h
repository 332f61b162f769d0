#pragma once

#include "engine/VirusTotalKeys.h"

#include <QMutex>
#include <QString>

#include <optional>

class SecretStore;

// The one owner of the user's VirusTotal API key. The key lives in the secrets store under
// "virustotal_api_key"; an older version kept it as plain text in the settings file under the
// same name, and the first use in a run moves it from there.
//
// Reads are cheap: the key is remembered in memory after the first definite answer of the
// secrets store, and storeKey/removeKey keep that copy in step. The key is never printed,
// logged or written anywhere but the secrets store. Safe from any thread.
class VirusTotalKeyStore final : public VirusTotalKeys {
public:
    explicit VirusTotalKeyStore(SecretStore& secrets);
    VirusTotalKeyStore(const VirusTotalKeyStore&) = delete;
    VirusTotalKeyStore& operator=(const VirusTotalKeyStore&) = delete;

    // The stored key, or none. An empty text is a stored key.
    std::optional<QString> readKey() override;
    // True when the secrets store now holds this key.
    bool storeKey(const QString& key) override;
    // True when no key is left.
    bool removeKey() override;

    // A key is sent as an HTTP header value: control characters (CR, LF, NUL, ...) would let it
    // add header lines of its own, so such a text is never stored nor used.
    static bool isUsableKey(const QString& key);

    static constexpr auto itemName = "virustotal_api_key";

private:
    void moveFromSettingsOnce();
    bool writeItem(const QString& key);

    SecretStore& m_secrets;
    QMutex m_mutex;
    bool m_moveDone = false;
    // What a failed move left in the settings file, usable for the rest of the run.
    std::optional<QString> m_leftBehind;
    // The secrets store's last definite answer; unset until there is one.
    std::optional<std::optional<QString>> m_cached;
};
