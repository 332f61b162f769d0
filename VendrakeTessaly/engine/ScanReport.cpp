/*
 * Builds the texts that people read about finished scans; it scans nothing and keeps no results.
 * singleFile() and fullSystem() append their lines in a fixed order, and the helpers for optional
 * lines return either a whole line or an empty string, so callers can append the answer unchecked.
 * shownSingleFile() works on a report made earlier and swaps its first two lines, which it can
 * find only because statusLines() builds them the same way both times.
 */
#include "engine/ScanReport.h"

#include "engine/ScanEngine.h"
#include "engine/ScannedFile.h"
#include "engine/VirusTotalService.h"
#include "platform/ByteCountFormatter.h"
#include "platform/Console.h"

namespace ScanReport {

namespace {

// The value is rounded, not cut: 2.346 gives "2.35s" and 0.004 gives "0.00s".
QString seconds(double duration)
{
    // Two decimals with a point, whatever the user's locale.
    return QString::asprintf("%.2f", duration) + QLatin1Char('s');
}

// A result outranks the state: when virusTotal holds a value, neither state nor failure is looked
// at.
QString virusTotalPart(const std::optional<VirusTotalResult>& virusTotal, VirusTotalState state,
                       const QString& failure)
{
    // The status goes in last, so a "%1" inside its text cannot be taken for a placeholder by a
    // later arg().
    if (virusTotal)
        return QStringLiteral("VirusTotal: %1/%2 engines detected threats\nVT Status: %3\n")
            .arg(virusTotal->detections)
            .arg(virusTotal->totalEngines)
            .arg(virusTotal->status);
    switch (state) {
    case VirusTotalState::notConfigured:
        return QStringLiteral("VirusTotal: Not configured\n");
    case VirusTotalState::keyStored:
        return QStringLiteral("VirusTotal: Scan Complete\n");
    case VirusTotalState::lookupInProgress:
        return QStringLiteral("VirusTotal: Lookup in progress\n");
    case VirusTotalState::lookupFailed:
        // Readers match the line's start; the reason follows it.
        if (failure.isEmpty())
            return QStringLiteral("VirusTotal: Lookup failed\n");
        return QStringLiteral("VirusTotal: Lookup failed (") + failure + QStringLiteral(")\n");
    case VirusTotalState::notUploaded:
        return QStringLiteral("VirusTotal: Not known (not uploaded)\n");
    case VirusTotalState::changedBeforeUpload:
        return QStringLiteral("VirusTotal: File not uploaded: the file changed while it was checked\n");
    // This state has to come with a result, which has returned above. Passing it with an empty
    // virusTotal would run into Q_UNREACHABLE, which is undefined behaviour.
    case VirusTotalState::verdict:
        break;
    }
    Q_UNREACHABLE();
}

QString contentPart(const ContentRead& content)
{
    // Empty means the file was read whole, and then the report gets no "Content" line at all.
    const QString text = contentText(content);
    return text.isEmpty() ? text : QStringLiteral("Content: ") + text + QLatin1Char('\n');
}

// The report's first two lines, which every single-file report starts with.
QString statusLines(const QString& fileName, const QString& status)
{
    // consoleName() is applied here and not by the callers, so a prefix rebuilt later from the
    // same name and status matches the stored one character by character.
    return QStringLiteral("File: ") + consoleName(fileName) + QStringLiteral("\nStatus: ") + status + QLatin1Char('\n');
}

struct SeverityGroup {
    // A reference, not a copy: the word must live as long as the static table in singleFile() that
    // points to it.
    const QString& severity;
    QString heading;
};

} // namespace

QString safeExtensionOf(const QString& path)
{
    // Lower-casing comes before the look-up, so "Photo.PNG" is looked up as "png". A name without
    // a dot gives an empty extension, and the answer is then empty whatever the set holds.
    const QString extension = pathExtension(fileNameOf(path)).toLower();
    return ScanEngine::safeExtensions().contains(extension) ? extension : QString();
}

QString singleFile(const QString& fileName, const QString& safeExtension, const QList<ThreatDetected>& findings,
                   double duration, const QString& status, const QStringList& layers,
                   const std::optional<VirusTotalResult>& virusTotal, VirusTotalState state,
                   const ContentRead& content, const QString& virusTotalFailure)
{
    QString report = statusLines(fileName, status);
    if (!safeExtension.isEmpty())
        report += QStringLiteral("File Type: Safe (") + safeExtension.toUpper() + QStringLiteral(")\n");
    if (!layers.isEmpty()) {
        // Keeps the order in which the layers first appear: Pattern, Rules, Pattern becomes
        // "Pattern, Rules". A hash set would lose that order.
        QStringList distinct;
        for (const QString& layer : layers)
            if (!distinct.contains(layer))
                distinct.append(layer);
        report += QStringLiteral("Detection: ") + distinct.join(QStringLiteral(", ")) + QLatin1Char('\n');
    }
    report += QStringLiteral("Threats: ") + QString::number(findings.size()) + QLatin1Char('\n');
    report += contentPart(content);
    report += virusTotalPart(virusTotal, state, virusTotalFailure);
    // No newline here, because each of the endings below starts with its own blank line.
    report += QStringLiteral("Duration: ") + seconds(duration);
    // The three endings without findings go from the weakest knowledge to the strongest, so the
    // green text is reached only when the content was scanned and not cut. A single finding skips
    // them all, even in a file that was only partly read.
    if (findings.isEmpty() && !content.scanned)
        return report + QStringLiteral("\n\n⚠️ No threats in its name; its content was not scanned");
    if (findings.isEmpty() && content.cut)
        return report + QStringLiteral("\n\n⚠️ No threats in the part that was scanned");
    if (findings.isEmpty())
        return report + QStringLiteral("\n\n✅ No threats detected");

    report += QStringLiteral("\n\nThreats Found:\n");
    // The order of this table is the order of the sections in the report, whatever order the
    // findings came in.
    static const SeverityGroup groups[] = {
        {ScanWords::critical, QStringLiteral("\n🔴 CRITICAL:\n")},
        {ScanWords::high, QStringLiteral("\n🟠 HIGH:\n")},
        {ScanWords::medium, QStringLiteral("\n🟡 MEDIUM:\n")},
        {ScanWords::low, QStringLiteral("\n🟢 LOW:\n")},
    };
    for (const SeverityGroup& group : groups) {
        // The lines are gathered before the heading is written, so a severity without findings
        // leaves no empty section. Findings low A, critical B, low C give B under CRITICAL, then A
        // and C under LOW.
        QString lines;
        for (const ThreatDetected& finding : findings)
            if (finding.severity == group.severity)
                lines += QStringLiteral("  • ") + finding.name + QLatin1Char('\n');
        if (!lines.isEmpty())
            report += group.heading + lines;
    }
    return report;
}

QString fullSystem(qint64 filesScanned, qint64 threatsFound, double duration, bool includeVirusTotal,
                   bool keyStored, const UnreadFiles& unread)
{
    QString report = QStringLiteral("FULL SYSTEM SCAN RESULTS\n========================\n\n");
    report += QStringLiteral("Total Files Scanned: ") + QString::number(filesScanned) + QLatin1Char('\n');
    report += QStringLiteral("Total Threats Found: ") + QString::number(threatsFound) + QLatin1Char('\n');
    if (unread.notScanned > 0)
        report += QStringLiteral("Files not scanned: ") + QString::number(unread.notScanned) + QLatin1Char('\n');
    if (unread.partlyScanned > 0)
        report += QStringLiteral("Files partly scanned: ") + QString::number(unread.partlyScanned) + QLatin1Char('\n');
    report += QStringLiteral("Duration: ") + seconds(duration) + QLatin1Char('\n');
    report += QStringLiteral("Detection: Smart Multi-Layer (Pattern + Heuristic + Advanced + Rules)\n");
    // A missing key is reported even if includeVirusTotal is set. With a key stored but VirusTotal
    // left out of the scan, the report has no VirusTotal line.
    if (!keyStored)
        report += QStringLiteral("VirusTotal: Not configured (add API key in Third-Party Scanners)\n");
    else if (includeVirusTotal)
        report += QStringLiteral("VirusTotal: Enabled\n");
    report += QStringLiteral("\nStatus: ") + systemVerdictText(threatsFound, unread) + QLatin1Char('\n');
    return report;
}

QString systemVerdictText(qint64 threatsFound, const UnreadFiles& unread)
{
    // Threats outrank unread files: one infected file and two unread ones still give the threats
    // verdict.
    if (threatsFound > 0)
        return verdictText(FileVerdict::threats);
    return unread.any() ? QStringLiteral("⚠️ NOT FULLY SCANNED") : QStringLiteral("✅ SYSTEM CLEAN");
}

QString shownSingleFile(const ScanResultData& result)
{
    // The verdict is worked out from the record, not from its status word, which does not tell an
    // unread file from a clean one.
    const FileVerdict verdict = verdictOf(result);
    const QString report = result.resultMessage();
    if (verdict != FileVerdict::notScanned && verdict != FileVerdict::partlyScanned)
        return report;
    const QString stored = statusLines(result.fileName, result.status());
    // A report that does not begin with exactly these two lines is returned untouched, since
    // cutting it by length would remove other text.
    if (!report.startsWith(stored))
        return report;
    QString shown = statusLines(result.fileName, verdictText(verdict));
    // Skips by the old prefix's length, so the new status may be longer or shorter. For a name
    // shown as a.txt with status CLEAN, the prefix is 26 characters and the text from the third
    // line on is kept.
    shown += QStringView(report).mid(stored.size());
    return shown;
}

QString verdictText(FileVerdict verdict)
{
    switch (verdict) {
    case FileVerdict::threats:
        return QStringLiteral("⚠️ THREATS DETECTED");
    case FileVerdict::notScanned:
        return QStringLiteral("⚠️ NOT SCANNED");
    case FileVerdict::partlyScanned:
        return QStringLiteral("⚠️ PARTLY SCANNED");
    case FileVerdict::clean:
        return QStringLiteral("✅ CLEAN");
    }
    Q_UNREACHABLE();
}

QString contentText(const ContentRead& content)
{
    // Tested before cut, so a file that was not read gives its reason and no byte counts.
    if (!content.scanned)
        return QStringLiteral("Not scanned (") + content.whyNotScanned + QLatin1Char(')');
    if (content.cut)
        return QStringLiteral("First ") + partRead(content) + QStringLiteral(" scanned");
    return {};
}

QString partRead(const ContentRead& content)
{
    using ByteCountFormatter::Style;
    return ByteCountFormatter::format(content.bytesRead(), Style::binary) + QStringLiteral(" of ")
        + ByteCountFormatter::format(content.fileSize(), Style::binary);
}

QString unreadFilesText(const UnreadFiles& unread)
{
    // Joining a list puts the comma in only when both counts are above zero; two zero counts join
    // to an empty string.
    QStringList parts;
    if (unread.notScanned > 0)
        parts << QStringLiteral("%1 file(s) could not be scanned").arg(unread.notScanned);
    if (unread.partlyScanned > 0)
        parts << QStringLiteral("%1 file(s) only partly scanned").arg(unread.partlyScanned);
    return parts.join(QStringLiteral(", "));
}

} // namespace ScanReport
