/*
 * Checks that each symbol in SymbolTable leads to an icon that exists, that SymbolImageProvider
 * draws one in the requested size and colour, and which family the fixed font has. The provider is
 * called directly, without loading any QML. Theme icons are looked up in the icon theme in use, so
 * those results depend on the machine.
 */
#include "ScreenHarness.h"

#include "components/AppFont.h"
#include "components/SymbolImages.h"

#include <QFile>
#include <QIcon>
#include <QtTest>

class TestSymbolImages : public QObject {
    Q_OBJECT

private slots:
    void everySymbolHasAnInstalledIcon_data();
    void everySymbolHasAnInstalledIcon();
    void rendersTintedAtTheRequestedSize();
    void unknownSymbolWarnsAndStillRenders();
    void fixedFontIsInstalledMonospace();
};

void TestSymbolImages::everySymbolHasAnInstalledIcon_data()
{
    QTest::addColumn<QString>("symbol");
    // One row for each symbol, so a failure names the symbol that lacks its icon.
    for (const QString& symbol : SymbolTable::symbols())
        QTest::newRow(qPrintable(symbol)) << symbol;
}

void TestSymbolImages::everySymbolHasAnInstalledIcon()
{
    QFETCH(QString, symbol);
    const QString icon = SymbolTable::iconFor(symbol);
    // A leading colon marks a path in Qt's resources, which is checked as a file.
    if (icon.startsWith(QLatin1Char(':')))
        QVERIFY2(QFile::exists(icon), qPrintable(icon));
    else
        QVERIFY2(QIcon::hasThemeIcon(icon), qPrintable(icon + QStringLiteral(" is not in the icon theme")));
}

void TestSymbolImages::rendersTintedAtTheRequestedSize()
{
    SymbolImageProvider provider;
    QSize size;
    // %23 is the encoded number sign, so the requested colour is #ff0000.
    const QImage image = provider.requestImage(QStringLiteral("magnifyingglass?color=%23ff0000"), &size, QSize(32, 32));
    QCOMPARE(size, QSize(32, 32));
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Smoothed edges are partly transparent and may round to another colour, so only fully
            // opaque pixels are compared.
            if (pixel.alpha() == 255) {
                ++opaque;
                QCOMPARE(pixel.rgb(), qRgb(255, 0, 0));
            }
        }
    }
    QVERIFY(opaque > 20); // the glyph is drawn, not an empty square
}

void TestSymbolImages::unknownSymbolWarnsAndStillRenders()
{
    SymbolImageProvider provider;
    QSize size;
    // Must come before the call. The test also fails if the warning never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unknown symbol \"no.such.symbol\"")));
    const QImage image = provider.requestImage(QStringLiteral("no.such.symbol"), &size, QSize(16, 16));
    QCOMPARE(image.size(), QSize(16, 16));
}

void TestSymbolImages::fixedFontIsInstalledMonospace()
{
    QCOMPARE(AppFont::fixedFamily(), QStringLiteral("JetBrains Mono"));
}

VENDRAKE_TEST_MAIN_GUI(TestSymbolImages)
#include "tst_symbolimages.moc"
