#pragma once

#include "platform/ShortTimeText.h"

#include <QAbstractListModel>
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
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString severity MEMBER severity)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QDateTime timestamp MEMBER timestamp)

public:
    QString id;
    QString name;
    QString type;
    QString severity;
    QString status;
    QDateTime timestamp;

    friend bool operator==(const RemediationThreat&, const RemediationThreat&) = default;
};

// The centre's rows, in hand-off order, as the list on screen shows them. A severity's colour is
// the screen's business: the list gives the one its colours say, or none while it has none.
class RemediationThreatList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countsChanged)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY countsChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        TypeRole,
        SeverityRole,
        StatusRole,
        TimestampRole,
        TimeTextRole,
        SeverityColorRole,
    };

    using SeverityColors = QColor (*)(const QString& severity);

    explicit RemediationThreatList(QObject* parent = nullptr);
    void setSeverityColors(SeverityColors colors) { m_severityColors = colors; }

    // One row per name of every notification, oldest hand-off first; a notification without
    // names adds none.
    static QList<RemediationThreat> rowsFrom(const QList<ThreatNotification>& notifications);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<RemediationThreat>& rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }
    int pendingCount() const;
    std::optional<RemediationThreat> find(const QString& id) const;

    void replace(const QList<RemediationThreat>& rows);
    // Every row with this id; the others keep their order.
    void remove(const QString& id);

signals:
    void countsChanged();

private:
    QList<RemediationThreat> m_rows;
    SeverityColors m_severityColors = nullptr;
};
