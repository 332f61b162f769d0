// The app's activation handling with the real scheduled-scan manager, scan engine and
// remediation manager, the user's folders under the test's own home, and the application's
// state changes delivered through the signal the app listens to.
#include "MainLoop.h"
#include "ScreenHarness.h"

#include "app/AppActivation.h"
#include "app/AppServices.h"
#include "engine/RemediationTriggerSystem.h"
#include "engine/ScheduledScanManager.h"
#include "platform/Console.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString kDueLine = QStringLiteral("🔍 [ScheduledScan] Scan is due - Running now...");
const QString kScanStartLine = QStringLiteral("🔍 [ScanEngine] Starting full system scan...");

void writeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("plain words") != 11)
        qFatal("cannot write fixture %s", qPrintable(path));
}

void changeState(Qt::ApplicationState state)
{
    emit qGuiApp->applicationStateChanged(state);
}

} // namespace

class TestAppActivation : public QObject {
    Q_OBJECT

private slots:
    // Each test starts the app afresh: its services, scheduled scans on, daily, never run, and
    // empty user folders.
    void init();
    void cleanup();
    void launchStateIsNotAChange();
    void scansOffDoNothing();
    void dueScanRunsOnceAndHandsOffOneSecondLater();
    void recordedScanIsNotDueAgain();
    void cleanScanHandsNothingOver();

private:
    ScheduledScanManager& manager() { return m_services->scheduledScans(); }
    RemediationTriggerManager& remediation() { return m_services->remediation(); }
    QString home() const { return testEnvironment().home(); }
    void expectNoScanAfter(const QList<Qt::ApplicationState>& states);

    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<AppActivation> m_activation;
};

void TestAppActivation::init()
{
    for (const char* folder : {"/Downloads", "/Documents", "/Desktop"})
        QVERIFY(QDir(home() + QLatin1String(folder)).removeRecursively());
    SettingsStore::remove(QStringLiteral("lastScheduledScanDate"));
    // Stored before the manager exists: scheduled scans on, daily, never run.
    SettingsStore::setValue(QStringLiteral("scheduledScanEnabled"), true);
    SettingsStore::setValue(QStringLiteral("scheduledScanFrequency"), QStringLiteral("Daily"));
    m_services = std::make_unique<AppServices>(AppConfig::fromEnvironment());
    m_activation = std::make_unique<AppActivation>(*qGuiApp, *m_services);
}

void TestAppActivation::cleanup()
{
    m_activation.reset();
    m_services.reset();
}

void TestAppActivation::expectNoScanAfter(const QList<Qt::ApplicationState>& states)
{
    ConsoleCapture capture;
    for (const Qt::ApplicationState state : states)
        changeState(state);
    // A scan is started only after the due line, printed while the state changes; nothing
    // queued by the changes may start one later either.
    QVERIFY(!capture.contains(kDueLine));
    QVERIFY(runQueuedBlocks());
    QVERIFY(!capture.contains(kDueLine));
    QVERIFY(!capture.contains(kScanStartLine));
}

void TestAppActivation::launchStateIsNotAChange()
{
    expectNoScanAfter({Qt::ApplicationActive});
}

void TestAppActivation::scansOffDoNothing()
{
    manager().setScheduledScanEnabled(false);
    QVERIFY(manager().isScanDue());
    expectNoScanAfter({Qt::ApplicationInactive, Qt::ApplicationActive});
    QVERIFY(!manager().lastScanDate().isValid());
}

void TestAppActivation::dueScanRunsOnceAndHandsOffOneSecondLater()
{
    manager().setScheduledScanEnabled(true);
    writeFile(home() + "/Downloads/virus.txt");
    writeFile(home() + "/Downloads/trojan_malware.txt"); // one infected file, two findings
    writeFile(home() + "/Downloads/notes.md");
    writeFile(home() + "/Desktop/backdoor.md");
    const qsizetype before = remediation().pendingThreats().size();
    QSignalSpy recorded(&manager(), &ScheduledScanManager::lastScanDateChanged);
    ConsoleCapture capture;

    // Going inactive or to the background never scans.
    changeState(Qt::ApplicationInactive);
    changeState(Qt::ApplicationHidden);
    QVERIFY(!capture.contains(kDueLine));
    changeState(Qt::ApplicationActive);
    QVERIFY(capture.contains(kDueLine));
    // Back and forth while the first run scans: still due, but not started again.
    changeState(Qt::ApplicationInactive);
    changeState(Qt::ApplicationActive);

    QVERIFY(recorded.wait(60000));
    QElapsedTimer sinceRecorded;
    sinceRecorded.start();
    QVERIFY(qAbs(manager().lastScanDate().secsTo(QDateTime::currentDateTime())) < 5);
    QCOMPARE(ScheduledScanManager::readStoredDate(QStringLiteral("lastScheduledScanDate")), manager().lastScanDate());
    QVERIFY(capture.contains(QStringLiteral("⚠️ [App] Scheduled scan found 3 threats")));
    QCOMPARE(remediation().pendingThreats().size(), before);

    QTRY_COMPARE_WITH_TIMEOUT(remediation().pendingThreats().size(), before + 1, 5000);
    QVERIFY2(sinceRecorded.elapsed() >= AppActivation::handOffDelayMs, qPrintable(QString::number(sinceRecorded.elapsed())));
    const ThreatNotification handedOver = remediation().pendingThreats().last();
    QCOMPARE(handedOver.scanType, ScanType::scheduled);
    QCOMPARE(handedOver.threatCount, 3); // infected files, not findings
    QStringList names = handedOver.threats;
    names.sort();
    QCOMPARE(names, (QStringList{"BACKDOOR", "MALWARE", "TROJAN", "VIRUS"}));

    const QStringList printed = capture.lines();
    QCOMPARE(printed.count(kDueLine), 1);
    QCOMPARE(printed.count(kScanStartLine), 1);
    QVERIFY(printed.indexOf(QStringLiteral("⚠️ [App] Scheduled scan found 3 threats"))
            < printed.indexOf(QStringLiteral("🔴 [RemediationTrigger] SCHEDULED SCAN triggered with 3 threats")));
    QTRY_VERIFY(capture.contains(QStringLiteral("📢 [RemediationTrigger] Notification: ⚠️ Scheduled Scan: 3 threats detected")));
}

void TestAppActivation::recordedScanIsNotDueAgain()
{
    // A scheduled scan recorded a moment ago, in an earlier run of the app.
    ScheduledScanManager::storeDate(QStringLiteral("lastScheduledScanDate"), QDateTime::currentDateTime());
    QVERIFY(!manager().isScanDue());
    expectNoScanAfter({Qt::ApplicationInactive, Qt::ApplicationActive});
}

void TestAppActivation::cleanScanHandsNothingOver()
{
    manager().setLastScanDate(QDateTime::currentDateTime().addSecs(-24 * 3600));
    QVERIFY(manager().isScanDue());
    const qsizetype before = remediation().pendingThreats().size();
    QSignalSpy recorded(&manager(), &ScheduledScanManager::lastScanDateChanged);
    ConsoleCapture capture;
    changeState(Qt::ApplicationInactive);
    changeState(Qt::ApplicationActive);
    QVERIFY(recorded.wait(60000));
    QVERIFY(capture.contains(QStringLiteral("✅ [App] Scheduled scan complete - No threats found")));
    // A hand-off would follow a timer armed with the results, which have been handled.
    QVERIFY(waitPastTimersArmedBefore(AppActivation::handOffDelayMs));
    QCOMPARE(remediation().pendingThreats().size(), before);
}

VENDRAKE_TEST_MAIN_GUI(TestAppActivation)
#include "tst_appactivation.moc"
