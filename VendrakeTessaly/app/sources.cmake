set(APP_SOURCES
    app/AppActivation.cpp app/AppActivation.h
    app/AppSetup.cpp app/AppSetup.h
    app/QmlSingleton.h
    app/AuthSession.cpp app/AuthSession.h
)
set(APP_QML
    app/Main.qml
    app/LaunchScreen.qml
    app/ContentView.qml
)
set(APP_RESOURCES
    resources/VendrakeLogo.svg
    resources/symbols/shield.fill.svg
)
