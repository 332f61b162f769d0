#pragma once

#include "engine/ScanRecords.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class RemediationTriggerManager;
class ScanEngine;

// The file-scanner sheet's work: one file of the user's choosing, four paced progress steps,
// then the engine's single-file scan on the background pool and its result on the main thread.
//
// The scan belongs to the app, not to the sheet: a sheet closed while it runs never hears of
// it again, but its findings are still handed to the remediation centre. Choosing another file
// meanwhile changes nothing of the running scan, whose result names the file it scanned.
class FileScannerViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool hasSelectedFile READ hasSelectedFile NOTIFY selectedFileChanged)
    Q_PROPERTY(QUrl selectedFile READ selectedFile NOTIFY selectedFileChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY selectedFileChanged)
    Q_PROPERTY(double scanProgress READ scanProgress NOTIFY scanProgressChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY scanResultChanged)
    Q_PROPERTY(bool resultHasThreats READ resultHasThreats NOTIFY scanResultChanged)
    // Read whole and without findings; a file not read, or read only in part, is not clean.
    Q_PROPERTY(bool resultIsClean READ resultIsClean NOTIFY scanResultChanged)
    Q_PROPERTY(QString resultStatus READ resultStatus NOTIFY scanResultChanged)
    // What was not read of the file ("Not scanned (Permission denied)"); empty when it was read whole.
    Q_PROPERTY(QString resultContent READ resultContent NOTIFY scanResultChanged)
    Q_PROPERTY(int resultThreatCount READ resultThreatCount NOTIFY scanResultChanged)
    Q_PROPERTY(QString resultDuration READ resultDuration NOTIFY scanResultChanged)
    // The names of the first threats the card lists, and the line that counts the rest.
    Q_PROPERTY(QStringList listedThreats READ listedThreats NOTIFY scanResultChanged)
    Q_PROPERTY(QString moreThreatsText READ moreThreatsText NOTIFY scanResultChanged)
    Q_PROPERTY(bool showResultAlert READ showResultAlert WRITE setShowResultAlert NOTIFY showResultAlertChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY scanResultChanged)

public:
    // The card lists this many threats and counts the rest.
    static constexpr qsizetype listedThreatLimit = 3;

    // Both outlive every scan this model starts.
    FileScannerViewModel(ScanEngine& engine, RemediationTriggerManager& remediation, QObject* parent = nullptr);

    bool isScanning() const { return m_isScanning; }
    bool hasSelectedFile() const { return !m_selectedFile.isEmpty(); }
    QUrl selectedFile() const { return m_selectedFile; }
    QString fileName() const { return m_fileName; }
    double scanProgress() const { return m_scanProgress; }
    bool hasResult() const { return m_scanResult.has_value(); }
    bool resultHasThreats() const { return m_scanResult && m_scanResult->threatCount >= 1; }
    bool resultIsClean() const { return m_scanResult && verdictOf(*m_scanResult) == FileVerdict::clean; }
    QString resultStatus() const;
    QString resultContent() const;
    int resultThreatCount() const { return m_scanResult ? int(m_scanResult->threatCount) : 0; }
    QString resultDuration() const;
    QStringList listedThreats() const;
    QString moreThreatsText() const;
    bool showResultAlert() const { return m_showResultAlert; }
    void setShowResultAlert(bool show);
    QString alertMessage() const;

public slots:
    // The file importer's choice; an empty one changes nothing.
    void handleFileImport(const QUrl& fileURL);
    void startFileScan();
    // Hands the shown result over again; false (and nothing handed over) without threats, so
    // the screen stays open.
    bool fixThreats();

signals:
    void isScanningChanged();
    void selectedFileChanged();
    void scanProgressChanged();
    void scanResultChanged();
    void showResultAlertChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit FileScannerViewModel(QObject* parent);
    void attach(ScanEngine& engine, RemediationTriggerManager& remediation);

private:
    void setScanProgress(double progress);
    void setScanning(bool scanning);
    void setScanResult(std::optional<ScanResultData> result);
    void finishFileScan(const ScanResultData& result);

    ScanEngine* m_engine = nullptr;
    RemediationTriggerManager* m_remediation = nullptr;

    bool m_isScanning = false;
    QUrl m_selectedFile;
    QString m_fileName = QStringLiteral("No file selected");
    double m_scanProgress = 0;
    std::optional<ScanResultData> m_scanResult;
    bool m_showResultAlert = false;
};
