// Byte counts as the screens show them: the thousand and the 1,024 styles side by side, the
// choice of unit and of fraction digits, the units a caller allows, and the counts at the edges.
#include "TestMain.h"

#include "platform/ByteCountFormatter.h"

#include <QtTest>

#include <limits>

using namespace ByteCountFormatter;

// Turns a table of byte counts into format() calls and compares the text that comes back. QtTest
// calls format() once for each row that format_data() adds, and the cells travel from one to the
// other as variants, which is why Style and Units are declared as metatypes. Cells are matched to
// columns by order and type, so a row must stream its count, style, units and text in just that
// order.
Q_DECLARE_METATYPE(ByteCountFormatter::Style)
Q_DECLARE_METATYPE(ByteCountFormatter::Units)

class TestByteCountFormatter : public QObject {
    Q_OBJECT

private slots:
    void format_data();
    void format();
};

void TestByteCountFormatter::format_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<Style>("style");
    QTest::addColumn<Units>("units");
    // A string literal streamed into a row is stored as a QString, so it fits this column.
    QTest::addColumn<QString>("expected");

    const Units all = useAll;
    const Units mbAndGb = useMB | useGB;

    QTest::newRow("zero") << qint64(0) << Style::file << all << "Zero KB";
    QTest::newRow("zero, memory") << qint64(0) << Style::memory << all << "Zero KB";
    QTest::newRow("zero, MB and GB only") << qint64(0) << Style::memory << mbAndGb << "Zero MB";
    // Converted explicitly, since a cell must have exactly the type of its column.
    QTest::newRow("zero, bytes only") << qint64(0) << Style::file << Units(useBytes) << "Zero bytes";
    QTest::newRow("one byte") << qint64(1) << Style::file << all << "1 byte";
    QTest::newRow("999 bytes") << qint64(999) << Style::file << all << "999 bytes";
    QTest::newRow("1,000 bytes, file") << qint64(1000) << Style::file << all << "1 KB";
    // The styles part here: 1,000 is a full KB by thousands but still short of 1,024.
    QTest::newRow("1,000 bytes, memory") << qint64(1000) << Style::memory << all << "1,000 bytes";
    QTest::newRow("1,023 bytes, binary") << qint64(1023) << Style::binary << all << "1,023 bytes";
    QTest::newRow("1,024 bytes, memory") << qint64(1024) << Style::memory << all << "1 KB";
    // 1,500 / 1,000 = 1.5, which rounds to 2 because KB shows whole numbers.
    QTest::newRow("KB has no fraction") << qint64(1500) << Style::file << all << "2 KB";
    QTest::newRow("MB has one digit") << qint64(1'500'000) << Style::file << all << "1.5 MB";
    QTest::newRow("MB, memory") << qint64(1'572'864) << Style::memory << all << "1.5 MB";
    QTest::newRow("whole MB drops the zero") << qint64(2'000'000) << Style::decimal << all << "2 MB";
    QTest::newRow("GB has two digits") << qint64(1'234'567'890) << Style::file << all << "1.23 GB";
    QTest::newRow("GB, memory") << qint64(1'234'567'890) << Style::memory << all << "1.15 GB";
    QTest::newRow("GB trailing zero dropped") << qint64(1'500'000'000) << Style::file << all << "1.5 GB";
    QTest::newRow("TB") << qint64(2'345'678'901'234) << Style::file << all << "2.35 TB";
    // 999.999 KB would round to "1,000 KB", so the unit has to be settled with rounding in mind.
    QTest::newRow("rounds up into the next unit") << qint64(999'999) << Style::file << all << "1 MB";
    QTest::newRow("grouped KB") << qint64(1'048'000) << Style::memory << all << "1,023 KB";
    // 1,000,000 / 1,048,576 = 0.954, which one fraction digit rounds to 1.0.
    QTest::newRow("below the smallest allowed unit") << qint64(1'000'000) << Style::memory << mbAndGb << "1 MB";
    QTest::newRow("a tenth of an MB") << qint64(100'000) << Style::memory << mbAndGb << "0.1 MB";
    // 5,000,000,000,000 / 1,073,741,824 = 4,656.61; TB would fit but is not allowed.
    QTest::newRow("largest allowed unit caps") << qint64(5'000'000'000'000) << Style::memory << mbAndGb << "4,656.61 GB";
    QTest::newRow("many MB, grouped") << qint64(900'000'000) << Style::memory << Units(useMB) << "858.3 MB";
    QTest::newRow("no units means all") << qint64(1'500'000) << Style::file << Units() << "1.5 MB";
    QTest::newRow("negative") << qint64(-1'500'000) << Style::file << all << "-1.5 MB";
    QTest::newRow("largest count") << std::numeric_limits<qint64>::max() << Style::file << all << "9.22 EB";
    // -2^63 has no positive counterpart in qint64, so negating it would overflow; divided by 2^60
    // it is -8.
    QTest::newRow("most negative count") << std::numeric_limits<qint64>::min() << Style::memory << all << "-8 EB";
}

void TestByteCountFormatter::format()
{
    QFETCH(qint64, bytes);
    QFETCH(Style, style);
    QFETCH(Units, units);
    QFETCH(QString, expected);

    // Qualified, because inside this class a bare format names the slot.
    QCOMPARE(ByteCountFormatter::format(bytes, style, units), expected);
}

VENDRAKE_TEST_MAIN_CORE(TestByteCountFormatter)
#include "tst_bytecountformatter.moc"
