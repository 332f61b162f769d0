/*
 * Points HOME and the XDG variables into one temporary directory and offers helpers that write and
 * search files. The constructor publishes the object through g_environment, which
 * testEnvironment() and, through it, filesContaining() rely on. The object must therefore be built
 * before they are called and outlive their use; its QTemporaryDir removes the whole tree at the
 * end.
 */
#include "TestEnvironment.h"

#include "platform/SecretStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {
TestEnvironment* g_environment = nullptr;
}

TestEnvironment::TestEnvironment()
    : m_dir(QDir::tempPath() + QStringLiteral("/vendrake-test-XXXXXX"))
{
    Q_ASSERT(m_dir.isValid());
    const QString folders[] = {home(), configHome(), dataHome(), cacheHome()};
    for (const QString& folder : folders)
        QDir().mkpath(folder);
    // Processes started after this point inherit these variables too, so their files also land in
    // the temporary tree.
    qputenv("HOME", home().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_CACHE_HOME", cacheHome().toUtf8());
    g_environment = this;
}

QString TestEnvironment::home() const { return m_dir.filePath(QStringLiteral("home")); }
QString TestEnvironment::configHome() const { return m_dir.filePath(QStringLiteral("config")); }
QString TestEnvironment::dataHome() const { return m_dir.filePath(QStringLiteral("data")); }
QString TestEnvironment::cacheHome() const { return m_dir.filePath(QStringLiteral("cache")); }

TestEnvironment& testEnvironment()
{
    Q_ASSERT(g_environment);
    return *g_environment;
}

void writeTestFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write fixture %s", qPrintable(path));
}

QStringList filesContaining(const QByteArray& needle)
{
    QStringList found;
    // Without QDir::Hidden, dot files would be passed over and a secret written to one would go
    // unnoticed.
    QDirIterator it(testEnvironment().root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found.append(file.fileName());
    }
    return found;
}

SecretStore& keyring()
{
    // Keeps no state of its own: the keyring behind it is the test's peer.
    static const std::unique_ptr<SecretStore> store = SecretStore::createDesktopStore();
    return *store;
}
