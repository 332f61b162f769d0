#include "screens/components/AppFont.h"

#include <QFontDatabase>
#include <QJSEngine>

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

AppFont* AppFont::create(QQmlEngine*, QJSEngine*)
{
    static AppFont* instance = new AppFont;
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}
