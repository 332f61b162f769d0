#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>

// The desktop's notification service, played by a test on a bus connection of its own (under
// with-session-bus): it records every notification it is sent.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList capabilities{QStringLiteral("body")};
    struct Received {
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Received> received;

    // Exports the service on a connection of its own; false without a session bus.
    bool exportOn(QDBusConnection& connection)
    {
        connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notification-service"));
        return connection.isConnected()
               && connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                            QDBusConnection::ExportAllSlots);
    }

    // A notification with this summary and body (hints not compared) has arrived.
    bool hasReceived(const Received& notification) const
    {
        return std::any_of(received.cbegin(), received.cend(), [&](const Received& r) {
            return r.summary == notification.summary && r.body == notification.body;
        });
    }

public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
                const QVariantMap& hints, int)
    {
        received.append({summary, body, hints});
        return uint(received.size());
    }
};
