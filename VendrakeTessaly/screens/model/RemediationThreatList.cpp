/*
 * Builds and serves the remediation rows: rowsFrom flattens hand-offs into rows, while find and
 * remove walk the list comparing ids. To the roles of its list base it adds one for the severity's
 * colour, which data works out on request through the function given to setSeverityColors. Both
 * data and roleNames take that role's number from severityColorRole and must keep agreeing on it.
 */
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

QString RemediationThreat::timeText() const
{
    return shortTimeText(timestamp);
}

RemediationThreatList::RemediationThreatList(QObject* parent)
    : ListModel<RemediationThreat>(parent)
{
}

QList<RemediationThreat> RemediationThreatList::rowsFrom(const QList<ThreatNotification>& notifications)
{
    // Repeated names are kept: hand-offs naming A and B, nothing, then A give the rows A, B, A
    // with three different ids.
    QList<RemediationThreat> rows;
    for (const ThreatNotification& notification : notifications)
        for (const QString& name : notification.threats)
            rows.append({uuidText(), name, detectedType, ScanWords::high, pendingStatus, notification.timestamp});
    return rows;
}

QVariant RemediationThreatList::data(const QModelIndex& index, int role) const
{
    if (role != severityColorRole())
        return ListModel::data(index, role);
    // This branch bypasses the base's data, so it has to check the index itself before at() uses
    // the row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    return m_severityColors ? m_severityColors(at(index.row()).severity) : QColor();
}

QHash<int, QByteArray> RemediationThreatList::roleNames() const
{
    QHash<int, QByteArray> names = ListModel::roleNames();
    names.insert(severityColorRole(), QByteArrayLiteral("severityColor"));
    return names;
}

// The row declares seven properties, so this is Qt::UserRole + 8; counted from the meta-object, it
// moves along when a property is added.
int RemediationThreatList::severityColorRole() const
{
    // The first role after the row's properties.
    return Qt::UserRole + 1 + RemediationThreat::staticMetaObject.propertyCount();
}

int RemediationThreatList::pendingCount() const
{
    return int(std::count_if(rows().cbegin(), rows().cend(),
                             [](const RemediationThreat& row) { return row.status == pendingStatus; }));
}

std::optional<RemediationThreat> RemediationThreatList::find(const QString& id) const
{
    for (const RemediationThreat& row : rows())
        if (row.id == id)
            return row;
    return std::nullopt;
}

void RemediationThreatList::remove(const QString& id)
{
    // Backwards, because a removal shifts only the rows after it, which have been checked; going
    // forwards would skip the row that moves into the gap.
    for (qsizetype i = size() - 1; i >= 0; --i)
        if (at(i).id == id)
            removeAt(i);
}
