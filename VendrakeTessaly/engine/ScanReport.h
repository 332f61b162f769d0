#pragma once

#include "engine/ScanRecords.h"
#include "engine/VirusTotalService.h"

#include <QString>
#include <QStringList>

#include <optional>



// The report texts the screens show as they stand: their layout is behaviour.
namespace ScanReport {

// What the single-file report says about VirusTotal when it has no verdict to show.
enum class VirusTotalState {
    notConfigured,   // no API key stored
    keyStored,       // a key is stored, no look-up was started for this scan
    lookupInProgress, // the look-up has started and its verdict has not arrived
    lookupFailed      // the look-up ended without a verdict
};

// The report of one file. safeExtension is the lower-cased extension of a safe-type file, empty
// for any other file; layers holds one layer name per finding made, duplicates included.
QString singleFile(const QString& fileName, const QString& safeExtension, const QList<ThreatDetected>& findings,
                   double duration, const QString& status, const QStringList& layers,
                   const std::optional<VirusTotalResult>& virusTotal, VirusTotalState state);

// The report of a full-system scan; threatsFound counts infected files, not findings.
QString fullSystem(qint64 filesScanned, qint64 threatsFound, double duration, bool includeVirusTotal,
                   bool keyStored);

} // namespace ScanReport
