/*
 * Flattens hand-off notifications into rows and then looks them up, counts them and removes them.
 * rowsFrom gives each row a fresh id, which find and remove match on, and the pending word, which
 * pendingCount compares with. The severity colours come from a separate function that needs no
 * list.
 */
#include "screens/RemediationThreatList.h"

#include "engine/RemediationTriggerSystem.h"
#include "engine/ScanRecords.h"
#include "platform/Uuid.h"
#include "components/AppPalette.h"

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
    QList<RemediationThreat> rows;
    // Names A and B in one notification and C in the next give the rows A, B, C; A and B share a
    // timestamp.
    for (const ThreatNotification& notification : notifications)
        for (const QString& name : notification.threats)
            rows.append({uuidText(), name, detectedType, ScanWords::high, pendingStatus, notification.timestamp});
    return rows;
}

int RemediationThreatList::pendingCount() const
{
    return int(std::count_if(rows().cbegin(), rows().cend(),
                             [](const RemediationThreat& row) { return row.status == pendingStatus; }));
}

std::optional<RemediationThreat> RemediationThreatList::find(const QString& id) const
{
    // The match is returned as a copy, so it stays usable after its row is removed.
    for (const RemediationThreat& row : rows())
        if (row.id == id)
            return row;
    return std::nullopt;
}

void RemediationThreatList::remove(const QString& id)
{
    // Walking from the end keeps the indexes still to be visited right when removeAt shifts the
    // later rows.
    for (qsizetype i = size() - 1; i >= 0; --i)
        if (at(i).id == id)
            removeAt(i);
}

QColor threatSeverityColor(const QString& severity)
{
    if (severity == ScanWords::critical)
        return AppPalette::dangerRed();
    if (severity == ScanWords::high)
        return AppPalette::warningAmber();
    if (severity == ScanWords::medium)
        return QColor(255, 149, 0); // the desktop's orange
    // A word matching none of the three gets green.
    return AppPalette::successGreen();
}
