/*
 * Runs a system scan off the main thread and turns its outcome into the values and texts a QML
 * sheet binds to. startFullScan() clears the old totals, then a background job paces the progress
 * steps, calls the engine and posts the results back, where finishFullScan() stores them and
 * signals the change. The text getters compute from those stored fields on each call, so the
 * fields must be set before resultsChanged() goes out. m_run and the job's copy must share one
 * cancellation state, because cancelFullScan() and a new start reach the job only through it.
 */
#include "screens/model/FullSystemScanViewModel.h"

#include "engine/RemediationTriggerSystem.h"
#include "engine/ScanReport.h"
#include "platform/Console.h"
#include "platform/MainThread.h"
#include "platform/TimeSource.h"
#include "screens/model/PacedSteps.h"

#include <QPointer>
#include <QVariantMap>

namespace {

// With steps 0 to 50 the pauses alone take 51 × 50 ms = 2.55 s before the engine's scan begins.
constexpr int stepPauseMs = 50;

} // namespace

FullSystemScanViewModel::FullSystemScanViewModel(ScanEngine& engine, RemediationTriggerManager& remediation,
                                                 TimeSource& clock, QObject* parent)
    : QObject(parent)
{
    attach(engine, remediation, clock);
}

FullSystemScanViewModel::FullSystemScanViewModel(QObject* parent)
    : QObject(parent)
{
}

// Must run before startFullScan() or fixAllThreats(), which use these pointers without a null
// test; the parent-only constructor leaves them null.
void FullSystemScanViewModel::attach(ScanEngine& engine, RemediationTriggerManager& remediation, TimeSource& clock)
{
    m_engine = &engine;
    m_remediation = &remediation;
    m_clock = &clock;
}

QString FullSystemScanViewModel::percentText() const
{
    // The cast drops the fraction: 29/50 times 100 comes out just under 58 in binary floating
    // point, hence 57. A negative progress reads as 0%.
    return QString::number(static_cast<int>(qMax(0.0, m_scanProgress) * 100)) + QLatin1Char('%');
}

QString FullSystemScanViewModel::statusText() const
{
    if (m_isScanning)
        return QStringLiteral("Scanning system...");
    return m_scanComplete ? QStringLiteral("Complete") : QStringLiteral("Ready");
}

QString FullSystemScanViewModel::durationText() const
{
    return m_duration ? QString::asprintf("%.1fs", *m_duration) : QString();
}

QVariantList FullSystemScanViewModel::listedInfectedFiles() const
{
    // Walks the results in their stored order and stops once five infected files are listed; files
    // without threats do not use up the limit.
    QVariantList listed;
    for (const ScanResultData& result : m_scanResults) {
        if (listed.size() == listedInfectedLimit)
            break;
        if (result.threatCount >= 1)
            listed << QVariantMap{{QStringLiteral("id"), result.id},
                                  {QStringLiteral("fileName"), shownName(result.fileName)},
                                  {QStringLiteral("threatCount"), result.threatCount}};
    }
    return listed;
}

QString FullSystemScanViewModel::moreInfectedText() const
{
    // m_threatsFound counts infected files, as the list does, so 7 found with 5 listed gives "+ 2
    // more files...", and exactly 5 gives no line.
    if (m_threatsFound <= listedInfectedLimit)
        return QString();
    return QStringLiteral("+ %1 more files...").arg(m_threatsFound - listedInfectedLimit);
}

QString FullSystemScanViewModel::resultStatus() const
{
    return ScanReport::systemVerdictText(m_threatsFound, m_unread);
}

QString FullSystemScanViewModel::alertMessage() const
{
    const QString unread = ScanReport::unreadFilesText(m_unread);
    if (m_threatsFound >= 1) {
        const QString found = QStringLiteral("Found %1 threat(s) across %2 files").arg(m_threatsFound).arg(m_filesScanned);
        return unread.isEmpty() ? found : found + QStringLiteral("; ") + unread;
    }
    if (!unread.isEmpty())
        return QStringLiteral("No threats found across %1 files, but ").arg(m_filesScanned) + unread;
    return QStringLiteral("System is clean! Scanned %1 files").arg(m_filesScanned);
}

void FullSystemScanViewModel::setShowResultAlert(bool show)
{
    if (m_showResultAlert == show)
        return;
    m_showResultAlert = show;
    emit showResultAlertChanged();
}

void FullSystemScanViewModel::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    emit isScanningChanged();
    // statusText() reads this flag too, so without this signal the bound text would go stale.
    emit statusTextChanged();
}

void FullSystemScanViewModel::setScanComplete(bool complete)
{
    if (m_scanComplete == complete)
        return;
    m_scanComplete = complete;
    emit scanCompleteChanged();
    emit statusTextChanged();
}

void FullSystemScanViewModel::setScanProgress(double progress)
{
    if (m_scanProgress == progress)
        return;
    m_scanProgress = progress;
    emit scanProgressChanged();
}

void FullSystemScanViewModel::setCurrentFile(const QString& line)
{
    if (m_currentFile == line)
        return;
    m_currentFile = line;
    emit currentFileChanged();
}

// total must not be zero. Step 50 of 50 gives 1.0, so the bar is already full when the engine's
// scan starts; the line counts steps, not files read.
void FullSystemScanViewModel::showScanStep(int step, int total)
{
    setScanProgress(double(step) / double(total));
    setCurrentFile(QStringLiteral("Scanning file %1/%2...").arg(step).arg(total));
}

void FullSystemScanViewModel::startFullScan()
{
    // The earlier run may still have blocks queued; cancelling it first makes them drop out
    // instead of overwriting this run's values.
    if (m_run)
        m_run->cancel();
    const ScanCancellation run;
    m_run = run;
    // Taken before the paced steps, so the reported duration includes their pauses.
    const QDateTime started = m_clock->now();
    setScanning(true);
    setScanComplete(false);
    m_filesScanned = 0;
    m_threatsFound = 0;
    m_unread = {};
    m_scanResults.clear();
    m_duration.reset();
    emit resultsChanged();
    setScanProgress(0);
    console(QStringLiteral("🔍 [FullScan] FULL SYSTEM SCAN STARTED"));

    // The engine and the manager are the app's and outlive the run; the sheet may not. Every
    // block this run posts checks its cancellation on the main thread, where CANCEL sets it,
    // so nothing of a cancelled run lands after the press.
    runInBackground([self = QPointer<FullSystemScanViewModel>(this), engine = m_engine, remediation = m_remediation,
                     clock = m_clock, started, run] {
        // Called on the worker thread, so it uses captured copies and does not touch the model,
        // which may be gone.
        const auto stopped = [run, engine] { return run.isCancelled() || engine->isStopping(); };
        const bool stepsDone = paceSteps(stepTotal, stepPauseMs, stopped, [self, run](int step) {
            onMain([self, run, step] {
                if (self && !run.isCancelled())
                    self->showScanStep(step, stepTotal);
            });
        });
        if (!stepsDone)
            return;
        ScanControl control;
        control.cancellation = run;
        // The only place this sheet chooses how VirusTotal takes part.
        const ScanOutcome outcome = engine->fullSystemScan(VirusTotalUse::LookUpOnly, control);
        onMain([self, remediation, clock, started, run, results = outcome.results] {
            if (run.isCancelled())
                return;
            const double duration = double(started.msecsTo(clock->now())) / 1000.0;
            const InfectedFindings infected = infectedFindings(results);
            if (self)
                self->finishFullScan(results, infected.files, duration);
            console({QStringLiteral("📊 [FullScan] SCAN COMPLETE"),
                     QString::asprintf("⏱️  [FullScan] Duration: %.2fs", duration),
                     QStringLiteral("📁 [FullScan] Files: %1").arg(results.size()),
                     QStringLiteral("⚠️  [FullScan] Threats: %1").arg(infected.files)});
            // The count is of infected files, not of findings.
            if (infected.files >= 1)
                remediation->triggerFullSystemScan(infected.files, infected.threats);
        });
    });
}

void FullSystemScanViewModel::finishFullScan(const QList<ScanResultData>& results, qint64 infectedFiles, double duration)
{
    m_scanResults = results;
    m_filesScanned = results.size();
    m_threatsFound = infectedFiles;
    m_unread = unreadFilesOf(results);
    m_duration = duration;
    emit resultsChanged();
    setScanProgress(1.0);
    setScanning(false);
    setScanComplete(true);
    // Raised last, so alertMessage() already describes this scan when the alert opens.
    setShowResultAlert(true);
}

// Leaves the totals alone, since the start of the run emptied them. After a completed scan the
// results and the "Complete" status stay, and only the progress goes back to 0.
void FullSystemScanViewModel::cancelFullScan()
{
    if (m_run)
        m_run->cancel();
    setScanning(false);
    setScanProgress(0);
    console(QStringLiteral("❌ [FullScan] SCAN CANCELLED"));
}

void FullSystemScanViewModel::fixAllThreats()
{
    m_remediation->triggerFullSystemScan(m_threatsFound, infectedFindings(m_scanResults).threats);
}
