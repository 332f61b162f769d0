
/*
 * Checks the palette's colours as C++ reads them and as QML sees them. Base colours are compared
 * with fixed component values, and the fills with the Qt.alpha expressions that screens would
 * otherwise write by hand. The QML tests build a small inline scene in a ScreenHarness and read
 * the results back as QColor, so both sides of a comparison go through the same type.
 */
#include "ScreenHarness.h"
#include "components/AppPalette.h"

#include <QtConcurrent>
#include <QtTest>

using Reader = const QColor& (*)();

// Qt Test runs the private slots in declaration order and calls a slot once per row when a slot of
// the same name plus _data supplies rows.
class TestAppPalette : public QObject {
    Q_OBJECT

private slots:
    void components_data();
    void components();
    void firstReadsFromTwoThreadsShareOneColour();
    void qmlSeesTheSameColours();
    void fillsAreTheScreensOwnAlphaOfTheirBase_data();
    void fillsAreTheScreensOwnAlphaOfTheirBase();
};

void TestAppPalette::components_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<void*>("reader");
    QTest::addColumn<double>("red");
    QTest::addColumn<double>("green");
    QTest::addColumn<double>("blue");
    auto row = [](const char* name, Reader reader, double r, double g, double b) {
        // A void* column needs no metatype registration for the function pointer. The Reader
        // parameter makes the compiler check each signature here, which the cast back in
        // components() relies on.
        QTest::newRow(name) << QString::fromLatin1(name) << reinterpret_cast<void*>(reader) << r << g << b;
    };
    row("darkBackground", &AppPalette::darkBackground, 0.05, 0.07, 0.09);
    row("cardBackground", &AppPalette::cardBackground, 0.09, 0.11, 0.13);
    row("secondaryText", &AppPalette::secondaryText, 0.8, 0.82, 0.85);
    row("accentBlue", &AppPalette::accentBlue, 0.35, 0.65, 1.0);
    row("successGreen", &AppPalette::successGreen, 0.25, 0.72, 0.31);
    row("dangerRed", &AppPalette::dangerRed, 0.97, 0.32, 0.28);
    row("warningAmber", &AppPalette::warningAmber, 0.89, 0.7, 0.25);
    row("accentPurple", &AppPalette::accentPurple, 0.8, 0.2, 1.0);
    row("accentCyan", &AppPalette::accentCyan, 0.0, 1.0, 1.0);
}

void TestAppPalette::components()
{
    QFETCH(void*, reader);
    QFETCH(double, red);
    QFETCH(double, green);
    QFETCH(double, blue);
    const QColor colour = reinterpret_cast<Reader>(reader)();
    // QColor keeps 16 bits per component: exact to 1/65535.
    const double step = 1.0 / 65535.0;
    // One step allows for rounding only: 0.05 is 3276.75 steps, so the nearest stored value, 3277,
    // is a quarter step off. A component rounded to 8 bits, 13/255, would be about 64 steps off
    // and fail.
    QVERIFY(qAbs(colour.redF() - red) <= step);
    QVERIFY(qAbs(colour.greenF() - green) <= step);
    QVERIFY(qAbs(colour.blueF() - blue) <= step);
    QCOMPARE(colour.alphaF(), 1.0f);
    QCOMPARE(colour.spec(), QColor::Rgb);
    QCOMPARE(reinterpret_cast<Reader>(reader)(), colour);
}

void TestAppPalette::firstReadsFromTwoThreadsShareOneColour()
{
    // accentPurple is read first here: both threads race to build it and must get one object.
    QFuture<const QColor*> a = QtConcurrent::run([] { return &AppPalette::accentPurple(); });
    QFuture<const QColor*> b = QtConcurrent::run([] { return &AppPalette::accentPurple(); });
    // Compares addresses, so two equal but separate objects would fail. result() waits for its
    // thread to finish.
    QCOMPARE(a.result(), b.result());
    QCOMPARE(*a.result(), AppPalette::accentPurple());
    QCOMPARE(AppPalette::accentCyan().red(), 0);
}

void TestAppPalette::qmlSeesTheSameColours()
{
    ScreenHarness harness;
    QQuickItem* root = harness.loadInline(R"(
        import QtQuick
        import VendrakeTessaly.components
        Rectangle {
            objectName: "swatch"
            color: AppPalette.dangerRed
            border.color: AppPalette.accentCyan
        }
    )");
    QVERIFY(root);
    QCOMPARE(harness.property("swatch", "color").value<QColor>(), AppPalette::dangerRed());
    auto* palette = harness.singleton<AppPalette>("VendrakeTessaly.components", "AppPalette");
    QVERIFY(palette);
    QCOMPARE(palette->property("accentCyan").value<QColor>(), AppPalette::accentCyan());
}

void TestAppPalette::fillsAreTheScreensOwnAlphaOfTheirBase_data()
{
    QTest::addColumn<QByteArray>("fill");
    // What a screen wrote before the fill had a name.
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("cardFillFaint") << QByteArray("cardFillFaint") << QByteArray("Qt.alpha(AppPalette.cardBackground, 0.3)");
    QTest::newRow("cardFill") << QByteArray("cardFill") << QByteArray("Qt.alpha(AppPalette.cardBackground, 0.4)");
    QTest::newRow("cardFillDense") << QByteArray("cardFillDense") << QByteArray("Qt.alpha(AppPalette.cardBackground, 0.5)");
    QTest::newRow("cardFillSolid") << QByteArray("cardFillSolid") << QByteArray("Qt.alpha(AppPalette.cardBackground, 0.8)");
    QTest::newRow("backdropEnd") << QByteArray("backdropEnd") << QByteArray("Qt.alpha(AppPalette.darkBackground, 0.95)");
    QTest::newRow("placeholderText") << QByteArray("placeholderText") << QByteArray("Qt.alpha(AppPalette.secondaryText, 0.45)");
    // This base is a colour name, not a palette entry, so its quotes are escaped to survive into
    // the generated QML.
    QTest::newRow("controlFill, from a colour name") << QByteArray("controlFill") << QByteArray("Qt.alpha(\"gray\", 0.3)");
}

// The same colour to the last bit, so that a screen that names its fill draws the same pixels.
void TestAppPalette::fillsAreTheScreensOwnAlphaOfTheirBase()
{
    QFETCH(QByteArray, fill);
    QFETCH(QByteArray, written);

    ScreenHarness harness;
    // The row cardFill gives "named: AppPalette.cardFill" and "written:
    // Qt.alpha(AppPalette.cardBackground, 0.4)", both evaluated by one engine.
    QQuickItem* root = harness.loadInline("import QtQuick\nimport VendrakeTessaly.components\nItem {\n"
                                          "    property color named: AppPalette." + fill + "\n"
                                          "    property color written: " + written + "\n}");
    QVERIFY(root);
    const QColor named = root->property("named").value<QColor>();
    QCOMPARE(named, root->property("written").value<QColor>());
    // Compares 16 bits per component, alpha included. In 8 bits, alphas of 0.4 and 0.401 would
    // both round to 102 and look equal.
    QCOMPARE(named.rgba64(), root->property("written").value<QColor>().rgba64());
    // Equality alone would also hold if both colours came out opaque.
    QVERIFY(named.alphaF() < 1.0f);
}

// The moc include has to follow the class, because Q_OBJECT is used in a .cpp file.
VENDRAKE_TEST_MAIN_GUI(TestAppPalette)
#include "tst_apppalette.moc"
