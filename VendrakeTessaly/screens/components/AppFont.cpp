/*
 * Chooses the fixed-width font family on the first call and keeps that answer for the rest of the
 * process.
 */
#include "screens/components/AppFont.h"

#include "app/QmlSingleton.h"

#include <QFontDatabase>

QString AppFont::fixedFamily()
{
    static const QString family = [] {
        const QString preferred = QStringLiteral("JetBrains Mono");
        if (QFontDatabase::families().contains(preferred))
            return preferred;
        // The system's own fixed font stands in when the preferred family is not installed.
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return family;
}

AppFont* AppFont::create(QQmlEngine*, QJSEngine*)
{
    static auto* instance = new AppFont;
    return qmlSingleton(*instance);
}
