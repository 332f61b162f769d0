/*
 * Runs the download monitor over a temporary folder, with a local HTTP server answering its
 * VirusTotal look-ups and a clock that the tests advance by hand. Each test puts files in the
 * folder, starts a pass by switching monitoring on, moving the clock or asking for a scan, and
 * then compares counters, status text, stored results, console lines and server requests. Scans
 * run on the global thread pool and their outcome reaches the monitor through queued work, so a
 * test has to let both finish before it counts anything. Totals and the on/off setting live in the
 * settings store, which is emptied before each test.
 */
#include "DownloadMonitorPasses.h"
#include "LocalHttpServer.h"
#include "MainLoop.h"
#include "ManualTimeSource.h"
#include "OtherUser.h"
#include "SparseFile.h"
#include "TestMain.h"

#include "checks/model/VirusTotalKeyStore.h"
#include "engine/LogManager.h"
#include "engine/RemediationTriggerSystem.h"
#include "engine/ScanEngine.h"
#include "engine/Scanresultsdatabase.h"
#include "engine/VirusTotalService.h"
#include "platform/Console.h"
#include "platform/SettingsStore.h"
#include "protection/model/DownloadMonitorViewModel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Response = LocalHttpServer::Response;

namespace {

const QString kApiKey = QStringLiteral("vt-key-downloads-5c2e");
// A pattern, used both to answer requests and to count them. It needs the 64 lower-case hex digits
// of a SHA-256 after the slash, so a request to /api/v3/files itself does not match.
const QString kReportPath = QStringLiteral("/api/v3/files/[0-9a-f]{64}");
const QString kActive = QStringLiteral("Monitoring active (scans when app is open)");

} // namespace

// Qt Test calls init() and cleanup() around every test function, and around every row of one with
// data, so no row sees the files or services of another.
class TestDownloadMonitor : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void onlyRegularFilesAtTheTopAreScanned();
    void threatsOfAPassAreHandedOverTogether();
    void passesEvery30Seconds();
    void requestsDuringAPassWaitForIt();
    void aTickDuringAPassIsSkipped();
    void stopWhileAPassRuns();
    void countersAndSettingOutlastTheRun();
    void unreadableFolderChangesNothing();
    void fileItMayNotReadIsNotCalledClean();
    void unchangedFileIsLookedUpOnce();
    void unknownFilesAreNeverUploaded();
    void entryReplacedAfterItsCheckIsNotScanned_data();
    void entryReplacedAfterItsCheckIsNotScanned();

private:
    QString downloads(const QString& name = QString()) const { return downloadsIn(*m_root, name); }
    // The monitor works on the fixture's own objects, so any of them that a test wants to replace
    // must be replaced before this call. The saved totals and setting are read on creation; if the
    // setting is on, a pass starts at once.
    std::unique_ptr<DownloadMonitorViewModel> makeMonitor()
    {
        return std::make_unique<DownloadMonitorViewModel>(
            DownloadMonitorViewModel::Services{*m_engine, *m_virusTotal, *m_results, *m_log, *m_remediation}, *m_time,
            downloads());
    }
    // Moves the clock by exactly one interval and returns when the pass this starts has been
    // applied. Monitoring must be on, with no pass under way.
    void nextTick(DownloadMonitorViewModel& monitor)
    {
        finishPasses(monitor, [this] { m_time->advance(DownloadMonitorViewModel::scanIntervalMs); });
    }
    // Monitoring switched on, its first pass (over a.txt and the held file) inside the held file
    // until the test releases it; none when that does not come about.
    std::unique_ptr<DownloadMonitorViewModel> monitorInsidePass(const SparseFile& held)
    {
        // The new engine has to be in place before makeMonitor(), which hands it on. The larger
        // read limit lets the scan go on reading through the whole held file instead of stopping
        // early.
        m_engine = std::make_unique<ScanEngine>(*m_virusTotal, SparseFile::holdingSize);
        writeTestFile(downloads(QStringLiteral("a.txt")));
        auto monitor = makeMonitor();
        monitor->setMonitoringEnabled(true);
        // QVERIFY returns without a value and so cannot be used in this function. Failure is
        // reported as null, which each caller checks.
        if (!held.isHolding() || !waitForReadOf(*m_console, QFileInfo(held.path()).fileName()))
            return nullptr;
        return monitor;
    }

    // Declared ahead of the services that are given it, so it is destroyed after them.
    VirusTotalKeyStore m_keys{keyring()};
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<VirusTotalService> m_virusTotal;
    std::unique_ptr<ScanEngine> m_engine;
    // Fresh for each test function, like the engine: nothing one test saves reaches another.
    std::unique_ptr<ScanResultsDatabase> m_results;
    std::unique_ptr<LogManager> m_log;
    std::unique_ptr<RemediationTriggerManager> m_remediation;
    std::unique_ptr<ManualTimeSource> m_time;
    std::unique_ptr<ConsoleCapture> m_console;
};

void TestDownloadMonitor::init()
{
    // Settings outlast a monitor. An enabled setting left by an earlier test would start a pass as
    // soon as the next monitor is made.
    removeDownloadMonitorSettings();
    // Tests begin without a key. Those that are about look-ups store one themselves.
    QVERIFY(m_keys.removeKey());
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(downloads()));
    // The server comes before the service, which is given its URL.
    m_server = std::make_unique<LocalHttpServer>();
    // The usual answer is a known file that no engine calls malicious. A test that needs another
    // one sets the route again.
    m_server->route("GET", kReportPath,
                    Response::json(200, R"({"data":{"attributes":{"last_analysis_stats":{"malicious":0,"undetected":70}}}})"));
    m_virusTotal = std::make_unique<VirusTotalService>(m_keys, m_server->url(QStringLiteral("/api/v3")), 10);
    m_engine = std::make_unique<ScanEngine>(*m_virusTotal);
    m_results = std::make_unique<ScanResultsDatabase>();
    m_log = std::make_unique<LogManager>();
    m_remediation = std::make_unique<RemediationTriggerManager>();
    m_time = std::make_unique<ManualTimeSource>();
    m_console = std::make_unique<ConsoleCapture>();
}

void TestDownloadMonitor::cleanup()
{
    // A pass may still be running on the pool and using the engine and the services, so it has to
    // end before they are destroyed.
    QThreadPool::globalInstance()->waitForDone();
    m_virusTotal.reset();
    m_engine.reset();
    m_server.reset();
    m_console.reset();
}

void TestDownloadMonitor::onlyRegularFilesAtTheTopAreScanned()
{
    // Each of these would be a finding if it were scanned.
    writeTestFile(downloads(QStringLiteral("folder/virus.exe")));
    writeTestFile(downloads(QStringLiteral(".trojan.txt")));
    writeTestFile(m_root->filePath(QStringLiteral("outside/worm.txt")));
    // The links carry telling names themselves, so following them or judging them by name would
    // both show up as threats.
    QVERIFY(QFile::link(m_root->filePath(QStringLiteral("outside/worm.txt")), downloads(QStringLiteral("worm.txt"))));
    QVERIFY(QFile::link(m_root->filePath(QStringLiteral("outside")), downloads(QStringLiteral("malware folder"))));
    // Opening a pipe for reading blocks until someone writes to it, so a scan that tried would
    // hang and not merely report a finding.
    QCOMPARE(::mkfifo(QFile::encodeName(downloads(QStringLiteral("backdoor.txt"))).constData(), 0600), 0);
    // Set before the monitor is made, because it reads its totals then. Starting from 5 and 2
    // shows that an empty pass adds nothing and does not reset them either.
    SettingsStore::setValue(QStringLiteral("downloadMonitorFilesScanned"), 5);
    SettingsStore::setValue(QStringLiteral("downloadMonitorThreatsBlocked"), 2);

    const auto monitor = makeMonitor();
    finishPasses(*monitor, [&] { monitor->setMonitoringEnabled(true); });
    QVERIFY(m_console->contains(QStringLiteral("✅ [DownloadMonitor] Scan complete - Files: 0, Threats: 0")));
    QCOMPARE(monitor->filesMonitored(), 5);
    QCOMPARE(monitor->threatsBlocked(), 2);
    // A pass that finds nothing to scan still counts as a check, unlike one that cannot list the
    // folder.
    QCOMPARE(monitor->lastCheckTime(), m_time->now());
    QCOMPARE(SettingsStore::value(QStringLiteral("downloadMonitorLastCheck")).toDateTime(), m_time->now());
    QCOMPARE(monitor->statusMessage(), kActive);
    QVERIFY(m_results->storedResults().isEmpty());
    // The hand-over of threats is queued. Without running the queue first, an empty list would
    // prove nothing.
    QVERIFY(runQueuedBlocks());
    QVERIFY(m_remediation->pendingThreats().isEmpty());
}

void TestDownloadMonitor::threatsOfAPassAreHandedOverTogether()
{
    // The name matches two threats. With the one in worm.txt that makes 3 threats from 2 infected
    // files, which keeps the two counts apart below.
    writeTestFile(downloads(QStringLiteral("trojan virus.txt")));
    writeTestFile(downloads(QStringLiteral("worm.txt")));
    writeTestFile(downloads(QStringLiteral("notes.txt")));
    const auto monitor = makeMonitor();
    finishPasses(*monitor, [&] { monitor->setMonitoringEnabled(true); });

    QCOMPARE(monitor->statusMessage(), QStringLiteral("⚠️ 3 threat(s) detected!"));
    QCOMPARE(monitor->threatsBlocked(), 3);
    QCOMPARE(monitor->filesMonitored(), 3);
    // Results are stored for each infected file, not for each threat, and notes.txt leaves none.
    // The log follows the same count.
    QCOMPARE(m_results->storedResults().size(), 2);
    QTRY_COMPARE(m_log->logs().size(), 2);
    for (const LogManager::LogEntry& entry : m_log->logs())
        QCOMPARE(entry.type, LogManager::LogType::warning);
    QVERIFY(m_console->contains(QStringLiteral("🚨 [DownloadMonitor] Threat file logged: trojan virus.txt")));
    QVERIFY(m_console->contains(QStringLiteral("🔴 [DownloadMonitor] Triggering Remediation Center...")));

    // One notification covers the whole pass, whatever the number of files or threats.
    QTRY_COMPARE(m_remediation->pendingThreats().size(), 1);
    const ThreatNotification handOff = m_remediation->pendingThreats().constFirst();
    QCOMPARE(handOff.scanType, ScanType::fullSystem);
    QCOMPARE(handOff.threatCount, 3);
    QStringList names = handOff.threats;
    // Sorted because the order in which the files were scanned is not part of what is checked.
    names.sort();
    QCOMPARE(names, QStringList({"TROJAN", "VIRUS", "WORM"}));
    QTRY_VERIFY(m_console->contains(QStringLiteral("✅ [DownloadMonitor] Remediation Center triggered with 3 threats")));

    // Nothing is remembered: the next pass hands the same findings over again.
    nextTick(*monitor);
    QCOMPARE(monitor->threatsBlocked(), 6);
    QTRY_COMPARE(m_remediation->pendingThreats().size(), 2);
}

void TestDownloadMonitor::passesEvery30Seconds()
{
    // Three files over three passes, the first on switching on and two on ticks, give the 9
    // expected below.
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        writeTestFile(downloads(QLatin1String(name)));
    const auto monitor = makeMonitor();
    finishPasses(*monitor, [&] { monitor->setMonitoringEnabled(true); });
    nextTick(*monitor);
    nextTick(*monitor);
    // Attached only after the three wanted passes, so that it counts just what the next five
    // seconds bring.
    QSignalSpy finished(monitor.get(), &DownloadMonitorViewModel::passFinished);
    m_time->advance(5000);
    // Waiting for the pool and the queue gives a pass started too early the chance to show itself
    // before the count is taken.
    QVERIFY(QThreadPool::globalInstance()->waitForDone());
    QVERIFY(runQueuedBlocks());
    QCOMPARE(finished.size(), 0);
    QCOMPARE(monitor->filesMonitored(), 9);
    // The status speaks of the last pass alone, while filesMonitored() adds up all of them.
    QCOMPARE(monitor->statusMessage(), QStringLiteral("✅ 3 file(s) scanned - Clean"));
}

void TestDownloadMonitor::requestsDuringAPassWaitForIt()
{
    writeTestFile(downloads(QStringLiteral("a.txt")));
    const auto monitor = makeMonitor();
    // Off: a request is ignored without a word.
    monitor->scanDownloadsFolder();
    QVERIFY(QThreadPool::globalInstance()->waitForDone());
    QVERIFY(!m_console->contains(downloadPassStarting));

    // However many requests come while a pass runs, one pass follows it.
    QSignalSpy finished(monitor.get(), &DownloadMonitorViewModel::passFinished);
    // Switching on starts the first pass. Both requests follow without a turn of the event loop in
    // between, so they arrive while that pass still counts as running.
    monitor->setMonitoringEnabled(true);
    monitor->scanDownloadsFolder();
    monitor->scanDownloadsFolder();
    QCOMPARE(m_console->lines().count(downloadPassStarting), 1);
    QCOMPARE(m_console->lines().count(QStringLiteral("⏳ [DownloadMonitor] A scan is running - scanning again when it ends")), 2);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 60000);
    // Two signals have arrived. Draining the pool and the queue before counting again shows that
    // the second request did not bring a third pass.
    QVERIFY(QThreadPool::globalInstance()->waitForDone());
    QVERIFY(runQueuedBlocks());
    QCOMPARE(finished.size(), 2);
    QCOMPARE(m_console->lines().count(downloadPassStarting), 2);
    // One file, counted once in each of the two passes. The stored total has to agree with the one
    // in memory.
    QCOMPARE(monitor->filesMonitored(), 2);
    QCOMPARE(SettingsStore::value(QStringLiteral("downloadMonitorFilesScanned")).toLongLong(), 2);
}

void TestDownloadMonitor::aTickDuringAPassIsSkipped()
{
    // The held file must exist before monitoring is switched on, or the first pass would not meet
    // it.
    SparseFile held(downloads(QStringLiteral("held.bin")));
    const auto monitor = monitorInsidePass(held);
    QVERIFY(monitor);
    QSignalSpy finished(monitor.get(), &DownloadMonitorViewModel::passFinished);

    // A pass longer than the interval: the tick leaves it alone and starts nothing.
    m_time->advance(DownloadMonitorViewModel::scanIntervalMs);
    QVERIFY(m_console->contains(QStringLiteral("⏭️ [DownloadMonitor] A scan is still running - skipping this one")));
    QCOMPARE(m_console->lines().count(downloadPassStarting), 1);
    held.release();
    // The pass cannot end before the release above, so its signal is still to come when the wait
    // begins.
    QVERIFY(finished.wait(60000));
    QVERIFY(QThreadPool::globalInstance()->waitForDone());
    QVERIFY(runQueuedBlocks());
    // A skipped tick is not made up for later, whereas a request during a pass is.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(monitor->filesMonitored(), 2);

    // The next tick finds no pass running.
    nextTick(*monitor);
    QCOMPARE(m_console->lines().count(downloadPassStarting), 2);
    QCOMPARE(monitor->filesMonitored(), 4);
}

void TestDownloadMonitor::stopWhileAPassRuns()
{
    SparseFile held(downloads(QStringLiteral("held.bin")));
    const auto monitor = monitorInsidePass(held);
    QVERIFY(monitor);
    QSignalSpy finished(monitor.get(), &DownloadMonitorViewModel::passFinished);
    // Switching off does not cancel the pass. The message changes at once and the timer is gone,
    // but the scan goes on inside the held file.
    monitor->setMonitoringEnabled(false);
    QCOMPARE(monitor->statusMessage(), QStringLiteral("Monitoring disabled"));
    QCOMPARE(m_time->pendingTimers(), 0);
    held.release();
    // The outcome of that last pass is still applied: its message replaces "Monitoring disabled"
    // and its files are counted.
    QVERIFY(finished.wait(60000));
    // The file cut to nothing under the read was not scanned: the pass says so, never "Clean".
    QCOMPARE(monitor->statusMessage(), QStringLiteral("⚠️ 1 file(s) could not be scanned - no threats found"));
    // Both a.txt and the held file count, although the second could not be scanned.
    QCOMPARE(monitor->filesMonitored(), 2);
}

void TestDownloadMonitor::countersAndSettingOutlastTheRun()
{
    writeTestFile(downloads(QStringLiteral("worm.txt")));
    QDateTime firstCheck;
    {
        const auto monitor = makeMonitor();
        QVERIFY(!monitor->isMonitoringEnabled());
        QVERIFY(!monitor->lastCheckTime().isValid());
        finishPasses(*monitor, [&] { monitor->setMonitoringEnabled(true); });
        firstCheck = monitor->lastCheckTime();
    }
    // One hour on, the saved time of the first check can be told apart from the time of the next
    // one.
    m_time->advance(3'600'000);
    const auto monitor = makeMonitor();
    QVERIFY(monitor->isMonitoringEnabled());
    // The second monitor has already begun a pass, but its outcome is applied only in
    // finishPasses() below. Until then the totals are those that were saved.
    QCOMPARE(monitor->filesMonitored(), 1);
    QCOMPARE(monitor->threatsBlocked(), 1);
    QCOMPARE(monitor->lastCheckTime(), firstCheck);
    // Switched on at creation: the first pass starts at once.
    finishPasses(*monitor, [] {});
    QCOMPARE(monitor->filesMonitored(), 2);
    QCOMPARE(monitor->lastCheckTime(), m_time->now());

    // Text that is not a date has to load as an invalid time. The setting is switched off as well,
    // so that the monitor made for this check starts no pass.
    SettingsStore::setValue(QStringLiteral("downloadMonitorLastCheck"), QStringLiteral("yesterday"));
    SettingsStore::setValue(QStringLiteral("downloadMonitorEnabled"), false);
    QVERIFY(!makeMonitor()->lastCheckTime().isValid());
}

void TestDownloadMonitor::unreadableFolderChangesNothing()
{
    // init() made the folder; without it the pass cannot list anything.
    QVERIFY(QDir(downloads()).removeRecursively());
    const auto monitor = makeMonitor();
    finishPasses(*monitor, [&] { monitor->setMonitoringEnabled(true); });
    QTRY_VERIFY(!m_console->lines().filter(QStringLiteral("⚠️ [DownloadMonitor] Scan error (likely permissions): Cannot read the folder")).isEmpty());
    QCOMPARE(m_console->lines().filter(QStringLiteral("❌ [DownloadMonitor] Error scanning downloads: Cannot read the folder")).size(), 1);
    QCOMPARE(monitor->filesMonitored(), 0);
    // A pass that failed leaves no time of a last check, neither in memory nor in the settings, so
    // the user is not told of a check that did not happen.
    QVERIFY(!monitor->lastCheckTime().isValid());
    QVERIFY(!SettingsStore::contains(QStringLiteral("downloadMonitorLastCheck")));
    QCOMPARE(monitor->statusMessage(), kActive);
}

void TestDownloadMonitor::fileItMayNotReadIsNotCalledClean()
{
    // Root reads files whatever their mode, so closing the file is not enough: the scan has to run
    // as someone else, and only root can switch to another user.
    if (!OtherUser::available())
        QSKIP("Only a test run as root can scan as a user without read access");
    // The other user may list the folder and read notes.txt; salaries.xlsx, a safe type whose
    // content no layer reads, is closed to it.
    writeTestFile(downloads(QStringLiteral("notes.txt")));
    writeTestFile(downloads(QStringLiteral("salaries.xlsx")));
    // The temporary directory is open to its owner alone when made. Both directories need 0755 for
    // the other user to reach the files, so that only mode 0 on salaries.xlsx stands in the way.
    for (const auto& [path, mode] : {std::pair{m_root->path(), 0755}, std::pair{downloads(), 0755},
                                     std::pair{downloads(QStringLiteral("notes.txt")), 0644},
                                     std::pair{downloads(QStringLiteral("salaries.xlsx")), 0}})
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    const auto monitor = makeMonitor();
    {
        // The switch of user lasts as long as this object, so the pass has to finish inside the
        // block.
        OtherUser::Acting otherUser;
        QVERIFY(otherUser.isActing());
        finishPasses(*monitor, [&] { monitor->setMonitoringEnabled(true); });
    }
    QCOMPARE(monitor->statusMessage(), QStringLiteral("⚠️ 1 file(s) could not be scanned - no threats found"));
    // A file that could not be read still adds to the total; only the status tells the difference.
    QCOMPARE(monitor->filesMonitored(), 2);
}

void TestDownloadMonitor::unchangedFileIsLookedUpOnce()
{
    // With a key stored, a pass looks files up as well as scanning them.
    QVERIFY(m_keys.storeKey(kApiKey));
    writeTestFile(downloads(QStringLiteral("notes.txt")));
    writeTestFile(m_root->filePath(QStringLiteral("outside/secret.txt")));
    QVERIFY(QFile::link(m_root->filePath(QStringLiteral("outside/secret.txt")), downloads(QStringLiteral("link.txt"))));
    const QString lookUpLine = QStringLiteral("🔍 [ScanEngine] Including VirusTotal scan for: notes.txt");

    const auto monitor = makeMonitor();
    finishPasses(*monitor, [&] { monitor->setMonitoringEnabled(true); });
    QCOMPARE(m_console->lines().count(lookUpLine), 1);
    // The request goes out separately from the pass, so it may reach the server after the pass has
    // ended.
    QTRY_COMPARE(m_server->requests(kReportPath).size(), 1);

    // Unchanged: the look-up is not repeated, but the file is still scanned and counted.
    nextTick(*monitor);
    nextTick(*monitor);
    QCOMPARE(m_console->lines().count(lookUpLine), 1);
    // One file in three passes: the total grows even when the look-up is left out.
    QCOMPARE(monitor->filesMonitored(), 3);

    // New content under the same name has to bring a second look-up, so the name alone cannot be
    // what marks a file as done.
    writeTestFile(downloads(QStringLiteral("notes.txt")), "plain words, and more of them");
    nextTick(*monitor);
    QCOMPARE(m_console->lines().count(lookUpLine), 2);
    QTRY_COMPARE(m_server->requests(kReportPath).size(), 2);
    // The link's target outside the folder is never scanned, let alone sent.
    QVERIFY(m_console->lines().filter(QStringLiteral("secret.txt")).isEmpty());
    QVERIFY(m_console->lines().filter(QStringLiteral("link.txt")).isEmpty());
}

void TestDownloadMonitor::unknownFilesAreNeverUploaded()
{
    QVERIFY(m_keys.storeKey(kApiKey));
    // Takes the place of the answer set in init(): the service now knows neither file.
    m_server->route("GET", kReportPath, Response::json(404, R"({"error":{"code":"NotFoundError"}})"));
    writeTestFile(downloads(QStringLiteral("salaries.ods")));
    // A name that is not UTF-8 is looked up like any other, by its own bytes.
    const QByteArray oddName = QFile::encodeName(downloads()) + "/offer\xff.pdf";
    {
        // Written with system calls because a path held as QString cannot carry the byte 0xFF
        // faithfully; it is not valid anywhere in UTF-8.
        const int fd = ::open(oddName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "draft", 5), ssize_t(5));
        ::close(fd);
    }

    const auto monitor = makeMonitor();
    finishPasses(*monitor, [&] { monitor->setMonitoringEnabled(true); });
    QTRY_COMPARE(m_console->lines().filter(QStringLiteral("File not found in database, not uploaded")).size(), 2);
    QCOMPARE(m_server->requests(kReportPath).size(), 2);
    // Uploads would go to this path, without a hash behind it. The two look-ups are not counted
    // here.
    QCOMPARE(m_server->requests(QStringLiteral("/api/v3/files")).size(), 0);
    QCOMPARE(monitor->filesMonitored(), 2);
}

void TestDownloadMonitor::entryReplacedAfterItsCheckIsNotScanned_data()
{
    QTest::addColumn<QString>("replacement");
    QTest::newRow("a link to a file outside") << "link";
    QTest::newRow("a named pipe") << "fifo";
}

// Between the check that an entry is a regular file of its own and its scan, the entry is
// replaced. The scan and the look-up are of the file that was checked, never of what now
// stands under its name.
void TestDownloadMonitor::entryReplacedAfterItsCheckIsNotScanned()
{
    QFETCH(QString, replacement);
    QVERIFY(m_keys.storeKey(kApiKey));
    const QByteArray content = "quarterly figures";
    // Were it scanned, the analyser would rate it HIGH.
    const QByteArray secret = "MZ" + QByteArray(80, ' ') + "VirtualAlloc WinExec ShellExecute GetProcAddress LoadLibrary";
    writeTestFile(downloads(QStringLiteral("report.bin")), content);
    const QString outside = m_root->filePath(QStringLiteral("outside/id_ed25519"));
    writeTestFile(outside, secret);
    // Lower-case hex, the form in which the hash stands in the look-up path.
    const auto hashOf = [](const QByteArray& bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    };

    bool replaced = false;
    DownloadMonitorViewModel::LookUps lookUps;
    const DownloadMonitorViewModel::Services services{*m_engine, *m_virusTotal, *m_results, *m_log, *m_remediation};
    // Called directly, without a monitor or a timer, because this function takes the callback that
    // runs between the check of an entry and its scan.
    const auto outcome = DownloadMonitorViewModel::performDownloadsScan(
        services, downloads(), lookUps, [&](const QString& name) {
            const QByteArray path = QFile::encodeName(downloads(name));
            // True only if the entry was removed and its replacement made. The comparison with 0
            // applies to whichever of symlink and mkfifo was chosen.
            replaced = ::unlink(path.constData()) == 0
                && (replacement == u"link" ? ::symlink(QFile::encodeName(outside).constData(), path.constData())
                                           : ::mkfifo(path.constData(), 0600))
                    == 0;
        });
    // Also proves that the callback ran. Otherwise the checks below would pass on an untouched
    // file.
    QVERIFY(replaced);
    QVERIFY(outcome);
    // The checked file is scanned although its name is gone: an unlinked file stays readable
    // through a descriptor opened before. Skipping it would give 0 here, and reopening by name
    // would reach the replacement.
    QCOMPARE(outcome->files, 1);
    QCOMPARE(outcome->threats, 0);
    QVERIFY(!outcome->unread.any());
    QTRY_COMPARE(m_server->requests(kReportPath).size(), 1);
    // The look-up must carry the hash of the original content, not of what a second read by name
    // would find.
    QCOMPARE(m_server->requests(kReportPath).constFirst().path, QStringLiteral("/api/v3/files/") + hashOf(content));
    QVERIFY(m_console->lines().filter(hashOf(secret)).isEmpty());
}

VENDRAKE_TEST_MAIN_CORE(TestDownloadMonitor)
#include "tst_downloadmonitor.moc"
