/*
 * Opens the Downloads Monitor sheet in a test window, clicks its controls and compares what its
 * named items show with what the monitor behind it has done. openScreen() supplies the screen with
 * a monitor built from the fixture's own engine and services, so stored totals and a special
 * engine have to be in place before it is called. Clicks start passes on the global thread pool,
 * and finishPass() returns once the outcome has been applied and the texts can be read. The
 * monitor belongs to the fixture, not to the sheet, and can still be questioned after the sheet is
 * closed.
 */
#include "DownloadMonitorPasses.h"
#include "MainLoop.h"
#include "ManualTimeSource.h"
#include "NoVirusTotalKey.h"
#include "ScreenHarness.h"
#include "SparseFile.h"

#include "engine/LogManager.h"
#include "engine/RemediationTriggerSystem.h"
#include "engine/ScanEngine.h"
#include "engine/Scanresultsdatabase.h"
#include "engine/VirusTotalService.h"
#include "platform/Console.h"
#include "platform/SettingsStore.h"
#include "platform/ShortTimeText.h"
#include "protection/model/DownloadMonitorViewModel.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <memory>

namespace {

// The screen as the tools menu presents it.
const QByteArray presenter = R"(
    import QtQuick
    import VendrakeTessaly.protection
    import VendrakeTessaly.components
    Item {
        property alias showing: downloadsMonitorSheet.presented
        Sheet {
            id: downloadsMonitorSheet
            objectName: "downloadsMonitorSheet"
            minimumWidth: 650
            minimumHeight: 700
            content: Component { DownloadsMonitorView {} }
        }
    }
)";

} // namespace

class TestDownloadsMonitorView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void offShowsNeitherStatisticsNorScanNow();
    void switchingOnShowsTheStoredTotalsThenEachPass();
    void statusSaysWhatWasNotScanned_data();
    void statusSaysWhatWasNotScanned();
    void tenScanNowPressesRunOnePassAtATime();

private:
    QString downloads(const QString& name = QString()) const { return downloadsIn(*m_root, name); }
    QQuickWindow* openScreen(ScreenHarness& harness);
    QString textOf(const char* objectName) const;
    bool isShown(const char* objectName) const;
    // Runs the pass that begin() starts up to the application of its outcome.
    void finishPass(const std::function<void()>& begin) { finishPasses(*m_monitor, begin); }

    // Declared before the service that is given it, and the monitor after everything it uses:
    // members are destroyed in reverse order.
    NoVirusTotalKey m_keys;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<VirusTotalService> m_virusTotal;
    std::unique_ptr<ScanEngine> m_engine;
    std::unique_ptr<ScanResultsDatabase> m_results;
    std::unique_ptr<LogManager> m_log;
    std::unique_ptr<RemediationTriggerManager> m_remediation;
    std::unique_ptr<ManualTimeSource> m_time;
    std::unique_ptr<DownloadMonitorViewModel> m_monitor;
    // A QPointer turns null by itself when the window is destroyed, which is how a test can tell
    // that the sheet has closed.
    QPointer<QQuickWindow> m_sheet;
};

// Makes neither the monitor nor the Downloads folder. The first comes with openScreen(), the
// second with the first file written into it.
void TestDownloadsMonitorView::init()
{
    removeDownloadMonitorSettings();
    m_root = std::make_unique<QTemporaryDir>();
    m_virusTotal = std::make_unique<VirusTotalService>(m_keys, QUrl(QStringLiteral("http://127.0.0.1:9/api/v3")), 10);
    m_engine = std::make_unique<ScanEngine>(*m_virusTotal);
    m_results = std::make_unique<ScanResultsDatabase>();
    m_log = std::make_unique<LogManager>();
    m_remediation = std::make_unique<RemediationTriggerManager>();
    m_time = std::make_unique<ManualTimeSource>(QDateTime(QDate(2026, 3, 14), QTime(15, 4, 5)));
    m_sheet = nullptr;
}

void TestDownloadsMonitorView::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    // Queued blocks may still concern the monitor, so they run while it exists. After that each
    // object goes before the ones it uses: monitor, engine, service.
    QVERIFY(runQueuedBlocks());
    m_monitor.reset();
    m_engine.reset();
    m_virusTotal.reset();
}

// The sheet asks for its monitor through this provider. It is made on the first request and kept
// for later ones, so the test and the screen share one object. Returns null if the sheet did not
// open.
QQuickWindow* TestDownloadsMonitorView::openScreen(ScreenHarness& harness)
{
    harness.services().provide<DownloadMonitorViewModel>([this]() -> DownloadMonitorViewModel& {
        if (!m_monitor)
            m_monitor = std::make_unique<DownloadMonitorViewModel>(
                DownloadMonitorViewModel::Services{*m_engine, *m_virusTotal, *m_results, *m_log, *m_remediation},
                *m_time, downloads());
        return *m_monitor;
    });
    m_sheet = harness.presentSheet(presenter, "showing", QStringLiteral("downloadsMonitorSheet"));
    return m_sheet;
}

QString TestDownloadsMonitorView::textOf(const char* objectName) const
{
    QQuickItem* item = ScreenHarness::itemIn(m_sheet, QString::fromLatin1(objectName));
    // A missing or hidden item gives a marker instead of its text, so stale text in an item out of
    // sight cannot satisfy a comparison, and empty text stays distinct from no item.
    return item && item->isVisible() ? item->property("text").toString() : QStringLiteral("<not shown>");
}

bool TestDownloadsMonitorView::isShown(const char* objectName) const
{
    QQuickItem* item = ScreenHarness::itemIn(m_sheet, QString::fromLatin1(objectName));
    // An item inside a hidden parent also reports itself as not visible, so hiding a whole card is
    // enough.
    return item && item->isVisible();
}

void TestDownloadsMonitorView::offShowsNeitherStatisticsNorScanNow()
{
    ScreenHarness harness;
    QVERIFY(openScreen(harness));
    // Nothing in this test made the monitor directly: presenting the sheet must have asked for it.
    QVERIFY(m_monitor);
    QCOMPARE(textOf("onlineText"), QStringLiteral("Offline"));
    QCOMPARE(textOf("statusMessage"), QStringLiteral("Monitoring disabled"));
    QVERIFY(!isShown("activeRow"));
    QVERIFY(!isShown("statisticsCard"));
    QVERIFY(!isShown("scanNowButton"));
    QVERIFY(isShown("monitorSettings"));
    QVERIFY(isShown("howItWorks"));

    // Closing the sheet leaves the monitor off and its setting unwritten.
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("closeButton"))));
    // The window goes some time after the click, so the pointer is polled until it is null.
    QTRY_VERIFY(!m_sheet);
    QVERIFY(!m_monitor->isMonitoringEnabled());
    QVERIFY(!SettingsStore::contains(QStringLiteral("downloadMonitorEnabled")));
}

void TestDownloadsMonitorView::switchingOnShowsTheStoredTotalsThenEachPass()
{
    // Stored before the screen opens, because the monitor reads its totals when it is made.
    SettingsStore::setValue(QStringLiteral("downloadMonitorFilesScanned"), 5);
    SettingsStore::setValue(QStringLiteral("downloadMonitorThreatsBlocked"), 2);
    ScreenHarness harness;
    QVERIFY(openScreen(harness));

    // No Downloads folder yet: the first pass lists nothing and leaves no time of a last check.
    finishPass([&] { QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("monitorSwitch")))); });
    QVERIFY(m_monitor->isMonitoringEnabled());
    QCOMPARE(textOf("onlineText"), QStringLiteral("Online"));
    QCOMPARE(textOf("statusMessage"), QStringLiteral("Monitoring active (scans when app is open)"));
    QVERIFY(isShown("activeRow"));
    QCOMPARE(textOf("filesMonitoredFigure"), QStringLiteral("5"));
    QCOMPARE(textOf("threatsBlockedFigure"), QStringLiteral("2"));
    // The saved totals show even though the pass failed, but with no check completed the line for
    // its time stays hidden.
    QCOMPARE(textOf("lastCheck"), QStringLiteral("<not shown>"));

    // This also creates the folder whose absence made the first pass fail.
    writeTestFile(downloads(QStringLiteral("trojan.txt")));
    writeTestFile(downloads(QStringLiteral("notes.txt")));
    ConsoleCapture console;
    finishPass([&] { QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("scanNowButton")))); });
    QVERIFY(console.contains(QStringLiteral("🔄 [DownloadMonitor] Manual scan requested")));
    // The pass adds its own figures to the stored ones: 5 + 2 files and 2 + 1 threats.
    QCOMPARE(textOf("filesMonitoredFigure"), QStringLiteral("7"));
    QCOMPARE(textOf("threatsBlockedFigure"), QStringLiteral("3"));
    QCOMPARE(textOf("statusMessage"), QStringLiteral("⚠️ 1 threat(s) detected!"));
    QCOMPARE(textOf("lastCheck"), QStringLiteral("Last check: ") + shortTimeText(m_time->now()));
    // The hand-over is queued and may come after the pass has been applied.
    QTRY_COMPARE(m_remediation->pendingThreats().size(), 1);

    // Off again: the totals go out of sight, the monitor keeps them.
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("monitorSwitch"))));
    QCOMPARE(textOf("onlineText"), QStringLiteral("Offline"));
    QVERIFY(!isShown("statisticsCard"));
    QCOMPARE(m_monitor->filesMonitored(), 7);
}

void TestDownloadsMonitorView::statusSaysWhatWasNotScanned_data()
{
    QTest::addColumn<bool>("cutShort");
    QTest::addColumn<bool>("infected");
    // The literals in this column are stored as QString, decoded from UTF-8, so they fit its type.
    QTest::addColumn<QString>("status");

    // The scan reads the first MiB of a 4 GiB file.
    QTest::newRow("a file read only in part") << false << false
                                              << "⚠️ 1 file(s) only partly scanned - no threats found";
    // The file is cut to nothing while the scan reads it: what was read is not the file's.
    QTest::newRow("a file that changed while read") << true << false
                                                    << "⚠️ 1 file(s) could not be scanned - no threats found";
    // The threat comes first, and the file that was not read is still mentioned. "No threats
    // found" must not appear.
    QTest::newRow("a threat and a file not read") << true << true
                                                  << "⚠️ 1 threat(s) detected! 1 file(s) could not be scanned";
}

void TestDownloadsMonitorView::statusSaysWhatWasNotScanned()
{
    QFETCH(bool, cutShort);
    QFETCH(bool, infected);
    QFETCH(QString, status);

    writeTestFile(downloads(QStringLiteral("notes.txt")));
    if (infected)
        writeTestFile(downloads(QStringLiteral("worm.txt")));
    // The shift binds tighter than the choice, so this is either holdingSize or 1 MiB, 1048576
    // bytes. The engine has to be replaced before openScreen() hands it to the monitor.
    m_engine = std::make_unique<ScanEngine>(*m_virusTotal, cutShort ? SparseFile::holdingSize : qint64(1) << 20);
    // qint64 is needed: 4 << 30 does not fit an int. The file is sparse, so its size does not take
    // up that much disk.
    SparseFile backup(downloads(QStringLiteral("backup.iso")), cutShort ? SparseFile::holdingSize : qint64(4) << 30);
    QVERIFY(backup.isHolding());
    ScreenHarness harness;
    QVERIFY(openScreen(harness));
    ConsoleCapture console;
    finishPass([&] {
        QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("monitorSwitch"))));
        if (cutShort) {
            // The file may be cut only once the scan is reading it. Cut earlier, it would be an
            // ordinary empty file, read whole, and the status would have nothing to report.
            QVERIFY(waitForReadOf(console, QStringLiteral("backup.iso")));
            backup.release();
        }
    });
    QCOMPARE(textOf("statusMessage"), status);
    // notes.txt and backup.iso, with worm.txt as the third if infected. A file read in part or not
    // at all is counted too.
    QCOMPARE(textOf("filesMonitoredFigure"), infected ? QStringLiteral("3") : QStringLiteral("2"));
}

void TestDownloadsMonitorView::tenScanNowPressesRunOnePassAtATime()
{
    // Thirteen files, one of them infected, and one that holds the first pass until released.
    for (int i = 1; i <= 11; ++i)
        writeTestFile(downloads(QStringLiteral("file-%1.txt").arg(i)));
    writeTestFile(downloads(QStringLiteral("trojan.txt")));
    // The raised read limit keeps the scan inside the held file until it is released, which gives
    // the ten presses time to arrive during the first pass.
    m_engine = std::make_unique<ScanEngine>(*m_virusTotal, SparseFile::holdingSize);
    SparseFile held(downloads(QStringLiteral("held.bin")));
    QVERIFY(held.isHolding());
    ScreenHarness harness;
    QVERIFY(openScreen(harness));
    // Capturing must begin before the switch is clicked, since waitForReadOf() depends on a line
    // the first pass prints.
    ConsoleCapture console;
    QSignalSpy finished(m_monitor.get(), &DownloadMonitorViewModel::passFinished);
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("monitorSwitch"))));
    QVERIFY(waitForReadOf(console, QStringLiteral("held.bin")));

    for (int press = 0; press < 10; ++press)
        QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("scanNowButton"))));
    // Each press is acknowledged on the console, yet only the pass begun by the switch has started
    // so far.
    QCOMPARE(console.lines().count(QStringLiteral("🔄 [DownloadMonitor] Manual scan requested")), 10);
    QCOMPARE(console.lines().count(downloadPassStarting), 1);

    // The presses wait for the pass in flight; one pass follows it, and each counts every file once.
    held.release();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 60000);
    // After both signals the pool and the queue are emptied and the count is taken again, so that
    // a third pass could not go unnoticed.
    QVERIFY(QThreadPool::globalInstance()->waitForDone());
    QVERIFY(runQueuedBlocks());
    QCOMPARE(finished.size(), 2);
    QCOMPARE(console.lines().count(downloadPassStarting), 2);
    // 13 files in each of two passes make 26, and the one infected file counted twice makes 2.
    QCOMPARE(textOf("filesMonitoredFigure"), QStringLiteral("26"));
    QCOMPARE(textOf("threatsBlockedFigure"), QStringLiteral("2"));
    // The second pass read the released file, now empty, whole.
    QCOMPARE(textOf("statusMessage"), QStringLiteral("⚠️ 1 threat(s) detected!"));
    // Each pass hands its threats over by itself, even when they are the same as before.
    QTRY_COMPARE(m_remediation->pendingThreats().size(), 2);
}

// This test opens windows and so needs the GUI form of the test main.
VENDRAKE_TEST_MAIN_GUI(TestDownloadsMonitorView)
#include "tst_downloadsmonitorview.moc"
