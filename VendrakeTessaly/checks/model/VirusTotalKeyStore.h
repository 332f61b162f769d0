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

    // Why a text can never work as a key.
    enum class KeyProblem {
        none,
        // A key is sent as an HTTP header value: control characters (CR, LF, NUL, ...) would let
        // it add header lines of its own.
        controlCharacter,
        // Line and paragraph separators (U+2028, U+2029) and invisible format characters
        // (zero-width spaces, direction marks, the soft hyphen, ...) come along with a paste and
        // make a key that looks right and is refused by VirusTotal at every look-up.
        lineSeparator,
        formatCharacter,
        // Longer than any key: another text pasted whole.
        tooLong,
    };
    // VirusTotal's keys are 64 characters long; this leaves room for other forms of key.
    static constexpr qsizetype maxKeyLength = 256;

    static KeyProblem keyProblem(const QString& key);
    // A text with a problem is never stored nor used: read from the secrets store, it counts as no key.
    static bool isUsableKey(const QString& key) { return keyProblem(key) == KeyProblem::none; }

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
