#pragma once

#include "platform/Permissions.h"

#include <QObject>
#include <QVariantList>

// The privacy checker: six rows (camera, microphone, location, contacts, calendar, photos), in
// that order, each a map of id (new per reading), title, status, icon, tone and action: "request"
// (the access was never asked for), "openSettings" (refused) or "" (nothing to do; the row is
// disabled). Read when attached, on refresh, after every answered request and when the
// location authorisation changes. Main thread only.
class PrivacyCheckerViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList permissions READ permissions NOTIFY permissionsChanged)

public:
    // The permissions must outlive the model.
    explicit PrivacyCheckerViewModel(Permissions& permissions, QObject* parent = nullptr);

    QVariantList permissions() const { return m_permissions; }

    // A row's status, tone and action for an authorisation value of a resource.
    static QVariantMap reading(Permissions::Resource resource, Permissions::Authorization value);

public slots:
    void checkAllPermissions();
    // Runs the action of the row at index, if it has one.
    void activate(int index);
    void openPrivacySettings();

signals:
    void permissionsChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit PrivacyCheckerViewModel(QObject* parent);
    void attach(Permissions& permissions);

private:
    void request(Permissions::Resource resource);

    Permissions* m_source = nullptr;
    QVariantList m_permissions;
};
