#include "components/ScreenSetup.h"

#include "components/SymbolImages.h"

#include <QGuiApplication>
#include <QIcon>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QStandardPaths>

void prepareScreenAttributes()
{
    // Windows and the browser engine's pages share one graphics context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void configureApplication(QGuiApplication& app)
{
    app.setOrganizationName(QStringLiteral("vendrake"));
    app.setApplicationName(QStringLiteral("VendrakeTessaly"));
    app.setApplicationDisplayName(QStringLiteral("VendrakeTessaly"));
    app.setDesktopFileName(QStringLiteral("vendrake.VendrakeTessaly"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // Not every platform plugin (offscreen, minimal) reports the XDG icon folders.
    QStringList iconPaths = QIcon::themeSearchPaths();
    const QStringList xdgIcons =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory);
    for (const QString& path : xdgIcons)
        if (!iconPaths.contains(path))
            iconPaths.append(path);
    QIcon::setThemeSearchPaths(iconPaths);
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

void prepareEngine(QQmlEngine& engine)
{
    // The modules' qmldir files live below qrc:/VendrakeTessaly/; without this import path only
    // their C++ types would resolve, and their QML types only from files in the same folder.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider);
}
