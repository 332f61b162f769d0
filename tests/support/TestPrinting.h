#pragma once

#include <QByteArray>
#include <QString>
#include <QTest>

#include <optional>

// Readable failure messages for optional values in QCOMPARE.
namespace QTest {

inline char* toString(const std::optional<QString>& value)
{
    return value ? QTest::toString(QStringLiteral("\"%1\"").arg(*value)) : qstrdup("none");
}

inline char* toString(const std::optional<QByteArray>& value)
{
    return value ? QTest::toString(*value) : qstrdup("none");
}

} // namespace QTest
