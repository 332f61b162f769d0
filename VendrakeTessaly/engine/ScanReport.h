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
    lookupFailed,     // the look-up ended without a verdict
    notUploaded       // VirusTotal does not know the file, and this scan may not send it
};

// How much of the file the content layers read. A file they could not read is never reported
// as simply clean.
struct ContentRead {
    bool scanned = true;
    QString whyNotScanned; // when not scanned ("Permission denied", "Not a regular file", ...)
    bool cut = false;      // only the first bytesRead of fileSize bytes were read
    qint64 bytesRead = 0;
    qint64 fileSize = 0;
};

// The report of one file. safeExtension is the lower-cased extension of a safe-type file, empty
// for any other file; layers holds one layer name per finding made, duplicates included.
QString singleFile(const QString& fileName, const QString& safeExtension, const QList<ThreatDetected>& findings,
                   double duration, const QString& status, const QStringList& layers,
                   const std::optional<VirusTotalResult>& virusTotal, VirusTotalState state,
                   const ContentRead& content = {});

// The report of a full-system scan; threatsFound counts infected files, not findings, and
// filesNotScanned the files whose content could not be read.
QString fullSystem(qint64 filesScanned, qint64 threatsFound, double duration, bool includeVirusTotal,
                   bool keyStored, qint64 filesNotScanned = 0);

} // namespace ScanReport
