#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// Where the app's open panels start: a folder of the user's, as the desktop names it, never the
// folder the app was started from. For QML: UserFolders.pictures().
class UserFolders : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static QUrl home();
    // The home folder where the user has no Pictures folder.
    Q_INVOKABLE static QUrl pictures();
};
