/*
 * Draws the app's symbols as images for QML. An image id carries a symbol name and an optional
 * colour; the table turns the name into a theme icon or a bundled SVG, which is rendered at the
 * wanted size and then tinted. An unknown name or an icon that cannot be drawn still gives an
 * image.
 */
#include "screens/components/SymbolImages.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QUrlQuery>

namespace {

// symbol name → theme icon (Adwaita symbolic icons tint cleanly) or bundled SVG.
const QHash<QString, QString>& table()
{
    static const QHash<QString, QString> entries = {
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("dialog-information-symbolic")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("system-search-symbolic")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("dialog-question-symbolic")},
        {QStringLiteral("shield.fill"), QStringLiteral(":/VendrakeTessaly/resources/symbols/shield.fill.svg")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("window-close-symbolic")},
    };
    return entries;
}

} // namespace

namespace SymbolTable {

QString iconFor(const QString& symbol)
{
    return table().value(symbol);
}

bool contains(const QString& symbol)
{
    return table().contains(symbol);
}

QStringList symbols()
{
    return table().keys();
}

} // namespace SymbolTable

SymbolImageProvider::SymbolImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // The id "shield.fill?color=%2300ff00" splits into the symbol "shield.fill" and the tint
    // "#00ff00". Without a "?", indexOf gives -1 and left(-1) returns the whole id.
    const qsizetype queryStart = id.indexOf(QLatin1Char('?'));
    const QString symbol = id.left(queryStart);
    const QUrlQuery query(queryStart < 0 ? QString() : id.mid(queryStart + 1));
    const QColor tint(query.queryItemValue(QStringLiteral("color"), QUrl::FullyDecoded));

    QString iconName = SymbolTable::iconFor(symbol);
    if (iconName.isEmpty()) {
        qWarning("Unknown symbol \"%s\": add it to the symbol table", qUtf8Printable(symbol));
        iconName = QStringLiteral("image-missing-symbolic");
    }
    // A leading ":" marks a Qt resource path; other names are looked up in the icon theme.
    const QIcon icon = iconName.startsWith(QLatin1Char(':')) ? QIcon(iconName) : QIcon::fromTheme(iconName);

    // A request with a missing or zero side, such as 32 by 0, is drawn at 64 by 64.
    const QSize target = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(64, 64);
    QImage image = icon.pixmap(target).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A theme without the icon yields a null image, which QPainter cannot paint on, so a
    // transparent one takes its place.
    if (image.isNull()) {
        image = QImage(target, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    if (tint.isValid()) {
        QPainter painter(&image);
        // SourceIn keeps the icon's alpha and replaces its colour, so only the drawn shape is
        // tinted.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    if (size)
        *size = image.size();
    return image;
}
