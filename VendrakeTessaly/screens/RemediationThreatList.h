#pragma once

#include "components/TimeText.h"

#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

struct ThreatNotification;

// One row of the remediation centre: a single finding's name from one hand-off. A hand-off
// carries names only, so every row is "Detected", "HIGH" and "Pending" whatever the scanner
// said; the id is new at every load, so a row never outlives the screen that made it.
struct RemediationThreat {
    Q_GADGET
    QML_VALUE_TYPE(remediationThreat)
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

// The centre's rows, in hand-off order, as the list on screen shows them.
class RemediationThreatList : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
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

    explicit RemediationThreatList(QObject* parent = nullptr);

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
};

// The badge and outline colour of a severity word, compared exactly.
QColor threatSeverityColor(const QString& severity);
