/*
 * Picks the fixed-width family once per process: JetBrains Mono when installed, otherwise the
 * family of the system's fixed font.
 */
#include "components/AppFont.h"

#include <QFontDatabase>

QString AppFont::fixedFamily()
{
    static const QString family = [] {
        const QString preferred = QStringLiteral("JetBrains Mono");
        if (QFontDatabase::families().contains(preferred))
            return preferred;
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return family;
}
