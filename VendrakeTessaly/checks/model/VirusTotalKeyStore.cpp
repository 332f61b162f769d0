#include "checks/model/VirusTotalKeyStore.h"

#include "platform/SecretStore.h"
#include "platform/SettingsStore.h"

#include <QMutexLocker>
#include <QStringDecoder>

namespace {

QString itemKey()
{
    return QString::fromLatin1(VirusTotalKeyStore::itemName);
}

} // namespace

VirusTotalKeyStore::VirusTotalKeyStore(SecretStore& secrets)
    : m_secrets(secrets)
{
}

VirusTotalKeyStore::KeyProblem VirusTotalKeyStore::keyProblem(const QString& key)
{
    if (key.size() > maxKeyLength)
        return KeyProblem::tooLong;
    // By code point: some format characters lie beyond the Basic Multilingual Plane.
    for (const char32_t codePoint : key.toUcs4()) {
        switch (QChar::category(codePoint)) {
        case QChar::Other_Control:
            return KeyProblem::controlCharacter;
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return KeyProblem::lineSeparator;
        case QChar::Other_Format:
            return KeyProblem::formatCharacter;
        default:
            break;
        }
    }
    return KeyProblem::none;
}

bool VirusTotalKeyStore::writeItem(const QString& key)
{
    if (!isUsableKey(key))
        return false;
    return m_secrets.write(itemKey(), QStringLiteral("VirusTotal API key"), key.toUtf8());
}

// Runs under m_mutex, so a second first call on another thread waits and then finds it done.
void VirusTotalKeyStore::moveFromSettingsOnce()
{
    if (m_moveDone)
        return;
    m_moveDone = true;
    if (!SettingsStore::contains(itemKey()))
        return;
    const QString legacy = SettingsStore::value(itemKey()).toString();
    switch (m_secrets.read(itemKey()).status) {
    case SecretStore::Status::ok:
        // The secrets store's key wins.
        SettingsStore::remove(itemKey());
        return;
    case SecretStore::Status::notFound:
        if (writeItem(legacy)) {
            SettingsStore::remove(itemKey());
            return;
        }
        break;
    case SecretStore::Status::failed:
        // Unknown whether an item exists: never overwrite one we could not read.
        break;
    }
    // The entry stays for the next run to try again.
    m_leftBehind = legacy;
}

std::optional<QString> VirusTotalKeyStore::readKey()
{
    QMutexLocker lock(&m_mutex);
    moveFromSettingsOnce();
    if (!m_cached) {
        const SecretStore::Read item = m_secrets.read(itemKey());
        switch (item.status) {
        case SecretStore::Status::ok: {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = utf8.decode(item.data);
            // Data that are no usable key count as no key.
            m_cached = utf8.hasError() || !isUsableKey(text) ? std::nullopt : std::optional<QString>(text);
            break;
        }
        case SecretStore::Status::notFound:
            m_cached = std::optional<QString>();
            break;
        case SecretStore::Status::failed:
            // Not remembered: the secrets store may be reachable at the next read.
            return std::nullopt;
        }
    }
    if (*m_cached)
        return *m_cached;
    if (m_leftBehind && isUsableKey(*m_leftBehind))
        return m_leftBehind;
    return std::nullopt;
}

bool VirusTotalKeyStore::storeKey(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    moveFromSettingsOnce();
    if (!writeItem(key))
        return false;
    SettingsStore::remove(itemKey());
    m_leftBehind.reset();
    m_cached = std::optional<QString>(key);
    return true;
}

bool VirusTotalKeyStore::removeKey()
{
    QMutexLocker lock(&m_mutex);
    moveFromSettingsOnce();
    const SecretStore::Status removed = m_secrets.remove(itemKey());
    SettingsStore::remove(itemKey());
    m_leftBehind.reset();
    if (removed == SecretStore::Status::failed) {
        m_cached.reset();
        return false;
    }
    m_cached = std::optional<QString>();
    return true;
}
