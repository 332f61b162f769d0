#pragma once

#include "platform/ListModel.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUuid>

// One installed desktop application.
struct AppItem {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString bundleID MEMBER bundleID)
    Q_PROPERTY(QString version MEMBER version)
    Q_PROPERTY(QString size MEMBER size)
    Q_PROPERTY(QString icon MEMBER icon)

public:
    QUuid id;
    QString name;
    QString bundleID; // the desktop file id without ".desktop"
    QString version;
    QString size;
    QString icon;
};

// Where the installed applications are described: folders of desktop entries, most personal
// first (an id found earlier hides the same id later), and the package database.
struct AppSources {
    QStringList applicationFolders;
    QString packageStatus = QStringLiteral("/var/lib/dpkg/status");
    QString packageInfo = QStringLiteral("/var/lib/dpkg/info");

    // The user's entries, the Flatpak exports, then the system's (XDG_DATA_DIRS).
    static AppSources forThisUser();
};

// The app scanner: the installed desktop applications, shown entries only, with the version
// and size of the package that installed them where one did. Main thread only.
class AppScannerViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(GadgetListModel* apps READ appsModel CONSTANT)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(int totalApps READ totalApps NOTIFY appsChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    explicit AppScannerViewModel(const AppSources& sources, QObject* parent = nullptr);

    const QList<AppItem>& apps() const { return m_apps.rows(); }
    GadgetListModel* appsModel() { return &m_apps; }
    bool isScanning() const { return m_scanning; }
    int totalApps() const { return int(m_apps.size()); }
    QString errorMessage() const { return m_errorMessage; }

    static QString iconForApp(const QString& name);

    struct ScanResult {
        bool ok = false;
        QString errorString;
        QList<AppItem> apps;
    };
    // One scan, sorted by name; runs on any thread.
    static ScanResult performAppScan(const AppSources& sources);

public slots:
    void scanApplications();

signals:
    void appsChanged();
    void isScanningChanged();
    void errorMessageChanged();

private:
    void setScanning(bool scanning);
    void setErrorMessage(const QString& message);

    AppSources m_sources;
    ListModel<AppItem> m_apps;
    bool m_scanning = false;
    QString m_errorMessage;
};
