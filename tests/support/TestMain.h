#pragma once

#include "TestEnvironment.h"
#include "app/AppSetup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>

// Test mains: a private environment first, then the application object, then the test object.

#define VENDRAKE_TEST_MAIN_CORE(TestObject)                     \
    int main(int argc, char* argv[])                            \
    {                                                           \
        TestEnvironment environment;                            \
        QCoreApplication app(argc, argv);                       \
        app.setOrganizationName(QStringLiteral("vendrake"));    \
        app.setApplicationName(QStringLiteral("VendrakeTessaly")); \
        TestObject test;                                        \
        return QTest::qExec(&test, argc, argv);                 \
    }

#define VENDRAKE_TEST_MAIN_GUI(TestObject)                      \
    int main(int argc, char* argv[])                            \
    {                                                           \
        TestEnvironment environment;                            \
        prepareApplicationAttributes();                         \
        QGuiApplication app(argc, argv);                        \
        configureApplication(app);                              \
        TestObject test;                                        \
        return QTest::qExec(&test, argc, argv);                 \
    }
