#pragma once

#include "platform/ListModel.h"
#include "platform/ShortTimeText.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct ThreatNotification;

// One row of the remediation centre: a single finding's name from one hand-off. A hand-off
// carries names only, so every row is "Detected", "HIGH" and "Pending" whatever the scanner
// said; the id is new at every load, so a row never outlives the screen that made it.
struct RemediationThreat {
    Q_GADGET
    // "threatId": a delegate's own "id" would be taken for the QML id.
    Q_PROPERTY(QString threatId MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString severity MEMBER severity)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QDateTime timestamp MEMBER timestamp)
    Q_PROPERTY(QString timeText READ timeText)

public:
    QString id;
    QString name;
    QString type;
    QString severity;
    QString status;
    QDateTime timestamp;

    QString timeText() const;

    friend bool operator==(const RemediationThreat&, const RemediationThreat&) = default;
};

// The centre's rows, in hand-off order, as the list on screen shows them. A severity's colour is
// the screen's business: the list gives the one its colours say, or none while it has none.
class RemediationThreatList : public ListModel<RemediationThreat> {
    Q_OBJECT
    // The base's count again: the screens' type information cannot follow a template base.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Every row is "Pending" as long as it is listed, so the count tells its changes.
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY countChanged)

public:
    using SeverityColors = QColor (*)(const QString& severity);

    explicit RemediationThreatList(QObject* parent = nullptr);
    void setSeverityColors(SeverityColors colors) { m_severityColors = colors; }

    // One row per name of every notification, oldest hand-off first; a notification without
    // names adds none.
    static QList<RemediationThreat> rowsFrom(const QList<ThreatNotification>& notifications);

    int pendingCount() const;
    std::optional<RemediationThreat> find(const QString& id) const;

    // Every row with this id; the others keep their order.
    void remove(const QString& id);

    // The row's properties and "severityColor".
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    int severityColorRole() const;

    SeverityColors m_severityColors = nullptr;
};
