#pragma once

#include "engine/ScanRecords.h"

#include <QDateTime>
#include <QStringList>

// Findings with these names, as a scan would hand them over (severity HIGH, found now).
inline QList<ThreatDetected> findingsNamed(const QStringList& names)
{
    QList<ThreatDetected> threats;
    for (const QString& name : names)
        threats << ThreatDetected{QStringLiteral("ID-") + name, name, QStringLiteral("HIGH"), QString(),
                                  QDateTime::currentDateTime()};
    return threats;
}
