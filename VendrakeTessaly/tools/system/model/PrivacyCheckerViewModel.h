#pragma once

#include "platform/ListModel.h"
#include "platform/Permissions.h"
#include "tools/system/model/SystemTone.h"

#include <QObject>

// One row of the privacy checker. action: "request" (the access was never asked for),
// "openSettings" (refused) or "" (nothing to do; the row is disabled).
struct PermissionRow {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(SystemTone::Tone tone MEMBER tone)
    Q_PROPERTY(QString action MEMBER action)

public:
    QString id;
    QString title;
    QString status;
    QString icon;
    SystemTone::Tone tone = SystemTone::gray;
    QString action;
};

// The privacy checker: six rows (camera, microphone, location, contacts, calendar, photos), in
// that order, with new ids at every reading. Read when attached, on refresh, after every
// answered request and when the location authorisation changes. Main thread only.
class PrivacyCheckerViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(GadgetListModel* permissions READ permissionsModel CONSTANT)

public:
    // The permissions must outlive the model.
    explicit PrivacyCheckerViewModel(Permissions& permissions, QObject* parent = nullptr);

    const QList<PermissionRow>& permissions() const { return m_permissions.rows(); }
    GadgetListModel* permissionsModel() { return &m_permissions; }

    // A row's status, tone and action for an authorisation value of a resource.
    static PermissionRow reading(Permissions::Resource resource, Permissions::Authorization value);

public slots:
    void checkAllPermissions();
    // Runs the action of the row at index, if it has one.
    void activate(int index);
    void openPrivacySettings();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit PrivacyCheckerViewModel(QObject* parent);
    void attach(Permissions& permissions);

private:
    void request(Permissions::Resource resource);

    Permissions* m_source = nullptr;
    ListModel<PermissionRow> m_permissions;
};
