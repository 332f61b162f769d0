/*
 * Runs the file scan, the full scan and the address check behind one results panel. The scans work
 * in the background and post their results to the main thread, where the model's state is changed;
 * the address check runs wholly within its call. Their reports all reach the panel through
 * showResults. m_shownFileScanId names the file scan whose report stands there, and the other
 * reports and closing the panel clear it, so that a late verdict finds nothing to replace. The
 * services must be attached before a scan or check starts, as their pointers are used untested.
 */
#include "screens/model/DashboardViewModel.h"

#include "checks/model/URLScannerClient.h"
#include "engine/RemediationTriggerSystem.h"
#include "engine/ScanEngine.h"
#include "engine/ScanRecords.h"
#include "engine/ScanReport.h"
#include "platform/Console.h"
#include "platform/MainThread.h"

#include <QLocale>
#include <QPointer>

#include <atomic>
#include <memory>

namespace {

// The report lists this many keywords and counts the rest.
constexpr qsizetype listedKeywords = 10;

void printResult(const QString& heading, const QString& report)
{
    console(heading);
    console(report);
}

} // namespace

DashboardViewModel::DashboardViewModel(ScanEngine& engine, URLScannerClient& scannerClient,
                                       RemediationTriggerManager& remediation, QObject* parent)
    : QObject(parent)
{
    attach(engine, scannerClient, remediation);
}

DashboardViewModel::DashboardViewModel(QObject* parent)
    : QObject(parent)
{
}

void DashboardViewModel::attach(ScanEngine& engine, URLScannerClient& scannerClient, RemediationTriggerManager& remediation)
{
    // Only addresses are kept: the model neither owns nor deletes the services.
    m_engine = &engine;
    m_scannerClient = &scannerClient;
    m_remediation = &remediation;
}

QString DashboardViewModel::lastScanType() const
{
    if (!m_lastScanKind)
        return QString();
    // Without a default label the compiler can point here when a kind is added that has no title
    // yet.
    switch (*m_lastScanKind) {
    case ScanKind::file:
        return QStringLiteral("FILE SCAN");
    case ScanKind::fullSystem:
        return QStringLiteral("FULL SYSTEM");
    }
    Q_UNREACHABLE();
}

void DashboardViewModel::setUrlToCheck(const QString& url)
{
    // Setting the same text again stays silent, so a two-way binding with an input field does not
    // go round in circles.
    if (m_urlToCheck == url)
        return;
    m_urlToCheck = url;
    emit urlToCheckChanged();
}

void DashboardViewModel::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    emit isScanningChanged();
}

// Fills the panel before making it visible, so whoever reacts to showScanResultsChanged finds the
// new text and title in place. Each part signals only a real change. Without a kind the title
// stays as it is, which also suits a verdict: the local report before it has already set the file
// scan's title. An empty m_lastScanKind differs from either kind, so the first scan always
// signals.
void DashboardViewModel::showResults(const QString& text, std::optional<ScanKind> kind)
{
    if (m_scanResults != text) {
        m_scanResults = text;
        emit scanResultsChanged();
    }
    if (kind && m_lastScanKind != kind) {
        m_lastScanKind = kind;
        emit lastScanTypeChanged();
    }
    if (!m_showScanResults) {
        m_showScanResults = true;
        emit showScanResultsChanged();
    }
}

void DashboardViewModel::scanPickedFile(const QUrl& fileURL)
{
    if (fileURL.isEmpty() || m_isScanning)
        return;
    // Set here, before the work is queued, so that a second request arriving before the background
    // thread starts is already turned away.
    setScanning(true);
    // The engine hands the local record to onUpdate before it asks VirusTotal anything, so the
    // local report always reaches the main thread before the verdict that completes it.
    auto seenLocal = std::make_shared<std::atomic<bool>>(false);
    // Called by the engine away from the model's thread, so the model is only tested and used
    // inside onMain. The flag is shared, not held by value, so that copies of this callback agree
    // on which call was the first: exchange returns false once, for the local record, and true
    // from then on.
    const ScanEngine::UpdateCallback onUpdate = [self = QPointer<DashboardViewModel>(this),
                                                 remediation = m_remediation, seenLocal](const ScanResultData& record) {
        if (!seenLocal->exchange(true)) {
            onMain([self, remediation, record] {
                if (self)
                    self->showFileScan(record);
                // Found threats are handed over even when the dashboard has gone meanwhile.
                if (record.threatCount > 0)
                    remediation->triggerFileScan(record.fileName, record.threatCount, record.threats);
                printResult(QStringLiteral("📊 File Scan Result:"), ScanReport::shownSingleFile(record));
            });
            return;
        }
        // A later call brings the same scan's completed record. It refreshes the report but hands
        // no threats over, as the first call has done that.
        onMain([self, record] {
            if (self)
                self->showVerdict(record);
            printResult(QStringLiteral("📊 File Scan Result:"), ScanReport::shownSingleFile(record));
        });
    };
    // A look-up that ends without a verdict replaces "Lookup in progress" with its failure.
    const ScanEngine::UpdateCallback onLookupFailed = [self = QPointer<DashboardViewModel>(this)](const ScanResultData& record) {
        onMain([self, record] {
            if (self)
                self->showVerdict(record);
        });
    };
    // The engine is captured itself instead of being reached through the model, which may be
    // destroyed while the scan runs.
    runInBackground([engine = m_engine, fileURL, onUpdate, onLookupFailed] {
        engine->scanFile(fileURL, VirusTotalUse::LookUpAndUpload, onUpdate, onLookupFailed);
    });
}

// Remembers the scan's id, so that the verdict with the same id may replace this report. Scanning
// ends here, with the local report, and not with the verdict: the user can start another scan
// while the look-up still runs.
void DashboardViewModel::showFileScan(const ScanResultData& record)
{
    m_shownFileScanId = record.id;
    showResults(ScanReport::shownSingleFile(record), ScanKind::file);
    setScanning(false);
}

// With file scan A shown and then file scan B, m_shownFileScanId holds B's id; A's late verdict
// carries A's id and is dropped here, though it is still printed to the console by its caller. No
// kind is passed, as the title already fits.
void DashboardViewModel::showVerdict(const ScanResultData& merged)
{
    // Only over the report it completes: never over a later scan's or an address check's.
    if (!m_showScanResults || merged.id != m_shownFileScanId)
        return;
    showResults(ScanReport::shownSingleFile(merged));
}

QString DashboardViewModel::scanProgress() const
{
    if (!m_fullScanFiles)
        return QString();
    // Only exactly 1 takes the singular; a scan that has just begun reads "0 files scanned".
    return QLocale().toString(*m_fullScanFiles) + (*m_fullScanFiles == 1 ? QStringLiteral(" file scanned")
                                                                         : QStringLiteral(" files scanned"));
}

// Zero and no value differ: 0 shows a count for a scan that has begun, while nullopt empties the
// text because no full scan runs.
void DashboardViewModel::setFullScanProgress(std::optional<qint64> filesScanned)
{
    if (m_fullScanFiles == filesScanned)
        return;
    m_fullScanFiles = filesScanned;
    emit scanProgressChanged();
}

void DashboardViewModel::runInlineFullScan()
{
    if (m_isScanning)
        return;
    setScanning(true);
    setFullScanProgress(0);
    // The count comes after every file, from the scanning thread: the main thread hears only the
    // newest figure, one queued call at a time, however fast files go by.
    struct Progress {
        std::atomic<qint64> files = 0;
        std::atomic<bool> queued = false;
    };
    // Shared by the scanning thread and the calls queued on the main thread, either of which may
    // be the last to need it.
    auto progress = std::make_shared<Progress>();
    ScanControl control;
    control.onProgress = [self = QPointer<DashboardViewModel>(this), progress](qint64 filesScanned, const QString&) {
        // Stored before the flag is tested, so that a call already queued can pick this count up.
        // If 1 queues a call and 2 and 3 follow before it runs, they only store their figures, and
        // the one call shows 3.
        progress->files.store(filesScanned, std::memory_order_relaxed);
        if (progress->queued.exchange(true))
            return;
        onMain([self, progress] {
            // An exchange, so the count read next is at least the one whose call found this queued.
            progress->queued.exchange(false);
            // A count that arrives after the scan has ended must not bring the progress text back
            // once showFullScan has cleared it.
            DashboardViewModel* model = self.data();
            if (model && model->m_isScanning)
                model->setFullScanProgress(progress->files.load(std::memory_order_relaxed));
        });
    };
    runInBackground([self = QPointer<DashboardViewModel>(this), engine = m_engine, remediation = m_remediation, control] {
        // Holds this background thread until the whole scan is over; the progress callback above
        // is what reports in the meantime.
        const ScanOutcome outcome = engine->fullSystemScan(VirusTotalUse::LookUpOnly, control);
        onMain([self, remediation, outcome] {
            if (self)
                self->showFullScan(outcome);
            if (outcome.threatsFound > 0) {
                // The count is of infected files, not of findings.
                remediation->triggerFullSystemScan(outcome.threatsFound, infectedFindings(outcome.results).threats);
            }
            printResult(QStringLiteral("📊 Full System Scan Complete:"), outcome.resultMessage);
        });
    });
}

// Clears the file scan's id before showing the outcome, so a verdict still on its way cannot
// overwrite the full scan's report. The progress text goes before isScanning falls, so no count is
// left standing beside a finished scan.
void DashboardViewModel::showFullScan(const ScanOutcome& outcome)
{
    setFullScanProgress(std::nullopt);
    m_shownFileScanId.clear();
    showResults(outcome.resultMessage, ScanKind::fullSystem);
    setScanning(false);
}

// The refusal is asked for first: a refused address reaches neither scanURL nor the remediation
// manager, and its report carries the refusal's message and reason. A checked address is handed to
// the manager whether valid or not, with the verdict beside it.
void DashboardViewModel::checkURL()
{
    if (m_urlToCheck.isEmpty())
        return;
    const QString address = m_urlToCheck;
    const QDateTime now = QDateTime::currentDateTime();
    const std::optional<URLCheckRefusal> refused = m_scannerClient->refusal(address);
    QString report;
    if (refused) {
        report = uncheckedURLReport(URLScannerClient::shortenedAddress(address), refused->message, refused->reason, now);
    } else {
        const URLScanResult result = m_scannerClient->scanURL(address);
        report = urlReport(address, result, true, QString(), now);
        m_remediation->triggerURLCheck(address, result.isValid);
    }
    // A pending file verdict must not replace the address report that is about to be shown.
    m_shownFileScanId.clear();
    showResults(report);
    printResult(QStringLiteral("📊 URL Check Result:"), report);
}

// Hides the panel before emptying its text, so it is not seen blank. Clearing the id keeps a
// verdict that comes later from being put into the closed panel. The last scan's kind, and with it
// the title, is kept.
void DashboardViewModel::closeScanResults()
{
    if (m_showScanResults) {
        m_showScanResults = false;
        emit showScanResultsChanged();
    }
    if (!m_scanResults.isEmpty()) {
        m_scanResults.clear();
        emit scanResultsChanged();
    }
    m_shownFileScanId.clear();
}

namespace {

QString urlReportHead(const QString& address)
{
    // Printed as it is shown: an address must not break the report's lines.
    return QStringLiteral("URL SECURITY CHECK\n=======================\n\nURL: ") + consoleName(address) + QLatin1Char('\n');
}

QString urlReportEnd(const QDateTime& checked)
{
    return QStringLiteral("\nChecked: ") + QLocale().toString(checked, QLocale::ShortFormat) + QLatin1Char('\n');
}

} // namespace

// Without a list the result is not read at all, so its isValid cannot turn into a SAFE line. With
// 12 keywords found, the report says "Threats Found: 12", lists the first ten and ends the list
// with "...and 2 more".
QString DashboardViewModel::urlReport(const QString& address, const URLScanResult& result, bool listAvailable,
                                      const QString& reason, const QDateTime& checked)
{
    if (!listAvailable)
        return uncheckedURLReport(address, URLScannerClient::listUnavailableMessage(), reason, checked);
    QString report = urlReportHead(address);
    report += QStringLiteral("Status: ") + (result.isValid ? QStringLiteral("✅ SAFE") : QStringLiteral("⚠️ DANGEROUS"))
        + QLatin1Char('\n');
    const qsizetype found = result.foundThreats.size();
    if (found > 0) {
        report += QStringLiteral("\nThreats Found: %1\n").arg(found);
        report += QStringLiteral("\nDetected Keywords:\n");
        // The smaller of the two bounds the index, so a list shorter than the limit is not read
        // past its end.
        for (qsizetype i = 0; i < qMin(found, listedKeywords); ++i)
            report += QStringLiteral("• ") + result.foundThreats.at(i) + QLatin1Char('\n');
        if (found > listedKeywords)
            report += QStringLiteral("...and %1 more\n").arg(found - listedKeywords);
    }
    report += QLatin1Char('\n') + result.message + QLatin1Char('\n');
    return report + urlReportEnd(checked);
}

// Gives a third status beside SAFE and DANGEROUS, so that an address nobody checked is not taken
// for either. An empty reason leaves no blank line behind the message.
QString DashboardViewModel::uncheckedURLReport(const QString& address, const QString& message, const QString& reason,
                                               const QDateTime& checked)
{
    QString report = urlReportHead(address);
    report += QStringLiteral("Status: ⚠️ NOT CHECKED\n");
    report += QLatin1Char('\n') + message + QLatin1Char('\n');
    if (!reason.isEmpty())
        report += reason + QLatin1Char('\n');
    return report + urlReportEnd(checked);
}
