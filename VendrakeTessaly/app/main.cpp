#include "app/AppActivation.h"
#include "app/AppServices.h"
#include "components/ScreenSetup.h"
#include "platform/Console.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char* argv[])
{
    quietToolkitInformation();
    prepareScreenAttributes();
    QGuiApplication app(argc, argv);
    configureApplication(app);
    // The app's one set of services, before the first window: the screens' sign-in relies on the
    // session being read from the start.
    AppServices services(AppConfig::fromEnvironment());
    AppActivation activation(app, services);

    QQmlApplicationEngine engine;
    prepareEngine(engine);
    services.provideTo(engine);
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/VendrakeTessaly/app/Main.qml")));
    return app.exec();
}
