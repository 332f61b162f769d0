/*
 * Appends records under a mutex and hands them out as a list by value.
 */
#include "engine/Scanresultsdatabase.h"

#include "platform/Console.h"

#include <QMutexLocker>

void ScanResultsDatabase::saveResult(const ScanResultData& result)
{
    console(QStringLiteral("💾 [ScanResultsDatabase] Saving scan result: ") + result.id);
    console(QStringLiteral("   File: ") + consoleName(result.fileName));
    console(QStringLiteral("   Status: ") + result.status());
    console(QStringLiteral("   Threats: ") + QString::number(result.threatCount));
    {
        // The inner scope frees the lock before the last console line.
        QMutexLocker lock(&m_lock);
        m_storedResults.append(result);
    }
    console(QStringLiteral("✅ [ScanResultsDatabase] Result saved successfully"));
}

QList<ScanResultData> ScanResultsDatabase::storedResults() const
{
    // Held while the list is copied; later saves do not change the caller's copy.
    QMutexLocker lock(&m_lock);
    return m_storedResults;
}
