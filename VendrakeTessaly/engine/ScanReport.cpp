#include "engine/ScanReport.h"

#include "engine/VirusTotalService.h"
#include "platform/ByteCountFormatter.h"
#include "platform/Console.h"

namespace ScanReport {

namespace {

QString seconds(double duration)
{
    // Two decimals with a point, whatever the user's locale.
    return QString::asprintf("%.2f", duration) + QLatin1Char('s');
}

QString virusTotalPart(const std::optional<VirusTotalResult>& virusTotal, VirusTotalState state)
{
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
        return QStringLiteral("VirusTotal: Lookup failed\n");
    case VirusTotalState::notUploaded:
        return QStringLiteral("VirusTotal: Not known (not uploaded)\n");
    }
    Q_UNREACHABLE();
}

QString contentPart(const ContentRead& content)
{
    if (!content.scanned)
        return QStringLiteral("Content: Not scanned (") + content.whyNotScanned + QStringLiteral(")\n");
    if (content.cut) {
        using ByteCountFormatter::Style;
        return QStringLiteral("Content: First %1 of %2 scanned\n")
            .arg(ByteCountFormatter::format(content.bytesRead, Style::binary),
                 ByteCountFormatter::format(content.fileSize, Style::binary));
    }
    return {};
}

struct SeverityGroup {
    const QString& severity;
    QString heading;
};

} // namespace

QString singleFile(const QString& fileName, const QString& safeExtension, const QList<ThreatDetected>& findings,
                   double duration, const QString& status, const QStringList& layers,
                   const std::optional<VirusTotalResult>& virusTotal, VirusTotalState state,
                   const ContentRead& content)
{
    QString report = QStringLiteral("File: ") + consoleName(fileName) + QStringLiteral("\nStatus: ") + status + QLatin1Char('\n');
    if (!safeExtension.isEmpty())
        report += QStringLiteral("File Type: Safe (") + safeExtension.toUpper() + QStringLiteral(")\n");
    if (!layers.isEmpty()) {
        QStringList distinct;
        for (const QString& layer : layers)
            if (!distinct.contains(layer))
                distinct.append(layer);
        report += QStringLiteral("Detection: ") + distinct.join(QStringLiteral(", ")) + QLatin1Char('\n');
    }
    report += QStringLiteral("Threats: ") + QString::number(findings.size()) + QLatin1Char('\n');
    report += contentPart(content);
    report += virusTotalPart(virusTotal, state);
    report += QStringLiteral("Duration: ") + seconds(duration);
    if (findings.isEmpty() && !content.scanned)
        return report + QStringLiteral("\n\n⚠️ No threats in its name; its content was not scanned");
    if (findings.isEmpty())
        return report + QStringLiteral("\n\n✅ No threats detected");

    report += QStringLiteral("\n\nThreats Found:\n");
    static const SeverityGroup groups[] = {
        {ScanWords::critical, QStringLiteral("\n🔴 CRITICAL:\n")},
        {ScanWords::high, QStringLiteral("\n🟠 HIGH:\n")},
        {ScanWords::medium, QStringLiteral("\n🟡 MEDIUM:\n")},
        {ScanWords::low, QStringLiteral("\n🟢 LOW:\n")},
    };
    for (const SeverityGroup& group : groups) {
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
                   bool keyStored, qint64 filesNotScanned)
{
    QString report = QStringLiteral("FULL SYSTEM SCAN RESULTS\n========================\n\n");
    report += QStringLiteral("Total Files Scanned: ") + QString::number(filesScanned) + QLatin1Char('\n');
    report += QStringLiteral("Total Threats Found: ") + QString::number(threatsFound) + QLatin1Char('\n');
    if (filesNotScanned > 0)
        report += QStringLiteral("Files not scanned: ") + QString::number(filesNotScanned) + QLatin1Char('\n');
    report += QStringLiteral("Duration: ") + seconds(duration) + QLatin1Char('\n');
    report += QStringLiteral("Detection: Smart Multi-Layer (Pattern + Heuristic + Advanced + Rules)\n");
    if (!keyStored)
        report += QStringLiteral("VirusTotal: Not configured (add API key in Third-Party Scanners)\n");
    else if (includeVirusTotal)
        report += QStringLiteral("VirusTotal: Enabled\n");
    report += threatsFound == 0 ? QStringLiteral("\nStatus: ✅ SYSTEM CLEAN\n")
                                : QStringLiteral("\nStatus: ⚠️ THREATS DETECTED\n");
    return report;
}

} // namespace ScanReport
