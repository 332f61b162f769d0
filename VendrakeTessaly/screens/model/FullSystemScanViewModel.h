#pragma once

#include "engine/ScanEngine.h"
#include "engine/ScanRecords.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <optional>

class RemediationTriggerManager;
class TimeSource;

// The full-system-scan sheet's work: 51 paced progress steps, then the engine's full scan on
// the background pool, its totals and infected files on the main thread, and the hand-off of
// what it found.
//
// Each START begins a run of its own with its own cancellation. CANCEL stops that run: its
// steps end, the engine's walk stops between two files, and whatever of it was already on its
// way to the main thread is dropped there, so a cancelled run shows, announces and hands over
// nothing, and a START after it never mixes with it. Closing the sheet cancels nothing: the
// run goes on, hands its findings over and only the sheet no longer hears of it.
class FullSystemScanViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool scanComplete READ scanComplete NOTIFY scanCompleteChanged)
    Q_PROPERTY(double scanProgress READ scanProgress NOTIFY scanProgressChanged)
    // The whole percent of scanProgress, cut off, not rounded: step 29 of 50 reads "57%".
    Q_PROPERTY(QString percentText READ percentText NOTIFY scanProgressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString currentFile READ currentFile NOTIFY currentFileChanged)
    Q_PROPERTY(int filesScanned READ filesScanned NOTIFY resultsChanged)
    Q_PROPERTY(int threatsFound READ threatsFound NOTIFY resultsChanged)
    // Files of the last completed scan whose content was not read, or read only in part.
    Q_PROPERTY(int filesNotScanned READ filesNotScanned NOTIFY resultsChanged)
    Q_PROPERTY(int filesPartlyScanned READ filesPartlyScanned NOTIFY resultsChanged)
    // No threats, and every file read whole.
    Q_PROPERTY(bool isClean READ isClean NOTIFY resultsChanged)
    Q_PROPERTY(QString resultStatus READ resultStatus NOTIFY resultsChanged)
    // How long the last completed scan took, measured when it ended; empty before one.
    Q_PROPERTY(QString durationText READ durationText NOTIFY resultsChanged)
    // The first infected files the card lists ({id, fileName, threatCount}), and the line
    // that counts the rest.
    Q_PROPERTY(QVariantList listedInfectedFiles READ listedInfectedFiles NOTIFY resultsChanged)
    Q_PROPERTY(QString moreInfectedText READ moreInfectedText NOTIFY resultsChanged)
    Q_PROPERTY(bool showResultAlert READ showResultAlert WRITE setShowResultAlert NOTIFY showResultAlertChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY resultsChanged)

public:
    static constexpr qsizetype listedInfectedLimit = 5;
    static constexpr int stepTotal = 50;

    // All three outlive every scan this model starts.
    FullSystemScanViewModel(ScanEngine& engine, RemediationTriggerManager& remediation, TimeSource& clock,
                            QObject* parent = nullptr);

    bool isScanning() const { return m_isScanning; }
    bool scanComplete() const { return m_scanComplete; }
    double scanProgress() const { return m_scanProgress; }
    QString percentText() const;
    QString statusText() const;
    QString currentFile() const { return m_currentFile; }
    int filesScanned() const { return int(m_filesScanned); }
    int threatsFound() const { return int(m_threatsFound); }
    int filesNotScanned() const { return int(m_unread.notScanned); }
    int filesPartlyScanned() const { return int(m_unread.partlyScanned); }
    bool isClean() const { return m_threatsFound < 1 && !m_unread.any(); }
    QString resultStatus() const;
    QString durationText() const;
    QVariantList listedInfectedFiles() const;
    QString moreInfectedText() const;
    bool showResultAlert() const { return m_showResultAlert; }
    void setShowResultAlert(bool show);
    QString alertMessage() const;

    // One step of the progress shown before the real scan.
    void showScanStep(int step, int total);

public slots:
    void startFullScan();
    void cancelFullScan();
    // Hands the last completed scan's findings over again (the screen then closes).
    void fixAllThreats();

signals:
    void isScanningChanged();
    void scanCompleteChanged();
    void scanProgressChanged();
    void statusTextChanged();
    void currentFileChanged();
    void resultsChanged();
    void showResultAlertChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit FullSystemScanViewModel(QObject* parent);
    void attach(ScanEngine& engine, RemediationTriggerManager& remediation, TimeSource& clock);

private:
    void setScanning(bool scanning);
    void setScanComplete(bool complete);
    void setScanProgress(double progress);
    void setCurrentFile(const QString& line);
    void finishFullScan(const QList<ScanResultData>& results, qint64 infectedFiles, double duration);

    ScanEngine* m_engine = nullptr;
    RemediationTriggerManager* m_remediation = nullptr;
    TimeSource* m_clock = nullptr;

    bool m_isScanning = false;
    bool m_scanComplete = false;
    double m_scanProgress = 0;
    QString m_currentFile;
    qint64 m_filesScanned = 0;
    qint64 m_threatsFound = 0;
    UnreadFiles m_unread;
    std::optional<double> m_duration;
    QList<ScanResultData> m_scanResults;
    bool m_showResultAlert = false;
    // The run whose steps and result this sheet takes; none before the first START.
    std::optional<ScanCancellation> m_run;
};
