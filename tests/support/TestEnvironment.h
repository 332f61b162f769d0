#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class SecretStore;

// Every test process runs with its own HOME and XDG folders in a temporary directory, so the
// settings file, the user directories ("Downloads", ...) and caches are the test's own.
class TestEnvironment {
public:
    TestEnvironment();
    QString root() const { return m_dir.path(); }
    QString home() const;
    QString configHome() const;
    QString dataHome() const;
    QString cacheHome() const;

private:
    QTemporaryDir m_dir;
};

// The process's environment, made by the test main before the application object.
TestEnvironment& testEnvironment();

// Writes a fixture file, making its folders; a test cannot go on without it, so failing is fatal.
void writeTestFile(const QString& path, const QByteArray& content = "plain words");

// Every file below the test's own HOME and XDG folders whose content holds needle: where a
// secret must never be written.
QStringList filesContaining(const QByteArray& needle);

// The desktop keyring, a real peer: under tests/support/with-session-bus, the private one of the
// test's own bus.
SecretStore& keyring();
