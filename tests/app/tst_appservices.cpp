// The app's services object: one of each service, built from the configuration it was given,
// each made when first asked for, and reachable from the screens of an engine it was handed to.
#include "LocalHttpServer.h"
#include "ScreenHarness.h"

#include "app/AppServices.h"
#include "checks/model/URLScannerClient.h"
#include "checks/model/VirusTotalKeyStore.h"
#include "engine/ScanEngine.h"
#include "engine/VirusTotalService.h"
#include "platform/Console.h"
#include "platform/MainThread.h"
#include "platform/SettingsStore.h"
#include "protection/model/DownloadMonitorViewModel.h"
#include "protection/model/NetworkMonitor.h"
#include "protection/model/RansomwareShield.h"

#include <QDir>
#include <QQmlComponent>
#include <QThread>
#include <QtTest>

#include <atomic>

using Response = LocalHttpServer::Response;

namespace {

const QString listPath = QStringLiteral("/keywords.txt");

} // namespace

class TestAppServices : public QObject {
    Q_OBJECT

private slots:
    void init();
    void keywordClientIsMadeWhenFirstAskedFor();
    void servicesFollowTheConfiguration();
    void exitStopsARunningScan();
    void monitorsStartWhenFirstAskedFor();

private:
    AppConfig configFor(const LocalHttpServer& server) const;

    std::unique_ptr<LocalHttpServer> m_server;
};

void TestAppServices::init()
{
    m_server = std::make_unique<LocalHttpServer>();
    m_server->route("GET", listPath, Response::text(200, "phish\n"));
}

AppConfig TestAppServices::configFor(const LocalHttpServer& server) const
{
    AppConfig config = AppConfig::fromEnvironment();
    config.threatKeywordListURL = server.url(listPath);
    config.virusTotalAPIBase = server.url(QStringLiteral("/api/v3"));
    config.virusTotalPollDelayMs = 10;
    return config;
}

void TestAppServices::keywordClientIsMadeWhenFirstAskedFor()
{
    // The list is downloaded when the first dashboard asks for the client, not at start-up,
    // and not when the screens are merely handed the services.
    AppServices services(configFor(*m_server));
    ScreenHarness harness;
    services.provideTo(harness.engine());
    QTest::qWait(200);
    QCOMPARE(m_server->requests(listPath).size(), 0);

    URLScannerClient& client = QmlServices::of(harness.engine()).get<URLScannerClient>();
    QCOMPARE(&client, &services.urlScanner());
    QTRY_VERIFY(client.hasLoadedList());
    QCOMPARE(client.threatKeywords(), QStringList{QStringLiteral("phish")});
    QCOMPARE(m_server->requests(listPath).size(), 1);
}

void TestAppServices::servicesFollowTheConfiguration()
{
    const AppConfig config = configFor(*m_server);
    AppServices services(config);
    QCOMPARE(services.virusTotal().apiBaseURL(), config.virusTotalAPIBase);
    QCOMPARE(&services.scanEngine(), &services.scanEngine());

    // A stored key switches the engine's look-ups on; they go to the configured address.
    QVERIFY(services.virusTotalKeys().storeKey(QStringLiteral("vt-key-services")));
    m_server->route("GET", QStringLiteral("/api/v3/files/.*"),
                    Response::json(200, R"({"data":{"attributes":{"last_analysis_stats":)"
                                        R"({"malicious":0,"suspicious":0,"undetected":5,"harmless":1}}}})"));
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("notes.md"));
    writeTestFile(path);
    ConsoleCapture capture;
    std::atomic<bool> merged = false;
    services.scanEngine().scanFile(QUrl::fromLocalFile(path), VirusTotalUse::LookUpAndUpload, [&merged](const ScanResultData& record) {
        if (record.virusTotalStatus)
            merged = true;
    });
    QTRY_VERIFY(merged.load());
    QCOMPARE(m_server->requests(QStringLiteral("/api/v3/files/.*")).size(), 1);
    QVERIFY(services.virusTotalKeys().removeKey());
}

void TestAppServices::exitStopsARunningScan()
{
    const QString downloads = testEnvironment().home() + QStringLiteral("/Downloads");
    for (int i = 0; i < 200; ++i)
        writeTestFile(downloads + QStringLiteral("/notes-%1.txt").arg(i));
    ScanOutcome outcome;
    std::atomic<bool> started = false;
    {
        AppServices services(configFor(*m_server));
        ScanEngine& engine = services.scanEngine();
        ScanControl control;
        // The scan is held after its first file until the services begin to go away.
        control.onProgress = [&](qint64, const QString&) {
            if (started.exchange(true))
                return;
            for (int waited = 0; waited < 10000 && !engine.isStopping(); ++waited)
                QThread::msleep(1);
        };
        runInBackground([&] { outcome = engine.fullSystemScan(VirusTotalUse::Off, control); });
        QTRY_VERIFY(started.load());
    }
    // The services waited for the scan, which stopped instead of scanning the other files.
    QVERIFY(outcome.cancelled);
    QCOMPARE(outcome.filesScanned, 1);
    QDir(downloads).removeRecursively();
}

VENDRAKE_TEST_MAIN_GUI(TestAppServices)
#include "tst_appservices.moc"

void TestAppServices::monitorsStartWhenFirstAskedFor()
{
    // Switched on in an earlier run: nothing watches until a screen first asks for a monitor.
    const QStringList keys{"networkMonitorEnabled", "ransomwareShieldEnabled", "downloadMonitorEnabled"};
    for (const QString& key : keys)
        SettingsStore::setValue(key, true);
    ConsoleCapture console;
    {
        AppServices services(configFor(*m_server));
        ScreenHarness harness;
        services.provideTo(harness.engine());
        QVERIFY(!console.contains(QStringLiteral("🛡️ [Ransomware] Shield ENABLED - Monitoring started")));
        QVERIFY(!console.contains(QStringLiteral("📡 [NetworkMonitor] Monitor ACTIVE")));
        QVERIFY(!console.contains(QStringLiteral("✅ [DownloadMonitor] Monitoring started - App Store compliant mode")));

        const QmlServices& provided = QmlServices::of(harness.engine());
        QCOMPARE(&provided.get<RansomwareShield>(), &services.ransomwareShield());
        QCOMPARE(&provided.get<NetworkMonitor>(), &services.networkMonitor());
        QCOMPARE(&provided.get<DownloadMonitorViewModel>(), &services.downloadMonitor());
        QVERIFY(services.ransomwareShield().isMonitoring());
        QVERIFY(console.contains(QStringLiteral("📡 [NetworkMonitor] Monitor ACTIVE")));
        QVERIFY(services.downloadMonitor().isActivelyMonitoring());
    }
    for (const QString& key : keys)
        SettingsStore::remove(key);
}
