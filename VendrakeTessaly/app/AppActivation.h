#pragma once

#include "engine/ScanRecords.h"

#include <QList>
#include <QObject>

#include <optional>

class AppServices;
class QGuiApplication;

// What the app does each time it becomes active: on every change to the active state after the
// launch it runs a scheduled scan when one is due, in the background, handing what it finds to
// the remediation manager one second after the scan has finished.
//
// The state the app first reports after start-up is its launch state, not a change: an app
// that opens straight into the active state scans only once it has left that state and come
// back. Main thread only.
class AppActivation : public QObject {
    Q_OBJECT

public:
    // The services must outlive the activation handling.
    AppActivation(QGuiApplication& app, AppServices& services, QObject* parent = nullptr);

    static constexpr int handOffDelayMs = 1000;

private:
    void handleApplicationStateChange(Qt::ApplicationState state);
    void checkScheduledScan();
    void handleScheduledScanResults(bool success, const QList<ScanResultData>& results);
    void deliverScheduledThreats(qint64 threatCount, const QList<ThreatDetected>& findings);

    AppServices& m_services;
    std::optional<Qt::ApplicationState> m_state;
    // A run that is still scanning has not recorded its time yet, so the scan would still look
    // due: a second activation meanwhile must not start it again.
    bool m_scheduledScanRunning = false;
};
