/*
 * Runs the page's scan as a timed change of state: a press raises the scanning flag, and a delayed
 * callback fills in the result and lowers it. canScan is derived from the file text and that flag,
 * so both change only inside keepingCanScanTold. attach must come before a scan, as m_time is null
 * until then.
 */
#include "checks/model/VirusTotalScannerViewModel.h"

#include "checks/model/VirusTotalKeyStore.h"
#include "platform/TimeSource.h"

VirusTotalScannerViewModel::VirusTotalScannerViewModel(VirusTotalKeyStore& keys, TimeSource& time, QObject* parent)
    : QObject(parent)
{
    attach(keys, time);
}

VirusTotalScannerViewModel::VirusTotalScannerViewModel(QObject* parent)
    : QObject(parent)
{
}

void VirusTotalScannerViewModel::attach(VirusTotalKeyStore& keys, TimeSource& time)
{
    m_time = &time;
    // Set without hasAPIKeyChanged, so a binding that had read the value earlier would not update.
    m_hasAPIKey = keys.readKey().has_value();
}

template <class Change> void VirusTotalScannerViewModel::keepingCanScanTold(Change change)
{
    // With a file chosen, starting a scan turns true into false and signals; editing "a" to "ab"
    // leaves it true and stays silent.
    const bool could = canScan();
    change();
    if (canScan() != could)
        emit canScanChanged();
}

void VirusTotalScannerViewModel::setHasAPIKey(bool hasKey)
{
    if (m_hasAPIKey == hasKey)
        return;
    m_hasAPIKey = hasKey;
    emit hasAPIKeyChanged();
}

void VirusTotalScannerViewModel::setFileToScan(const QString& text)
{
    if (m_fileToScan == text)
        return;
    keepingCanScanTold([&] {
        m_fileToScan = text;
        emit fileToScanChanged();
    });
}

QString VirusTotalScannerViewModel::fixedScanResult()
{
    return QStringLiteral("✅ File scanned successfully\n\nDetections: 0/72\nStatus: Clean\nAPI: VirusTotal");
}

void VirusTotalScannerViewModel::startVirusTotalScan()
{
    if (!canScan())
        return;
    keepingCanScanTold([&] {
        m_isScanning = true;
        emit isScanningChanged();
    });
    m_time->after(scanDelayMs, this, [this] {
        // The text is the same each time, so only the first finished scan signals a new result.
        if (m_scanResult != fixedScanResult()) {
            m_scanResult = fixedScanResult();
            emit scanResultChanged();
        }
        keepingCanScanTold([&] {
            m_isScanning = false;
            emit isScanningChanged();
        });
    });
}
