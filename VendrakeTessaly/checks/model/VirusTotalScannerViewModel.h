#pragma once

#include <QObject>
#include <QString>

class TimeSource;
class VirusTotalKeyStore;

// The VirusTotal page's state. Whether a key is stored is read once, when the page is made;
// after that only the key setup sheet changes it (setHasAPIKey), without a new read. The page's
// own scan sends nothing: 1.5 s after the press it shows the same fixed result every time.
// Each opening makes its own model. Main thread only.
class VirusTotalScannerViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasAPIKey READ hasAPIKey WRITE setHasAPIKey NOTIFY hasAPIKeyChanged)
    Q_PROPERTY(QString fileToScan READ fileToScan WRITE setFileToScan NOTIFY fileToScanChanged)
    // Empty until the first scan has finished.
    Q_PROPERTY(QString scanResult READ scanResult NOTIFY scanResultChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool canScan READ canScan NOTIFY canScanChanged)

public:
    static constexpr int scanDelayMs = 1500;

    // Reads whether the store holds a key. The clock must outlive the model.
    VirusTotalScannerViewModel(VirusTotalKeyStore& keys, TimeSource& time, QObject* parent = nullptr);

    bool hasAPIKey() const { return m_hasAPIKey; }
    void setHasAPIKey(bool hasKey);
    QString fileToScan() const { return m_fileToScan; }
    void setFileToScan(const QString& text);
    QString scanResult() const { return m_scanResult; }
    bool isScanning() const { return m_isScanning; }
    bool canScan() const { return !m_fileToScan.isEmpty() && !m_isScanning; }

    static QString fixedScanResult();

public slots:
    void startVirusTotalScan();

signals:
    void hasAPIKeyChanged();
    void fileToScanChanged();
    void scanResultChanged();
    void isScanningChanged();
    void canScanChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit VirusTotalScannerViewModel(QObject* parent);
    void attach(VirusTotalKeyStore& keys, TimeSource& time);

private:
    template <class Change> void keepingCanScanTold(Change change);

    TimeSource* m_time = nullptr;
    bool m_hasAPIKey = false;
    QString m_fileToScan;
    QString m_scanResult;
    bool m_isScanning = false;
};
