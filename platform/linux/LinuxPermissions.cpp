/*
 * Works out what the user may access from the state of the machine, since there is no stored grant
 * to ask for: device nodes for camera and microphone, the system bus for location, folder rights
 * for pictures. Each status query looks afresh, and a request changes nothing; it only calls back,
 * after which the caller can query the status. Changes are announced for location alone, through a
 * bus watcher set up at construction.
 */
#include "platform/Permissions.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

namespace {

using Authorization = Permissions::Authorization;
using Resource = Permissions::Resource;

const QString geoclueService = QStringLiteral("org.freedesktop.GeoClue2");

// Device nodes the user may open for both reading and writing grant the resource; nodes that
// all refuse deny it; no node at all leaves it undetermined (nothing has been set up to refuse).
Authorization deviceAccess(const QDir& folder, const QStringList& patterns)
{
    // QDir::System is needed because device nodes are not regular files and would otherwise be
    // left out of the list.
    const QFileInfoList nodes = folder.entryInfoList(patterns, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    if (nodes.isEmpty())
        return Authorization::notDetermined;
    // One node that opens is enough: with video0 refused and video1 open, the camera counts as
    // authorized.
    for (const QFileInfo& node : nodes)
        if (::access(QFile::encodeName(node.filePath()).constData(), R_OK | W_OK) == 0)
            return Authorization::authorized;
    return Authorization::denied;
}

class LinuxPermissions final : public Permissions {
public:
    // An empty picturesFolder stands for the user's standard pictures location, looked up at each
    // query.
    LinuxPermissions(const QString& devRoot, QString picturesFolder)
        : m_dev(devRoot)
        , m_pictures(std::move(picturesFolder))
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        // Without a bus connection at this point no watcher exists, so later changes to the
        // location service go unannounced for the life of this object.
        if (bus.isConnected()) {
            auto* watcher = new QDBusServiceWatcher(geoclueService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
            connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &Permissions::locationAuthorizationChanged);
        }
    }

    Authorization status(Resource resource) override
    {
        switch (resource) {
        case Resource::camera:
            return deviceAccess(m_dev, {QStringLiteral("video*")});
        case Resource::microphone:
            // Capture streams only: pcmC<card>D<device>c; the p ones play.
            return deviceAccess(QDir(m_dev.filePath(QStringLiteral("snd"))), {QStringLiteral("pcmC*D*c")});
        case Resource::location:
            return locationStatus();
        case Resource::photos:
            return picturesStatus();
        case Resource::contacts:
        case Resource::calendar:
            return Authorization::notDetermined;
        }
        return Authorization::unknown;
    }

    // No Linux resource here has a prompt to show: the answer is the state as it is.
    void request(Resource, QObject* context, std::function<void()> answered) override
    {
        // The zero timer runs the callback from the event loop, after this method has returned, so
        // callers needn't expect it to re-enter them. If context is destroyed first, the callback
        // is dropped.
        QTimer::singleShot(0, context, std::move(answered));
    }

    // The first program found on the PATH decides the result: if it fails to start, the answer is
    // false and the next one is not tried.
    bool openPrivacySettings() override
    {
        // A fixed program with a fixed argument list, never a shell.
        const std::pair<const char*, QStringList> candidates[] = {
            {"gnome-control-center", {QStringLiteral("privacy")}},
            {"systemsettings", {}},
        };
        for (const auto& [program, arguments] : candidates) {
            const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
            if (!path.isEmpty())
                return QProcess::startDetached(path, arguments);
        }
        return false;
    }

private:
    Authorization locationStatus() const
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected() || !bus.interface())
            return Authorization::restricted;
        // A running service settles the answer without the blocking call below.
        if (bus.interface()->isServiceRegistered(geoclueService))
            return Authorization::notDetermined;
        // The service may be idle and started by the bus on demand, so being absent now doesn't
        // mean it isn't installed. The call blocks for at most 500 ms.
        const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                                           QStringLiteral("/org/freedesktop/DBus"),
                                                                           QStringLiteral("org.freedesktop.DBus"),
                                                                           QStringLiteral("ListActivatableNames")),
                                            QDBus::Block, 500);
        // An error or a timeout is not a ReplyMessage, so it counts as not activatable and ends as
        // restricted.
        const bool activatable = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                              && reply.arguments().constFirst().toStringList().contains(geoclueService);
        // Without the location service the machine has location switched off as a whole.
        return activatable ? Authorization::notDetermined : Authorization::restricted;
    }

    Authorization picturesStatus() const
    {
        const QString folder = m_pictures.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                                                    : m_pictures;
        const QFileInfo info(folder);
        if (!info.isDir())
            return Authorization::notDetermined;
        // Listing a folder takes the read right and reaching the files in it takes the execute
        // right; write access is not asked for.
        return ::access(QFile::encodeName(folder).constData(), R_OK | X_OK) == 0 ? Authorization::authorized
                                                                                : Authorization::denied;
    }

    QDir m_dev;
    QString m_pictures;
};

} // namespace

std::unique_ptr<Permissions> Permissions::createSystem(const QString& devRoot, const QString& picturesFolder)
{
    return std::make_unique<LinuxPermissions>(devRoot, picturesFolder);
}
