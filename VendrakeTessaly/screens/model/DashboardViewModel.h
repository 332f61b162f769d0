#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class RemediationTriggerManager;
class ScanEngine;
class URLScannerClient;
struct ScanOutcome;
struct ScanResultData;
struct URLScanResult;

// The dashboard's own work: the single-file scan, the full scan and the address check, each of
// which fills the results panel and hands what it found to the remediation centre. Each
// dashboard makes its own; the services behind it are the app's, shared by every dashboard.
//
// The two scans run on the background pool, not on the main thread: the dashboard takes no
// input while one runs (isScanning), but its window keeps drawing. Results come back on the
// main thread; a scan whose dashboard is gone by then still hands its threats over.
class DashboardViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString urlToCheck READ urlToCheck WRITE setUrlToCheck NOTIFY urlToCheckChanged)
    Q_PROPERTY(bool canCheckURL READ canCheckURL NOTIFY urlToCheckChanged)
    Q_PROPERTY(QString scanResults READ scanResults NOTIFY scanResultsChanged)
    Q_PROPERTY(bool showScanResults READ showScanResults NOTIFY showScanResultsChanged)
    Q_PROPERTY(QString lastScanType READ lastScanType NOTIFY lastScanTypeChanged)
    Q_PROPERTY(QString resultsTitle READ resultsTitle NOTIFY lastScanTypeChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    // While the full scan runs: how far it has come ("1,204 files scanned"); empty otherwise.
    Q_PROPERTY(QString scanProgress READ scanProgress NOTIFY scanProgressChanged)

public:
    // The engine must outlive every scan this model starts.
    DashboardViewModel(ScanEngine& engine, URLScannerClient& scannerClient, RemediationTriggerManager& remediation,
                       QObject* parent = nullptr);

    QString urlToCheck() const { return m_urlToCheck; }
    void setUrlToCheck(const QString& url);
    // Any character counts, a blank included.
    bool canCheckURL() const { return !m_urlToCheck.isEmpty(); }
    QString scanResults() const { return m_scanResults; }
    bool showScanResults() const { return m_showScanResults; }
    // The kind of the last scan shown, in the words of the panel's title; empty before one.
    QString lastScanType() const;
    QString resultsTitle() const { return QStringLiteral("RESULTS - ") + lastScanType(); }
    bool isScanning() const { return m_isScanning; }
    QString scanProgress() const;

    // The address check's report. `listAvailable` is false while no keyword list has ever
    // loaded: the address is then reported as not checked, with `reason` below the verdict.
    static QString urlReport(const QString& address, const URLScanResult& result, bool listAvailable,
                             const QString& reason, const QDateTime& checked);
    // The report on an address that was not checked: message stands in for the verdict.
    static QString uncheckedURLReport(const QString& address, const QString& message, const QString& reason,
                                      const QDateTime& checked);

public slots:
    // The file chosen in the open panel; an empty choice changes nothing.
    void scanPickedFile(const QUrl& fileURL);
    void runInlineFullScan();
    void checkURL();
    void closeScanResults();

signals:
    void urlToCheckChanged();
    void scanResultsChanged();
    void showScanResultsChanged();
    void lastScanTypeChanged();
    void isScanningChanged();
    void scanProgressChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit DashboardViewModel(QObject* parent);
    void attach(ScanEngine& engine, URLScannerClient& scannerClient, RemediationTriggerManager& remediation);

private:
    // The scans whose kind the title names; an address check keeps the title it found.
    enum class ScanKind { file, fullSystem };

    void showFileScan(const ScanResultData& record);
    void showVerdict(const ScanResultData& merged);
    void showFullScan(const ScanOutcome& outcome);
    void showResults(const QString& text, std::optional<ScanKind> kind = std::nullopt);
    void setScanning(bool scanning);
    void setFullScanProgress(std::optional<qint64> filesScanned);

    ScanEngine* m_engine = nullptr;
    URLScannerClient* m_scannerClient = nullptr;
    RemediationTriggerManager* m_remediation = nullptr;

    QString m_urlToCheck;
    QString m_scanResults;
    bool m_showScanResults = false;
    std::optional<ScanKind> m_lastScanKind;
    bool m_isScanning = false;
    // Files the running full scan has scanned; none while no full scan runs.
    std::optional<qint64> m_fullScanFiles;
    // The file scan whose report the panel shows; its VirusTotal verdict replaces that report.
    QString m_shownFileScanId;
};
