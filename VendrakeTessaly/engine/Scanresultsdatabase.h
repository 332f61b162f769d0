#pragma once

#include "engine/ScanRecords.h"

#include <QList>
#include <QMutex>

// The scan records that callers choose to keep, in memory for the life of the process, oldest
// first. Nothing is removed, replaced or written to disk. Safe from any thread.
class ScanResultsDatabase {
public:
    ScanResultsDatabase() = default;
    ScanResultsDatabase(const ScanResultsDatabase&) = delete;
    ScanResultsDatabase& operator=(const ScanResultsDatabase&) = delete;

    // Appends the record and logs it; the same record saved twice is kept twice.
    void saveResult(const ScanResultData& result);

    QList<ScanResultData> storedResults() const;

private:
    mutable QMutex m_lock;
    QList<ScanResultData> m_storedResults;
};
