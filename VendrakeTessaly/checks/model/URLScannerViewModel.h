#pragma once

#include "checks/model/URLScannerClient.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QStringList>

#include <optional>

class TimeSource;

// The URL checker's view state: the address field, the delayed check, its result card and the
// log of the checks made while the sheet is open. The keyword list is the app's one client;
// each opening of the screen makes its own model, so the field, result and log start empty.
// Main thread only.
class URLScannerViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString urlInput READ urlInput WRITE setUrlInput NOTIFY urlInputChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool canScan READ canScan NOTIFY canScanChanged)
    Q_PROPERTY(bool hasScanResult READ hasScanResult NOTIFY scanResultChanged)
    Q_PROPERTY(URLScanResult scanResult READ scanResult NOTIFY scanResultChanged)
    // False when the address was not checked (too long, or no keyword list had loaded yet):
    // the card says so instead of calling it safe.
    Q_PROPERTY(bool scanResultChecked READ scanResultChecked NOTIFY scanResultChanged)
    // Why the address could not be checked; empty for a checked one.
    Q_PROPERTY(QString scanResultReason READ scanResultReason NOTIFY scanResultChanged)
    // The threats card's rows (the first ten) and the number left out of them.
    Q_PROPERTY(QStringList shownThreats READ shownThreats NOTIFY scanResultChanged)
    Q_PROPERTY(int moreThreats READ moreThreats NOTIFY scanResultChanged)
    Q_PROPERTY(QString scanLogs READ scanLogs NOTIFY scanLogsChanged)

    // The keyword list as the status card shows it.
    Q_PROPERTY(bool listAvailable READ listAvailable NOTIFY listChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY listChanged)
    Q_PROPERTY(QString listStatus READ listStatus NOTIFY listChanged)
    // "Last updated: ..." once a list has loaded; empty before.
    Q_PROPERTY(QString lastUpdatedLine READ lastUpdatedLine NOTIFY listChanged)

public:
    static constexpr int checkDelayMs = 500;
    static constexpr int threatRows = 10;
    static constexpr int loggedThreats = 5;

    // Both must outlive the model.
    URLScannerViewModel(URLScannerClient& client, TimeSource& time, QObject* parent = nullptr);

    QString urlInput() const { return m_urlInput; }
    void setUrlInput(const QString& text);
    bool isScanning() const { return m_isScanning; }
    bool canScan() const { return !m_urlInput.isEmpty() && !m_isScanning; }
    bool hasScanResult() const { return m_scanResult.has_value(); }
    URLScanResult scanResult() const { return m_scanResult.value_or(URLScanResult()); }
    bool scanResultChecked() const { return m_scanResultChecked; }
    QString scanResultReason() const { return m_scanResultReason; }
    QStringList shownThreats() const;
    int moreThreats() const;
    QString scanLogs() const { return m_scanLogs; }

    bool listAvailable() const;
    bool isLoading() const;
    QString listStatus() const;
    QString lastUpdatedLine() const;

    static QString emptyLog();
    // The log's time of a check: hours, minutes and seconds as the locale writes them.
    static QString logTime(const QDateTime& when, const QLocale& locale);
    // The status card's time: abbreviated month, day, year, then hours and minutes.
    static QString shortDateTime(const QDateTime& when, const QLocale& locale);
    // One check's block of the log, each line ended by a line feed.
    static QString logBlock(const QString& time, const QString& address, const URLScanResult& result);

public slots:
    // Checks the field's address half a second from now. The address is taken now: what the
    // field holds when the check runs (emptied meanwhile, say) is not what the user asked for.
    // A second request while one waits schedules a second check.
    void startScan();
    void clearLogs();
    void refreshList();

signals:
    void urlInputChanged();
    void isScanningChanged();
    void canScanChanged();
    void scanResultChanged();
    void scanLogsChanged();
    void listChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit URLScannerViewModel(QObject* parent);
    void attach(URLScannerClient& client, TimeSource& time);

private:
    void performScan(const QString& address);
    void setScanning(bool scanning);
    // Sets a member that canScan depends on, telling of it and of canScan as they change.
    template <class T> void change(T& member, const T& value, void (URLScannerViewModel::*changed)());

    URLScannerClient* m_client = nullptr;
    TimeSource* m_time = nullptr;
    QString m_urlInput;
    bool m_isScanning = false;
    std::optional<URLScanResult> m_scanResult;
    bool m_scanResultChecked = true;
    QString m_scanResultReason;
    QString m_scanLogs = emptyLog();
};
