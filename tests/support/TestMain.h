#pragma once

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QTest>

// Test mains: a private environment first, then the application object, then the test object.
// Tests that show screens use VENDRAKE_TEST_MAIN_GUI from ScreenHarness.h.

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
