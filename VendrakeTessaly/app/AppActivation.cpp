/*
 * Watches the application state and turns a return to the active state into a scheduled scan when
 * one is due. Control goes from the state signal to the due check, into the background for the
 * scan, back to the results handler, and through a timer to the remediation manager.
 * m_scheduledScanRunning is set from the start of a run until its results arrive, so runs do not
 * overlap.
 */
#include "app/AppActivation.h"

#include "app/AppServices.h"
#include "engine/RemediationTriggerSystem.h"
#include "engine/ScheduledScanManager.h"
#include "platform/Console.h"
#include "platform/MainThread.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

AppActivation::AppActivation(QGuiApplication& app, AppServices& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
{
    connect(&app, &QGuiApplication::applicationStateChanged, this, &AppActivation::handleApplicationStateChange);
}

void AppActivation::handleApplicationStateChange(Qt::ApplicationState state)
{
    // The optional is empty until the first report, so that report is only stored. With the
    // reports active, inactive, active, the check runs once, at the third.
    const bool launchState = !m_state.has_value();
    m_state = state;
    if (!launchState && state == Qt::ApplicationActive)
        checkScheduledScan();
}

void AppActivation::checkScheduledScan()
{
    // The first activation makes the scheduled-scan manager, which asks for notification permission.
    ScheduledScanManager& manager = m_services.scheduledScans();
    if (!manager.isScheduledScanEnabled() || !manager.isScanDue() || m_scheduledScanRunning)
        return;
    console(QStringLiteral("🔍 [ScheduledScan] Scan is due - Running now..."));
    m_scheduledScanRunning = true;
    // The results may arrive after this object is gone: the guarded pointer is null by then and
    // they are dropped. The manager is captured as a raw pointer, so it must outlive the run.
    QPointer<AppActivation> self(this);
    runInBackground([self, manager = &manager] {
        manager->runScheduledScan(
            [self](bool success, const QList<ScanResultData>& results) {
                if (self)
                    self->handleScheduledScanResults(success, results);
            });
    });
}

void AppActivation::handleScheduledScanResults(bool success, const QList<ScanResultData>& results)
{
    // Cleared before the outcome is looked at, so that after a failed run the next activation can
    // try again.
    m_scheduledScanRunning = false;
    if (!success)
        return;
    const InfectedFindings infected = infectedFindings(results);
    if (infected.files == 0) {
        console(QStringLiteral("✅ [App] Scheduled scan complete - No threats found"));
        return;
    }
    // A main-loop timer, not a sleep; a precise one, since a coarse timer may fire early.
    QTimer::singleShot(handOffDelayMs, Qt::PreciseTimer, this,
                       [this, infected] { deliverScheduledThreats(infected.files, infected.threats); });
    // Logged at once, while the findings are still waiting for the timer.
    console(QStringLiteral("⚠️ [App] Scheduled scan found %1 threats").arg(infected.files));
}

void AppActivation::deliverScheduledThreats(qint64 threatCount, const QList<ThreatDetected>& findings)
{
    m_services.remediation().triggerScheduledScan(threatCount, findings);
}
