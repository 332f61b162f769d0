#include "screens/model/RemediationThreatList.h"

#include "engine/RemediationTriggerSystem.h"
#include "engine/ScanRecords.h"
#include "platform/Uuid.h"

#include <QLocale>

#include <algorithm>

namespace {
const QString detectedType = QStringLiteral("Detected");
const QString pendingStatus = QStringLiteral("Pending");
} // namespace

RemediationThreatList::RemediationThreatList(QObject* parent)
    : QAbstractListModel(parent)
{
}

QList<RemediationThreat> RemediationThreatList::rowsFrom(const QList<ThreatNotification>& notifications)
{
    QList<RemediationThreat> rows;
    for (const ThreatNotification& notification : notifications)
        for (const QString& name : notification.threats)
            rows.append({uuidText(), name, detectedType, ScanWords::high, pendingStatus, notification.timestamp});
    return rows;
}

int RemediationThreatList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant RemediationThreatList::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const RemediationThreat& row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return row.id;
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case TypeRole:
        return row.type;
    case SeverityRole:
        return row.severity;
    case StatusRole:
        return row.status;
    case TimestampRole:
        return row.timestamp;
    case TimeTextRole:
        return shortTimeText(row.timestamp);
    case SeverityColorRole:
        return m_severityColors ? m_severityColors(row.severity) : QColor();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> RemediationThreatList::roleNames() const
{
    // "threatId": a delegate's own "id" would be taken for the QML id.
    return {{IdRole, "threatId"},         {NameRole, "name"},         {TypeRole, "type"},
            {SeverityRole, "severity"},   {StatusRole, "status"},     {TimestampRole, "timestamp"},
            {TimeTextRole, "timeText"},   {SeverityColorRole, "severityColor"}};
}

int RemediationThreatList::pendingCount() const
{
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(),
                             [](const RemediationThreat& row) { return row.status == pendingStatus; }));
}

std::optional<RemediationThreat> RemediationThreatList::find(const QString& id) const
{
    for (const RemediationThreat& row : m_rows)
        if (row.id == id)
            return row;
    return std::nullopt;
}

void RemediationThreatList::replace(const QList<RemediationThreat>& rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
    emit countsChanged();
}

void RemediationThreatList::remove(const QString& id)
{
    bool removed = false;
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (m_rows.at(i).id != id)
            continue;
        beginRemoveRows(QModelIndex(), int(i), int(i));
        m_rows.removeAt(i);
        endRemoveRows();
        removed = true;
    }
    if (removed)
        emit countsChanged();
}
