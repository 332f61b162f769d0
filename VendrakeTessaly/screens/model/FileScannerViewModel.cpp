/*
 * Takes one chosen file through a scan and turns the engine's record into the texts of a result
 * card and an alert. handleFileImport selects the file and drops the old result; startFileScan
 * plays the paced steps and then scans on a background thread; finishFileScan publishes the record
 * on the main thread. The result texts are worked out from m_scanResult on each read and are empty
 * without one, so scanResultChanged is the one signal they need. The services must be attached
 * before a scan starts.
 */
#include "screens/model/FileScannerViewModel.h"

#include "engine/RemediationTriggerSystem.h"
#include "engine/ScanEngine.h"
#include "engine/ScanReport.h"
#include "platform/Console.h"
#include "platform/MainThread.h"
#include "screens/model/PacedSteps.h"

#include <QPointer>

namespace {

// Four steps of a quarter each; the bar then stands at three quarters while the engine scans.
constexpr int lastStep = 3;
constexpr int stepPauseMs = 300;

} // namespace

FileScannerViewModel::FileScannerViewModel(ScanEngine& engine, RemediationTriggerManager& remediation, QObject* parent)
    : QObject(parent)
{
    attach(engine, remediation);
}

FileScannerViewModel::FileScannerViewModel(QObject* parent)
    : QObject(parent)
{
}

void FileScannerViewModel::attach(ScanEngine& engine, RemediationTriggerManager& remediation)
{
    m_engine = &engine;
    m_remediation = &remediation;
}

QString FileScannerViewModel::resultStatus() const
{
    return m_scanResult ? ScanReport::verdictText(verdictOf(*m_scanResult)) : QString();
}

QString FileScannerViewModel::resultContent() const
{
    return m_scanResult ? ScanReport::contentText(m_scanResult->content) : QString();
}

QString FileScannerViewModel::resultDuration() const
{
    // Rounded to two decimals: a duration of 1.236 reads "1.24s".
    return m_scanResult ? QString::asprintf("%.2fs", m_scanResult->duration) : QString();
}

QStringList FileScannerViewModel::listedThreats() const
{
    QStringList names;
    if (!m_scanResult)
        return names;
    // first() must not be asked for more elements than there are, hence the smaller of limit and
    // size: two threats list two names, five list three.
    for (const ThreatDetected& threat : m_scanResult->threats.first(qMin(listedThreatLimit, m_scanResult->threats.size())))
        names << threat.name;
    return names;
}

QString FileScannerViewModel::moreThreatsText() const
{
    if (!m_scanResult || m_scanResult->threats.size() <= listedThreatLimit)
        return QString();
    // Completes listedThreats: with five threats, three are listed and this reads "+ 2 more...".
    // At exactly three there is no line.
    return QStringLiteral("+ %1 more...").arg(m_scanResult->threats.size() - listedThreatLimit);
}

// Words the verdict for the alert. A file read only in part gets its own text, so that finding
// nothing in the part read does not pass for a clean file. The name is joined on after arg() has
// run, so a "%1" within a file name stays as it is.
QString FileScannerViewModel::alertMessage() const
{
    if (!m_scanResult)
        return QString();
    const QString name = shownName(m_scanResult->fileName);
    const ContentRead& content = m_scanResult->content;
    switch (verdictOf(*m_scanResult)) {
    case FileVerdict::threats:
        return QStringLiteral("Found %1 threat(s) in ").arg(m_scanResult->threatCount) + name;
    case FileVerdict::notScanned:
        return name + QStringLiteral(" could not be scanned: ") + content.whyNotScanned;
    case FileVerdict::partlyScanned:
        return name + QStringLiteral(": no threats in the first ") + ScanReport::partRead(content)
            + QStringLiteral("; the rest was not scanned");
    case FileVerdict::clean:
        return name + QStringLiteral(" is clean!");
    }
    Q_UNREACHABLE();
}

void FileScannerViewModel::setShowResultAlert(bool show)
{
    if (m_showResultAlert == show)
        return;
    m_showResultAlert = show;
    emit showResultAlertChanged();
}

void FileScannerViewModel::setScanProgress(double progress)
{
    if (m_scanProgress == progress)
        return;
    m_scanProgress = progress;
    emit scanProgressChanged();
}

void FileScannerViewModel::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    emit isScanningChanged();
}

// Going from no result to no result is silent; anything else signals, even a record equal to the
// last, since records are not compared.
void FileScannerViewModel::setScanResult(std::optional<ScanResultData> result)
{
    if (!m_scanResult && !result)
        return;
    m_scanResult = std::move(result);
    emit scanResultChanged();
}

void FileScannerViewModel::handleFileImport(const QUrl& fileURL)
{
    if (fileURL.isEmpty())
        return;
    // Both members are set before the signal, because the properties for file and name share it.
    // The old result is then dropped, lest it stand beside the name of a file it does not belong
    // to.
    m_selectedFile = fileURL;
    m_fileName = shownName(fileURL.fileName());
    emit selectedFileChanged();
    setScanResult(std::nullopt);
    console(QStringLiteral("✅ FILE SELECTED: ") + consoleName(fileURL.fileName()));
}

void FileScannerViewModel::startFileScan()
{
    if (m_selectedFile.isEmpty() || m_isScanning)
        return;
    // Raised before the work is queued, so a second start is turned away at once. The bar goes
    // back to 0 from the 1.0 a previous scan left.
    setScanning(true);
    setScanProgress(0);
    // The background work gets its own copy: m_selectedFile belongs to the main thread and may
    // change while the scan runs.
    const QUrl fileURL = m_selectedFile;
    console(QStringLiteral("🔍 [FileScan] Starting scan: ") + consoleName(fileURL.fileName()));
    // The engine and the manager are the app's and outlive the scan; the sheet may not.
    runInBackground([self = QPointer<FileScannerViewModel>(this), engine = m_engine, remediation = m_remediation, fileURL] {
        // Only the app's end stops the steps; there is then no one left to hear of a result.
        const auto stopped = [engine] { return engine->isStopping(); };
        // The steps come before the scan and do not measure it: the engine is called only once
        // they are through. Step 3 puts the bar at 3 × 0.25 = 0.75, and finishFileScan takes it to
        // 1.0.
        const bool stepsDone = paceSteps(lastStep, stepPauseMs, stopped, [self](int step) {
            onMain([self, step] {
                if (self)
                    self->setScanProgress(step * 0.25);
            });
        });
        if (!stepsDone)
            return;
        // The only place this sheet chooses how VirusTotal takes part.
        const ScanResultData result = engine->scanFile(fileURL, VirusTotalUse::LookUpAndUpload);
        onMain([self, remediation, result] {
            if (self)
                self->finishFileScan(result);
            console({QStringLiteral("✅ [FileScan] Scan complete"),
                     QStringLiteral("📊 [FileScan] Threats: %1").arg(result.threatCount),
                     QString::asprintf("⏱️  [FileScan] Duration: %.2fs", result.duration)});
            if (result.threatCount >= 1)
                remediation->triggerFileScan(result.fileName, result.threatCount, result.threats);
        });
    });
}

// The order matters to listeners: the result is in place before isScanning falls, and the alert
// comes last because its message is made from that result and would be empty without it.
void FileScannerViewModel::finishFileScan(const ScanResultData& result)
{
    setScanProgress(1.0);
    setScanResult(result);
    setScanning(false);
    setShowResultAlert(true);
}

bool FileScannerViewModel::fixThreats()
{
    // Also guards the lines below: it is true only when a result exists, so m_scanResult may be
    // dereferenced.
    if (!resultHasThreats())
        return false;
    m_remediation->triggerFileScan(m_scanResult->fileName, m_scanResult->threatCount, m_scanResult->threats);
    return true;
}
