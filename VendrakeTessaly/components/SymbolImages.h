#pragma once

#include <QQuickImageProvider>
#include <QString>

// Screens name their icons by symbol ("magnifyingglass.circle.fill"). This one table maps each
// symbol to an icon of the installed freedesktop theme, or to an SVG bundled with the app.
namespace SymbolTable {

// The theme icon name, or ":/..." for a bundled SVG; empty for a symbol the table lacks.
QString iconFor(const QString& symbol);
bool contains(const QString& symbol);
QStringList symbols();

} // namespace SymbolTable

// "image://symbol/<symbol>?color=<#rrggbb>" renders the symbol tinted with the colour (or
// untinted without one). An unknown symbol renders as the theme's missing-image icon and
// prints a warning starting "Unknown symbol".
class SymbolImageProvider : public QQuickImageProvider {
public:
    SymbolImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
