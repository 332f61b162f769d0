#include "components/UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QUrl UserFolders::home()
{
    return QUrl::fromLocalFile(QDir::homePath());
}

QUrl UserFolders::pictures()
{
    // The desktop's name for the folder (localised or moved), which need not exist.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? QUrl::fromLocalFile(folder) : home();
}
