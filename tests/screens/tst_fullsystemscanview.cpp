// The full-system-scan sheet against a real engine scanning the test's own home folders: the
// paced steps, the totals and infected files, the hand-offs, the duration kept from the end of
// the scan, and CANCEL stopping a run for good, also inside the engine's folder walk.
#include "MainLoop.h"
#include "ManualTimeSource.h"
#include "NoVirusTotalKey.h"
#include "ScreenHarness.h"
#include "UnreadFile.h"

#include "engine/RemediationTriggerSystem.h"
#include "engine/ScanEngine.h"
#include "engine/VirusTotalService.h"
#include "platform/Console.h"
#include "platform/TimeSource.h"
#include "screens/model/FullSystemScanViewModel.h"

#include <QDir>
#include <QPointer>
#include <QQuickWindow>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// The sheet as the dashboard holds it.
const QByteArray presenter = R"(
    import QtQuick
    import VendrakeTessaly.screens
    import VendrakeTessaly.components
    Item {
        property alias showing: fullSystemScanSheet.presented
        Sheet {
            id: fullSystemScanSheet
            objectName: "fullSystemScanSheet"
            minimumWidth: 650
            minimumHeight: 550
            content: Component { FullSystemScanView {} }
        }
    }
)";

QString home()
{
    return testEnvironment().home();
}

// The paths are relative to the home and include their folder, such as "Downloads/a.txt". The
// folder matters, since the scan goes through Downloads before Documents and Desktop.
void writeHomeFiles(const QStringList& files)
{
    for (const QString& file : files)
        writeTestFile(home() + QLatin1Char('/') + file);
}

} // namespace

// Every test gets its own home, engine and manager, and the scan covers what the test put into
// that home. The exact totals depend on this: a stray file would change the file count in the
// alert and on the card.
class TestFullSystemScanView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensReady();
    void stepShowsTheCutOffPercent_data();
    void stepShowsTheCutOffPercent();
    void scanReportsTotalsAndHandsOver_data();
    void scanReportsTotalsAndHandsOver();
    void unreadFilesAreNeverCalledClean_data();
    void unreadFilesAreNeverCalledClean();
    void durationIsTheOneMeasuredAtTheEnd();
    void cancelStopsTheWalkAndDropsTheRun();
    void startAfterCancelNeverMixesWithTheOldRun();
    void aRunOutlivingItsSheetStillHandsOver();

private:
    // The clock is kept by reference, so one passed in must outlive the harness. A test declares
    // it before the harness, as locals are destroyed in reverse order.
    QQuickItem* open(ScreenHarness& harness, TimeSource& clock = TimeSource::system());
    FullSystemScanViewModel* model(QQuickItem* screen) const;
    bool visible(const char* objectName) const;
    // Looked up anew at each call instead of being stored, so no pointer is kept across the
    // closing of the sheet.
    QObject* alert(ScreenHarness& harness) const { return harness.find(QStringLiteral("scanCompleteAlert")); }

    NoVirusTotalKey m_noKey;
    std::unique_ptr<VirusTotalService> m_virusTotal;
    std::unique_ptr<ScanEngine> m_engine;
    std::unique_ptr<RemediationTriggerManager> m_remediation;
    // Turns null once the window is destroyed; the tests that close the sheet wait for that.
    QPointer<QQuickWindow> m_sheet;
};

void TestFullSystemScanView::init()
{
    QDir(home()).removeRecursively();
    // The home has to exist again even when a test writes no file, as in the "no files" row, where
    // the scan is expected to finish with a total of 0.
    QDir().mkpath(home());
    m_virusTotal = std::make_unique<VirusTotalService>(m_noKey, QUrl(QStringLiteral("https://www.virustotal.com/api/v3")), 3000);
    m_engine = std::make_unique<ScanEngine>(*m_virusTotal);
    m_remediation = std::make_unique<RemediationTriggerManager>();
}

void TestFullSystemScanView::cleanup()
{
    // Runs of closed sheets still hand over to the manager: they end first.
    QThreadPool::globalInstance()->waitForDone();
    // Blocks queued by finished runs still need the manager, so they are run before it is
    // destroyed.
    QVERIFY(runQueuedBlocks());
    m_remediation.reset();
    // Destroyed before the VirusTotal service, to which it holds a reference.
    m_engine.reset();
    m_virusTotal.reset();
}

// Services and clock are provided before the QML is loaded, so that they are there when the view
// is created. Null means that loading, the window or its exposure failed. A replaced m_engine
// takes effect only if it is set before this call.
QQuickItem* TestFullSystemScanView::open(ScreenHarness& harness, TimeSource& clock)
{
    harness.services().provide(*m_engine);
    harness.services().provide(*m_remediation);
    harness.services().provide(clock);
    QQuickItem* root = harness.loadInline(presenter);
    if (!root)
        return nullptr;
    root->setProperty("showing", true);
    m_sheet = harness.sheetWindow(QStringLiteral("fullSystemScanSheet"));
    if (!m_sheet || !QTest::qWaitForWindowExposed(m_sheet))
        return nullptr;
    return ScreenHarness::itemIn(m_sheet, QStringLiteral("fullSystemScanView"));
}

FullSystemScanViewModel* TestFullSystemScanView::model(QQuickItem* screen) const
{
    // Gives null when the property holds an object of another type. The screen must be non-null,
    // which callers check after open.
    return qobject_cast<FullSystemScanViewModel*>(screen->property("viewModel").value<QObject*>());
}

// Reports the effective visibility, so an item in a hidden card counts as hidden. A name that is
// not found gives false as well.
bool TestFullSystemScanView::visible(const char* objectName) const
{
    QQuickItem* item = ScreenHarness::itemIn(m_sheet, QString::fromLatin1(objectName));
    return item && item->isVisible();
}

// Fixes the state before any run. The cancel test expects the same "Ready", "0%" and "START SCAN"
// again, so a change to these texts affects both.
void TestFullSystemScanView::opensReady()
{
    ScreenHarness harness;
    QVERIFY(open(harness));
    QCOMPARE(ScreenHarness::sizeOf(m_sheet), QSize(650, 550));
    QCOMPARE(harness.text(QStringLiteral("percentText")), QStringLiteral("0%"));
    QCOMPARE(harness.text(QStringLiteral("statusText")), QStringLiteral("Ready"));
    QCOMPARE(harness.text(QStringLiteral("filesScannedFigure")), QStringLiteral("0"));
    QCOMPARE(harness.text(QStringLiteral("threatsFoundFigure")), QStringLiteral("0"));
    QCOMPARE(harness.property(QStringLiteral("scanButton"), "text").toString(), QStringLiteral("START SCAN"));
    QVERIFY(!visible("deepScanRow"));
    QVERIFY(!visible("currentFileCard"));
    QVERIFY(!visible("resultsCard"));
    QVERIFY(!visible("fixAllButton"));
}

void TestFullSystemScanView::stepShowsTheCutOffPercent_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("percent");

    QTest::newRow("first") << 0 << "0%";
    // 1 / 50 is 0.02, shown as 2%: with 50 steps the percentage moves by two at a time.
    QTest::newRow("second") << 1 << "2%";
    // 29 / 50 is a hair below 0.58: cut off, not rounded.
    QTest::newRow("step 29 of 50") << 29 << "57%";
    // Step 50 of 50 is a real step, so a run shows 51 of them, from 0 to 50.
    QTest::newRow("last") << 50 << "100%";
}

// Calls the step function directly, without a scan, so that a single step can be checked free of
// timing.
void TestFullSystemScanView::stepShowsTheCutOffPercent()
{
    QFETCH(int, step);
    QFETCH(QString, percent);

    ScreenHarness harness;
    QQuickItem* screen = open(harness);
    QVERIFY(screen);
    model(screen)->showScanStep(step, 50);
    QCOMPARE(harness.text(QStringLiteral("percentText")), percent);
    QCOMPARE(harness.text(QStringLiteral("currentFileText")), QStringLiteral("Scanning file %1/50...").arg(step));
}

// A row is written as "name (findings)". "handedOver" joins the findings of all infected files in
// scan order, repeats included: five files with VIRUS give VIRUS five times. The alert counts
// files instead, so four findings in two files read "Found 2 threat(s)".
void TestFullSystemScanView::scanReportsTotalsAndHandsOver_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("more");
    QTest::addColumn<QStringList>("handedOver");

    // With nothing found, both lists stay empty and the test ends after checking that no
    // notification was made.
    QTest::newRow("no files") << QStringList() << "✅ SYSTEM CLEAN" << "System is clean! Scanned 0 files"
                              << QStringList() << "" << QStringList();
    // One file with three findings counts once; the count handed over is of files.
    QTest::newRow("two of seven infected")
        << QStringList{"Downloads/trojan_malware_virus.txt", "Downloads/a.txt", "Documents/b.md", "Documents/c.md",
                       "Desktop/d.txt", "Desktop/e.txt", "Desktop/worm.txt"}
        << "⚠️ THREATS DETECTED" << "Found 2 threat(s) across 7 files"
        << QStringList{"trojan_malware_virus.txt (3)", "worm.txt (1)"} << ""
        << QStringList{"MALWARE", "TROJAN", "VIRUS", "WORM"};
    // Within a folder the order is the listing's: the rows are compared beyond the first as a set.
    QTest::newRow("five infected: no closing line")
        << QStringList{"Downloads/virus-1.txt", "Downloads/clean.txt", "Documents/virus-2.txt", "Documents/virus-3.txt",
                       "Documents/virus-4.txt", "Documents/virus-5.txt"}
        << "⚠️ THREATS DETECTED" << "Found 5 threat(s) across 6 files"
        << QStringList{"virus-1.txt (1)", "virus-2.txt (1)", "virus-3.txt (1)", "virus-4.txt (1)", "virus-5.txt (1)"} << ""
        << QStringList{"VIRUS", "VIRUS", "VIRUS", "VIRUS", "VIRUS"};
    // Downloads comes first, whatever the names.
    QTest::newRow("six infected: five rows and one more")
        << QStringList{"Downloads/zz_worm.txt", "Documents/virus-1.txt", "Documents/virus-2.txt", "Documents/virus-3.txt",
                       "Documents/virus-4.txt", "Desktop/virus-5.txt"}
        << "⚠️ THREATS DETECTED" << "Found 6 threat(s) across 6 files"
        << QStringList{"zz_worm.txt (1)", "virus-1.txt (1)", "virus-2.txt (1)", "virus-3.txt (1)", "virus-4.txt (1)"}
        << "+ 1 more files..." << QStringList{"WORM", "VIRUS", "VIRUS", "VIRUS", "VIRUS", "VIRUS"};
}

// Follows one run from the click to the second hand-over. The order matters: the card is checked
// while the sheet is open, because FIX ALL THREATS destroys it.
void TestFullSystemScanView::scanReportsTotalsAndHandsOver()
{
    QFETCH(QStringList, files);
    QFETCH(QString, status);
    QFETCH(QString, message);
    QFETCH(QStringList, rows);
    QFETCH(QString, more);
    QFETCH(QStringList, handedOver);

    writeHomeFiles(files);
    ScreenHarness harness;
    QQuickItem* screen = open(harness);
    QVERIFY(screen);
    ConsoleCapture console;

    QVERIFY(harness.click(QStringLiteral("scanButton")));
    QCOMPARE(harness.text(QStringLiteral("statusText")), QStringLiteral("Scanning system..."));
    QCOMPARE(harness.property(QStringLiteral("scanButton"), "text").toString(), QStringLiteral("CANCEL SCAN"));
    QVERIFY(visible("deepScanRow"));
    // The status and the button change with the click, but the card appears with the first paced
    // step, so this check has to wait.
    QTRY_VERIFY(visible("currentFileCard"));
    QTRY_VERIFY_WITH_TIMEOUT(alert(harness)->property("opened").toBool(), 30000);

    QCOMPARE(harness.text(QStringLiteral("percentText")), QStringLiteral("100%"));
    QCOMPARE(harness.text(QStringLiteral("statusText")), QStringLiteral("Complete"));
    QCOMPARE(harness.property(QStringLiteral("scanButton"), "text").toString(), QStringLiteral("START SCAN"));
    QVERIFY(!visible("currentFileCard"));
    QVERIFY(visible("resultsCard"));
    QCOMPARE(harness.text(QStringLiteral("statusValue")), status);
    // The total covers infected files as well as clean ones: two infected among seven give 7.
    QCOMPARE(harness.text(QStringLiteral("filesScannedFigure")), QString::number(files.size()));
    QCOMPARE(harness.text(QStringLiteral("filesScannedValue")), QString::number(files.size()));
    // The expected count is worked out from the table: the listed rows plus one if there is a
    // closing line. This holds because the overflowing case exceeds the five rows by exactly one
    // file, 5 + 1 = 6; a case with more left over would need its own column.
    QCOMPARE(harness.text(QStringLiteral("threatsFoundValue")), QString::number(rows.size() + (more.isEmpty() ? 0 : 1)));
    QCOMPARE(alert(harness)->property("message").toString(), message);
    QStringList shownRows;
    for (const QVariant& row : model(screen)->listedInfectedFiles()) {
        const QVariantMap file = row.toMap();
        // Rebuilds the table's "name (findings)" form from the model's maps, so names and counts
        // are compared together.
        shownRows << QStringLiteral("%1 (%2)").arg(file.value("fileName").toString()).arg(file.value("threatCount").toInt());
    }
    QCOMPARE(shownRows.size(), rows.size());
    if (!rows.isEmpty()) {
        // The first row can be compared exactly because the cases with findings put one infected
        // file into Downloads, the folder scanned first. That shows the folder order even for
        // "zz_worm.txt", which sorts last by name.
        QCOMPARE(shownRows.first(), rows.first());
        // Sorting leaves out the first element, which was just checked. The list must not be empty
        // for begin() + 1, hence the guard around this block.
        std::sort(shownRows.begin() + 1, shownRows.end());
        QCOMPARE(shownRows, rows);
    }
    QCOMPARE(harness.property(QStringLiteral("infectedRows"), "count").toInt(), rows.size());
    QCOMPARE(visible("infectedList"), !rows.isEmpty());
    QCOMPARE(visible("moreInfectedText"), !more.isEmpty());
    QCOMPARE(harness.text(QStringLiteral("moreInfectedText")), more);
    QCOMPARE(visible("fixAllButton"), !handedOver.isEmpty());
    QVERIFY(console.contains(QStringLiteral("🔍 [FullScan] FULL SYSTEM SCAN STARTED")));
    QVERIFY(console.contains(QStringLiteral("📁 [FullScan] Files: %1").arg(files.size())));
    QVERIFY(!console.lines().filter(QRegularExpression(QStringLiteral("^⏱️  \\[FullScan\\] Duration: \\d+\\.\\d\\ds$"))).isEmpty());

    QVERIFY(runQueuedBlocks());
    QList<ThreatNotification> pending = m_remediation->pendingThreats();
    QCOMPARE(pending.size(), handedOver.isEmpty() ? 0 : 1);
    if (handedOver.isEmpty())
        return;
    QCOMPARE(pending.first().scanType, ScanType::fullSystem);
    // The notification carries the number of infected files, while its threats list can be longer:
    // a file with three findings adds 1 here and three entries there.
    QCOMPARE(pending.first().threatCount, qint64(model(screen)->threatsFound()));
    QCOMPARE(pending.first().threats, handedOver);

    // FIX ALL THREATS hands the same over a second time and closes the sheet.
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("alertButton0"))));
    // The alert must be gone before the button under it is clicked.
    QTRY_VERIFY(!alert(harness)->property("visible").toBool());
    QVERIFY(harness.click(QStringLiteral("fixAllButton")));
    QTRY_VERIFY(!m_sheet);
    QVERIFY(runQueuedBlocks());
    pending = m_remediation->pendingThreats();
    QCOMPARE(pending.size(), 2);
    QCOMPARE(pending.at(1).scanType, ScanType::fullSystem);
    QCOMPARE(pending.at(1).threatCount, pending.at(0).threatCount);
    // The second hand-over must repeat the full list, not just what the five visible rows show.
    QCOMPARE(pending.at(1).threats, handedOver);
}

// An empty "fifo" or "longFile" means that none is made. "<not shown>" is the text the test's own
// helper gives for a hidden value. Unread files count in the total: two readable files and one
// pipe give "across 3 files".
void TestFullSystemScanView::unreadFilesAreNeverCalledClean_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("fifo");
    QTest::addColumn<QString>("longFile");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("notScanned");
    QTest::addColumn<QString>("partlyScanned");
    QTest::addColumn<QString>("message");

    QTest::newRow("a FIFO among clean files")
        << QStringList{"Downloads/a.txt", "Desktop/b.md"} << "Documents/pipe" << "" << "⚠️ NOT FULLY SCANNED" << "1"
        << "<not shown>" << "No threats found across 3 files, but 1 file(s) could not be scanned";
    // The file type alone does not settle the verdict: an .mp3 that could not be read is still
    // counted as not scanned.
    QTest::newRow("a FIFO of a safe type")
        << QStringList{"Downloads/a.txt"} << "Desktop/song.mp3" << "" << "⚠️ NOT FULLY SCANNED" << "1"
        << "<not shown>" << "No threats found across 2 files, but 1 file(s) could not be scanned";
    QTest::newRow("a file cut at the size limit")
        << QStringList{"Downloads/a.txt"} << "" << "Desktop/backup.iso" << "⚠️ NOT FULLY SCANNED" << "<not shown>"
        << "1" << "No threats found across 2 files, but 1 file(s) only partly scanned";
    // A finding decides the status, but the alert still adds both counts of files that were not
    // fully read.
    QTest::newRow("a threat, a FIFO and a cut file")
        << QStringList{"Downloads/worm.txt"} << "Documents/pipe" << "Desktop/backup.iso" << "⚠️ THREATS DETECTED"
        << "1" << "1"
        << "Found 1 threat(s) across 3 files; 1 file(s) could not be scanned, 1 file(s) only partly scanned";
}

void TestFullSystemScanView::unreadFilesAreNeverCalledClean()
{
    QFETCH(QStringList, files);
    QFETCH(QString, fifo);
    QFETCH(QString, longFile);
    QFETCH(QString, status);
    QFETCH(QString, notScanned);
    QFETCH(QString, partlyScanned);
    QFETCH(QString, message);

    writeHomeFiles(files);
    // Kept in optionals at function level, so that the special files live until the checks are
    // over and are made just for the rows that ask for them.
    std::optional<UnreadFile> pipe;
    if (!fifo.isEmpty())
        QVERIFY(pipe.emplace(QStringLiteral("fifo"), home() + QLatin1Char('/') + fifo).isMade());
    std::optional<UnreadFile> cut;
    if (!longFile.isEmpty())
        QVERIFY(cut.emplace(QStringLiteral("long"), home() + QLatin1Char('/') + longFile).isMade());
    // All rows use the engine with the small read limit, which the ordinary files are too short to
    // reach. It has to be in place before open passes the engine on.
    m_engine = std::make_unique<ScanEngine>(*m_virusTotal, UnreadFile::readLimit);
    ScreenHarness harness;
    QVERIFY(open(harness));
    QVERIFY(harness.click(QStringLiteral("scanButton")));
    QTRY_VERIFY_WITH_TIMEOUT(alert(harness)->property("opened").toBool(), 30000);

    QCOMPARE(harness.text(QStringLiteral("statusValue")), status);
    // Turns visibility and text into one string, so a single comparison tells a hidden line from
    // one with the wrong number.
    const auto shown = [&](const char* name) {
        QQuickItem* item = ScreenHarness::itemIn(m_sheet, QString::fromLatin1(name));
        return item && item->isVisible() ? item->property("text").toString() : QStringLiteral("<not shown>");
    };
    QCOMPARE(shown("notScannedValue"), notScanned);
    QCOMPARE(shown("partlyScannedValue"), partlyScanned);
    QCOMPARE(harness.property(QStringLiteral("resultSymbol"), "name").toString(),
             QStringLiteral("exclamationmark.triangle.fill"));
    QCOMPARE(alert(harness)->property("message").toString(), message);
}

// The run takes its times from the manual clock, so the figure depends on the advance calls alone
// and not on how long the paced steps really last.
void TestFullSystemScanView::durationIsTheOneMeasuredAtTheEnd()
{
    // Declared before the harness, which refers to it, and therefore destroyed after it.
    ManualTimeSource clock;
    ScreenHarness harness;
    QQuickItem* screen = open(harness, clock);
    QVERIFY(screen);
    ConsoleCapture console;
    QVERIFY(harness.click(QStringLiteral("scanButton")));
    // The start time is taken at the click, so the clock moves only afterwards. The 4240 ms are
    // logged with two decimals as 4.24s and shown on the card with one, as 4.2s.
    clock.advance(4240);
    QTRY_VERIFY_WITH_TIMEOUT(alert(harness)->property("opened").toBool(), 30000);
    QCOMPARE(harness.text(QStringLiteral("durationValue")), QStringLiteral("4.2s"));
    QVERIFY(console.contains(QStringLiteral("⏱️  [FullScan] Duration: 4.24s")));
    // Time going on while the card stays open changes nothing it shows.
    clock.advance(60000);
    QVERIFY(runQueuedBlocks());
    QCOMPARE(harness.text(QStringLiteral("durationValue")), QStringLiteral("4.2s"));
}

void TestFullSystemScanView::cancelStopsTheWalkAndDropsTheRun()
{
    // Enough files that the walk is still going when CANCEL lands, infected ones among them, so
    // that a run that went on would have something to announce and hand over.
    constexpr int fileCount = 4000;
    // Every fiftieth file is infected, starting with number 0, which makes 4000 / 50 = 80 findings
    // spread over the whole walk.
    for (int i = 0; i < fileCount; ++i)
        writeTestFile(home() + (i % 50 == 0 ? QStringLiteral("/Downloads/virus-%1.txt") : QStringLiteral("/Downloads/note-%1.txt")).arg(i));
    // One worker keeps the walk slow enough for CANCEL to land before all the files are done. It
    // has to be set before the scan starts.
    m_engine->setScanWorkers(1);
    ScreenHarness harness;
    QQuickItem* screen = open(harness);
    QVERIFY(screen);
    ConsoleCapture console;

    QVERIFY(harness.click(QStringLiteral("scanButton")));
    // The paced steps come before the walk. Waiting for the first counted file makes sure that the
    // cancel hits the walk itself and not the steps.
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->filesScanned() > 0, 30000);
    QVERIFY(harness.click(QStringLiteral("scanButton")));
    // Read without waiting: the screen must go back to its ready state with the click, even though
    // the engine may still be finishing a file.
    QCOMPARE(harness.text(QStringLiteral("statusText")), QStringLiteral("Ready"));
    QCOMPARE(harness.text(QStringLiteral("percentText")), QStringLiteral("0%"));
    QCOMPARE(harness.property(QStringLiteral("scanButton"), "text").toString(), QStringLiteral("START SCAN"));
    QVERIFY(console.contains(QStringLiteral("❌ [FullScan] SCAN CANCELLED")));

    QThreadPool::globalInstance()->waitForDone();
    // The checks below look for things that did not happen. They mean something only after the
    // worker has ended and its queued blocks have had their chance to run.
    QVERIFY(runQueuedBlocks());
    // The walk stopped between two files, and nothing of the run reached the screen or the manager.
    QVERIFY2(m_engine->filesScanned() < fileCount, qPrintable(QString::number(m_engine->filesScanned())));
    QVERIFY(console.contains(QStringLiteral("⏹️ [ScanEngine] Scan stopped before its end")));
    QVERIFY(!alert(harness)->property("opened").toBool());
    QVERIFY(!model(screen)->showResultAlert());
    QVERIFY(!visible("resultsCard"));
    // Checked a second time, as a late result from the cancelled run could have overwritten the
    // state seen right after the click.
    QCOMPARE(harness.text(QStringLiteral("statusText")), QStringLiteral("Ready"));
    QCOMPARE(harness.text(QStringLiteral("percentText")), QStringLiteral("0%"));
    QCOMPARE(m_remediation->pendingThreats().size(), 0);
    QVERIFY(console.lines().filter(QStringLiteral("[FullScan] SCAN COMPLETE")).isEmpty());
}

// Cancels one run partway and starts another at once, so that leftovers of the first would show up
// as extra steps, a second alert or a second notification.
void TestFullSystemScanView::startAfterCancelNeverMixesWithTheOldRun()
{
    writeHomeFiles({QStringLiteral("Downloads/virus.txt"), QStringLiteral("Desktop/notes.txt")});
    ScreenHarness harness;
    QQuickItem* screen = open(harness);
    QVERIFY(screen);
    FullSystemScanViewModel* viewModel = model(screen);
    ConsoleCapture console;

    QVERIFY(harness.click(QStringLiteral("scanButton")));
    // Progress is the step divided by 50, so 0.2 means that the first run has reached step 10 and
    // has steps left that could leak into the next.
    QTRY_VERIFY(viewModel->scanProgress() >= 0.2);
    QVERIFY(harness.click(QStringLiteral("scanButton")));
    QStringList steps;
    // Connected after the cancel, so the list leaves out the first run's own steps and whatever
    // the cancel itself changed.
    connect(viewModel, &FullSystemScanViewModel::currentFileChanged, this, [&] { steps << viewModel->currentFile(); });
    int alertsRaised = 0;
    connect(viewModel, &FullSystemScanViewModel::showResultAlertChanged, this, [&] {
        // The signal also fires when the flag is cleared, so just the changes to true are counted.
        if (viewModel->showResultAlert())
            ++alertsRaised;
    });
    QVERIFY(harness.click(QStringLiteral("scanButton")));
    QTRY_VERIFY_WITH_TIMEOUT(alert(harness)->property("opened").toBool(), 30000);
    // The alert belongs to the new run, while work of the old one could still be under way. It is
    // given time to finish before anything is counted.
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(runQueuedBlocks());

    // Only the new run's steps, each once and in order: the old run's steps stopped with CANCEL.
    QStringList expected;
    // Both ends are included, which makes 51 texts. Comparing the whole list catches a missing,
    // repeated or misplaced step.
    for (int step = 0; step <= 50; ++step)
        expected << QStringLiteral("Scanning file %1/50...").arg(step);
    QCOMPARE(steps, expected);
    QCOMPARE(alertsRaised, 1);
    QCOMPARE(console.lines().filter(QStringLiteral("[FullScan] SCAN COMPLETE")).size(), 1);
    QCOMPARE(m_remediation->pendingThreats().size(), 1);
    QCOMPARE(m_remediation->pendingThreats().first().threats, QStringList{"VIRUS"});
}

void TestFullSystemScanView::aRunOutlivingItsSheetStillHandsOver()
{
    writeHomeFiles({QStringLiteral("Documents/worm.txt")});
    ScreenHarness harness;
    QQuickItem* screen = open(harness);
    QVERIFY(screen);
    ConsoleCapture console;
    QVERIFY(harness.click(QStringLiteral("scanButton")));
    // The sheet is closed during the paced steps, before the engine's result exists. Unlike
    // CANCEL, closing does not drop the run.
    QVERIFY(harness.click(QStringLiteral("closeButton")));
    QTRY_VERIFY(!m_sheet);

    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(runQueuedBlocks());
    // The completion line is the remaining trace of the end of the run, as there is no alert
    // without a sheet.
    QVERIFY(console.contains(QStringLiteral("📊 [FullScan] SCAN COMPLETE")));
    // The manager takes the hand-off in a block of its own on the main thread.
    QTRY_COMPARE(m_remediation->pendingThreats().size(), 1);
    QCOMPARE(m_remediation->pendingThreats().first().threats, QStringList{"WORM"});
    // The count and the list must be complete although the view was gone when the run ended, so
    // the hand-over cannot depend on the view still being there.
    QCOMPARE(m_remediation->pendingThreats().first().threatCount, qint64(1));
}

VENDRAKE_TEST_MAIN_GUI(TestFullSystemScanView)
#include "tst_fullsystemscanview.moc"
