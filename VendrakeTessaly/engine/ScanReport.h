#pragma once

#include "engine/ScanRecords.h"
#include "engine/VirusTotalService.h"

#include <QString>
#include <QStringList>

#include <optional>



// The report texts the screens show as they stand: their layout is behaviour.
namespace ScanReport {

// What the single-file report says about VirusTotal when it has no verdict to show.
using VirusTotalState = ::VirusTotalState;

// How much of the file the content layers read (the record's own fact).
using ContentRead = ::ContentRead;

// The lower-cased extension of a safe-type file (one whose content the scan leaves alone), for
// the report's "File Type" line; empty for any other file.
QString safeExtensionOf(const QString& path);

// The report of one file. safeExtension is the lower-cased extension of a safe-type file, empty
// for any other file; layers holds one layer name per finding made, duplicates included;
// virusTotalFailure, why a failed look-up gave no verdict, follows "VirusTotal: Lookup failed".
QString singleFile(const QString& fileName, const QString& safeExtension, const QList<ThreatDetected>& findings,
                   double duration, const QString& status, const QStringList& layers,
                   const std::optional<VirusTotalResult>& virusTotal, VirusTotalState state,
                   const ContentRead& content = {}, const QString& virusTotalFailure = QString());

// The report of a full-system scan; threatsFound counts infected files, not findings. While
// some files were not read, or read only in part, the scan is not called clean.
QString fullSystem(qint64 filesScanned, qint64 threatsFound, double duration, bool includeVirusTotal,
                   bool keyStored, const UnreadFiles& unread = {});

// The verdict of a scan of many files: "✅ SYSTEM CLEAN", "⚠️ THREATS DETECTED" or, with no
// threats but files not read whole, "⚠️ NOT FULLY SCANNED".
QString systemVerdictText(qint64 threatsFound, const UnreadFiles& unread);

// The single-file report as a screen shows it: a file without findings whose content was not
// read, or read only in part, has the status "⚠️ NOT SCANNED" or "⚠️ PARTLY SCANNED" in place
// of the stored status word, which stays "CLEAN" for those who read records.
QString shownSingleFile(const ScanResultData& result);

// The verdict of one file in a screen's words: "✅ CLEAN", "⚠️ THREATS DETECTED",
// "⚠️ NOT SCANNED" or "⚠️ PARTLY SCANNED".
QString verdictText(FileVerdict verdict);

// What was read of a file: "Not scanned (<why>)", "First 1 MB of 4 GB scanned", or empty when
// it was read whole.
QString contentText(const ContentRead& content);
// How much of a cut file was read: "1 MB of 4 GB".
QString partRead(const ContentRead& content);

// How many files were not read, or read only in part: "2 file(s) could not be scanned",
// "1 file(s) only partly scanned", both joined by ", ", or empty when there are none.
QString unreadFilesText(const UnreadFiles& unread);

} // namespace ScanReport
