#include "app/AppActivation.h"
#include "app/AppSetup.h"
#include "platform/AuthClient.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VendrakeTessalyPlugin)

int main(int argc, char* argv[])
{
    prepareApplicationAttributes();
    QGuiApplication app(argc, argv);
    configureApplication(app);
    // Once, before the first window: the screens' sign-in calls rely on it.
    AuthClient::configure();
    AppActivation activation(app);

    QQmlApplicationEngine engine;
    prepareEngine(engine);
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/VendrakeTessaly/app/Main.qml")));
    return app.exec();
}
