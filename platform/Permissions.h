#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// What the desktop lets the app use of privacy-protected resources, as far as the system can
// tell. Main thread only.
class Permissions : public QObject {
    Q_OBJECT

public:
    enum class Resource { camera, microphone, location, contacts, calendar, photos };
    enum class Authorization { notDetermined, restricted, denied, authorized, authorizedWhenInUse, limited, writeOnly, unknown };

    using QObject::QObject;

    virtual Authorization status(Resource resource) = 0;
    // Asks for access where the system has something to ask; answered runs on the main thread,
    // later, whatever the answer was.
    virtual void request(Resource resource, QObject* context, std::function<void()> answered) = 0;
    // Opens the desktop's privacy settings; false when there is nothing to open them with.
    virtual bool openPrivacySettings() = 0;

    // Linux: camera and microphone by access to their device nodes below devRoot, location by
    // whether GeoClue is on the system bus, the photo library by access to the Pictures folder;
    // contacts and calendar have no system-wide authorisation and stay not determined.
    static std::unique_ptr<Permissions> createSystem(const QString& devRoot = QStringLiteral("/dev"),
                                                     const QString& picturesFolder = QString());

signals:
    void locationAuthorizationChanged();
};
