#pragma once

class QGuiApplication;
class QQmlEngine;

// One place for what every process that shows the app's screens sets up: the app, its tests
// and the screenshot tool.

// Before the application object exists.
void prepareScreenAttributes();
// Right after the application object exists: names (they locate the settings file), the
// controls style, the icon theme.
void configureApplication(QGuiApplication& app);
// On each QML engine, before it loads a screen: where the modules are, the image providers the
// screens use. The services the screens reach are provided separately (QmlServices).
void prepareEngine(QQmlEngine& engine);
