#pragma once

#include <QString>
#include <QTemporaryDir>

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
