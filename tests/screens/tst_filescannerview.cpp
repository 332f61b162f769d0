// The file-scanner sheet against a real engine scanning files the test writes: what it shows
// before, during and after a scan, what it hands to the remediation centre, and what happens
// to a scan that outlives its sheet.
#include "MainLoop.h"
#include "NoVirusTotalKey.h"
#include "OtherUser.h"
#include "ScreenHarness.h"
#include "UnreadFile.h"

#include "engine/RemediationTriggerSystem.h"
#include "engine/ScanEngine.h"
#include "engine/VirusTotalService.h"
#include "platform/Console.h"
#include "screens/model/FileScannerViewModel.h"

#include <QDir>
#include <QPointer>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// The sheet as the dashboard holds it.
const QByteArray presenter = R"(
    import QtQuick
    import VendrakeTessaly.screens
    import VendrakeTessaly.components
    Item {
        property alias showing: fileScannerSheet.presented
        Sheet {
            id: fileScannerSheet
            objectName: "fileScannerSheet"
            minimumWidth: 600
            minimumHeight: 500
            content: Component { FileScannerView {} }
        }
    }
)";

// Creates the file under "picked" in the test home and returns the local-file URL that
// handleFileImport takes. Only the name is passed to the helper, and in these tests the name
// decides the verdict: "virus.txt" yields one finding, VIRUS, while "notes.txt" yields none. A new
// fixture name therefore needs checking against the words the engine reacts to.
QUrl fixture(const QString& name)
{
    const QString path = testEnvironment().home() + QStringLiteral("/picked/") + name;
    writeTestFile(path);
    return QUrl::fromLocalFile(path);
}

} // namespace

// Each test runs between init and cleanup, with its own engine, manager and emptied home. The
// ScreenHarness is a local of the test function, so the sheet and its view are gone before cleanup
// destroys the services they were given by reference.
class TestFileScannerView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scanFileWaitsForAChoice();
    void scanShowsTheVerdictAndHandsOver_data();
    void scanShowsTheVerdictAndHandsOver();
    void unreadContentIsNeverCalledClean_data();
    void unreadContentIsNeverCalledClean();
    void fixThreatsHandsOverAgainAndCloses();
    void aScanKeepsTheFileItStartedWith();
    void aResultAfterTheSheetClosedIsStillHandedOver();
    void aNameShowsAsItReads();

private:
    // Returns null when the QML does not load, no sheet window appears or the window is not
    // exposed in time, so callers check the result before they pass it to model or scan.
    QQuickItem* open(ScreenHarness& harness);
    FileScannerViewModel* model(QQuickItem* screen) const;
    // False covers both a hidden item and one that is not found, so a renamed objectName turns a
    // negative check into one that passes without testing anything.
    bool visible(const char* objectName) const;
    // Scans the file through the screen's own button and waits for the verdict's alert.
    bool scan(ScreenHarness& harness, QQuickItem* screen, const QUrl& file);

    // Declared ahead of the services because the VirusTotal service is built with it. Members are
    // destroyed in reverse order, so it also outlives them.
    NoVirusTotalKey m_noKey;
    std::unique_ptr<VirusTotalService> m_virusTotal;
    std::unique_ptr<ScanEngine> m_engine;
    std::unique_ptr<RemediationTriggerManager> m_remediation;
    // A QPointer turns null when the window is destroyed, which is how the tests notice that the
    // sheet has really gone rather than just been hidden.
    QPointer<QQuickWindow> m_sheet;
};

// Builds the services in order of dependence, since the engine takes a reference to the VirusTotal
// service. The home is emptied first so that files picked by an earlier test cannot be found
// again.
void TestFileScannerView::init()
{
    QDir(testEnvironment().home()).removeRecursively();
    m_virusTotal = std::make_unique<VirusTotalService>(m_noKey, QUrl(QStringLiteral("https://www.virustotal.com/api/v3")), 3000);
    m_engine = std::make_unique<ScanEngine>(*m_virusTotal);
    m_remediation = std::make_unique<RemediationTriggerManager>();
}

void TestFileScannerView::cleanup()
{
    // Scans of closed sheets still hand over to the manager: they end first.
    QThreadPool::globalInstance()->waitForDone();
    // Waiting for the pool ends the work but not the blocks it has queued for the main thread.
    // They run here, while the manager they hand over to still exists.
    QVERIFY(runQueuedBlocks());
    // The engine refers to the VirusTotal service and so has to go before it. This is init's order
    // reversed.
    m_remediation.reset();
    m_engine.reset();
    m_virusTotal.reset();
}

// The name holds two invisible characters, U+202E (right-to-left override) and U+200B (zero width
// space), and is followed along three paths: the screen and the summary drop both, the console
// writes them as escapes, and the notification's fileName keeps them unchanged.
void TestFileScannerView::aNameShowsAsItReads()
{
    // Drawn as it is, "virus\u202etxt.exe" would read "virusexe.txt".
    const QString file = QStringLiteral("virus\u202etxt.\u200bexe");
    ScreenHarness harness;
    QQuickItem* screen = open(harness);
    QVERIFY(screen);
    ConsoleCapture console;
    QVERIFY(scan(harness, screen, fixture(file)));
    QCOMPARE(harness.text(QStringLiteral("fileNameText")), QStringLiteral("virustxt.exe"));
    QCOMPARE(harness.find(QStringLiteral("scanCompleteAlert"))->property("message").toString(),
             QStringLiteral("Found 1 threat(s) in virustxt.exe"));
    // The doubled backslashes in this literal mean that the log holds a visible backslash and
    // "u202e", not the character itself, so a log line cannot be reordered by the name it reports.
    QVERIFY(console.lines().contains(QStringLiteral("🔍 [FileScan] Starting scan: virus\\u202etxt.\\u200bexe")));

    // The file handed over is the one scanned; only what the screens show of it changes.
    QVERIFY(runQueuedBlocks());
    const QList<ThreatNotification> pending = m_remediation->pendingThreats();
    QCOMPARE(pending.size(), 1);
    QCOMPARE(pending.first().fileName, std::optional<QString>(file));
    // The summary is built from the same notification whose fileName still has both characters, so
    // the removal happens when the text is made and not when the file is handed over.
    QCOMPARE(pending.first().summaryMessage(), QStringLiteral("⚠️ File Scan: 1 threat detected in virustxt.exe"));
}

// Presents the sheet and returns the view inside it. The services are provided before the QML is
// loaded, so that they are in place when the sheet creates its content. A test that needs another
// engine has to replace m_engine before calling this.
QQuickItem* TestFileScannerView::open(ScreenHarness& harness)
{
    harness.services().provide(*m_engine);
    harness.services().provide(*m_remediation);
    QQuickItem* root = harness.loadInline(presenter);
    if (!root)
        return nullptr;
    // The alias writes to the sheet's "presented" property, the same switch that closing the sheet
    // later turns back to false.
    root->setProperty("showing", true);
    m_sheet = harness.sheetWindow(QStringLiteral("fileScannerSheet"));
    // Exposure comes some time after the window is shown. Waiting for it here lets the tests click
    // and read visibility straight after open returns.
    if (!m_sheet || !QTest::qWaitForWindowExposed(m_sheet))
        return nullptr;
    return ScreenHarness::itemIn(m_sheet, QStringLiteral("fileScannerView"));
}

FileScannerViewModel* TestFileScannerView::model(QQuickItem* screen) const
{
    // The property is read as a plain QObject pointer and then cast, so a view model of another
    // type gives null instead of a wrong pointer. The screen itself must not be null.
    return qobject_cast<FileScannerViewModel*>(screen->property("viewModel").value<QObject*>());
}

bool TestFileScannerView::visible(const char* objectName) const
{
    QQuickItem* item = ScreenHarness::itemIn(m_sheet, QString::fromLatin1(objectName));
    // isVisible is the effective state in Qt Quick: an item whose own flag is true still counts as
    // hidden when one of its parents is hidden.
    return item && item->isVisible();
}

// The file goes straight to the view model, as the importer would deliver it, so no file dialog is
// involved. True means that the alert has opened; the hand-over may still be queued then, which is
// why callers run the queued blocks before they read pendingThreats.
bool TestFileScannerView::scan(ScreenHarness& harness, QQuickItem* screen, const QUrl& file)
{
    model(screen)->handleFileImport(file);
    QObject* alert = harness.find(QStringLiteral("scanCompleteAlert"));
    if (!alert || !harness.click(QStringLiteral("scanFileButton")))
        return false;
    // qWaitFor keeps the event loop running while it polls, so the scan's results can reach the
    // screen. After 30 seconds without an opened alert it gives false.
    return QTest::qWaitFor([alert] { return alert->property("opened").toBool(); }, 30000);
}

// Takes the sheet through three states in one go: nothing chosen, a file chosen, and an importer
// that was cancelled after a choice had been made.
void TestFileScannerView::scanFileWaitsForAChoice()
{
    ScreenHarness harness;
    QQuickItem* screen = open(harness);
    QVERIFY(screen);
    QCOMPARE(ScreenHarness::sizeOf(m_sheet), QSize(600, 500));
    QCOMPARE(harness.text(QStringLiteral("fileNameText")), QStringLiteral("No file selected"));
    QCOMPARE(harness.text(QStringLiteral("fileHintText")), QStringLiteral("Choose a file"));
    QVERIFY(!harness.property(QStringLiteral("scanFileButton"), "enabled").toBool());
    QCOMPARE(harness.property(QStringLiteral("scanFileButton"), "opacity").toReal(), 0.5);
    QVERIFY(!visible("progressCard"));
    QVERIFY(!visible("resultsCard"));
    QVERIFY(!visible("fixThreatsButton"));
    // Pressed anyway, it starts nothing.
    model(screen)->startFileScan();
    // The disabled button is bypassed by calling the model directly, so this proves the model's
    // own guard and not just the button's state.
    QVERIFY(!model(screen)->isScanning());

    ConsoleCapture console;
    const QUrl file = fixture(QStringLiteral("quarterly report.odt"));
    model(screen)->handleFileImport(file);
    QCOMPARE(harness.text(QStringLiteral("fileNameText")), QStringLiteral("quarterly report.odt"));
    QCOMPARE(harness.text(QStringLiteral("fileHintText")), QStringLiteral("Ready to scan"));
    QVERIFY(harness.property(QStringLiteral("scanFileButton"), "enabled").toBool());
    QCOMPARE(harness.property(QStringLiteral("scanFileButton"), "opacity").toReal(), 1.0);
    // The whole captured list is compared, so choosing a file must log this one line and nothing
    // else.
    QCOMPARE(console.lines(), QStringList{"✅ FILE SELECTED: quarterly report.odt"});
    // A cancelled importer hands over nothing: the choice stands.
    model(screen)->handleFileImport(QUrl());
    QCOMPARE(model(screen)->selectedFile(), file);
}

// "rows" is what the card lists, "more" its closing line and "handedOver" the full list for the
// manager. The card stops at three: four findings give three rows and 4 - 3 = 1 in "+ 1 more...",
// while all four are handed over. The findings are expected in alphabetical order, whatever their
// order in the file name.
void TestFileScannerView::scanShowsTheVerdictAndHandsOver_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("more");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("handedOver");

    QTest::newRow("clean") << "notes.txt" << "✅ CLEAN" << QStringList() << "" << "notes.txt is clean!" << QStringList();
    QTest::newRow("one threat") << "virus.txt" << "⚠️ THREATS DETECTED" << QStringList{"VIRUS"} << ""
                                << "Found 1 threat(s) in virus.txt" << QStringList{"VIRUS"};
    QTest::newRow("three threats: no closing line")
        << "trojan_malware_virus.txt" << "⚠️ THREATS DETECTED" << QStringList{"MALWARE", "TROJAN", "VIRUS"} << ""
        << "Found 3 threat(s) in trojan_malware_virus.txt" << QStringList{"MALWARE", "TROJAN", "VIRUS"};
    QTest::newRow("four threats: three rows and one more")
        << "worm_trojan_malware_virus.txt" << "⚠️ THREATS DETECTED" << QStringList{"MALWARE", "TROJAN", "VIRUS"}
        << "+ 1 more..." << "Found 4 threat(s) in worm_trojan_malware_virus.txt"
        << QStringList{"MALWARE", "TROJAN", "VIRUS", "WORM"};
}

void TestFileScannerView::scanShowsTheVerdictAndHandsOver()
{
    QFETCH(QString, file);
    QFETCH(QString, status);
    QFETCH(QStringList, rows);
    QFETCH(QString, more);
    QFETCH(QString, message);
    QFETCH(QStringList, handedOver);

    ScreenHarness harness;
    QQuickItem* screen = open(harness);
    QVERIFY(screen);
    FileScannerViewModel* viewModel = model(screen);
    viewModel->handleFileImport(fixture(file));
    ConsoleCapture console;
    QList<double> progress;
    // The values are collected from the signal, because a step that passes between two polls of
    // the property would be missed.
    connect(viewModel, &FileScannerViewModel::scanProgressChanged, this,
            [&] { progress << viewModel->scanProgress(); });

    QVERIFY(harness.click(QStringLiteral("scanFileButton")));
    // These checks come right after the click, before the test waits for anything, so the busy
    // state has to be set by the click itself.
    QVERIFY(visible("progressCard"));
    QCOMPARE(harness.property(QStringLiteral("scanFileButton"), "text").toString(), QStringLiteral("SCANNING..."));
    QVERIFY(!harness.property(QStringLiteral("scanFileButton"), "enabled").toBool());
    QObject* alert = harness.find(QStringLiteral("scanCompleteAlert"));
    QTRY_VERIFY_WITH_TIMEOUT(alert->property("opened").toBool(), 30000);

    // Four paced steps, then the result.
    QCOMPARE(progress, (QList<double>{0.25, 0.5, 0.75, 1.0}));
    QVERIFY(!visible("progressCard"));
    QVERIFY(visible("resultsCard"));
    QCOMPARE(harness.text(QStringLiteral("statusValue")), status);
    // The count follows the full list and not the visible rows: with four findings it reads 4
    // above three rows.
    QCOMPARE(harness.text(QStringLiteral("threatCountValue")), QString::number(handedOver.size()));
    QCOMPARE(visible("threatList"), !rows.isEmpty());
    QCOMPARE(harness.property(QStringLiteral("threatRows"), "count").toInt(), rows.size());
    QCOMPARE(viewModel->listedThreats(), rows);
    QCOMPARE(visible("moreThreatsText"), !more.isEmpty());
    // The text is compared even when the item is hidden, so it has to be empty when there is
    // nothing more to tell.
    QCOMPARE(harness.text(QStringLiteral("moreThreatsText")), more);
    QCOMPARE(visible("fixThreatsButton"), !handedOver.isEmpty());
    QCOMPARE(alert->property("message").toString(), message);

    // The duration line carries two blanks after its emoji, and the card shows the same figure.
    const QStringList lines = console.lines();
    QCOMPARE(lines.filter(QStringLiteral("[FileScan]")).first(), "🔍 [FileScan] Starting scan: " + file);
    const QStringList durationLines = lines.filter(QStringLiteral("[FileScan] Duration"));
    QCOMPARE(durationLines.size(), 1);
    // The pattern demands exactly two decimals and captures the figure with its "s", for example
    // "1.23s", so that the card can be compared with the very text that was logged.
    const QRegularExpressionMatch duration =
        QRegularExpression(QStringLiteral("^⏱️  \\[FileScan\\] Duration: (\\d+\\.\\d\\ds)$")).match(durationLines.first());
    QVERIFY2(duration.hasMatch(), qPrintable(durationLines.first()));
    QCOMPARE(harness.text(QStringLiteral("durationValue")), duration.captured(1));
    QVERIFY(lines.contains(QStringLiteral("📊 [FileScan] Threats: %1").arg(handedOver.size())));

    QVERIFY(runQueuedBlocks());
    const QList<ThreatNotification> pending = m_remediation->pendingThreats();
    // A scan gives one notification however many findings it has, and none at all without
    // findings.
    QCOMPARE(pending.size(), handedOver.isEmpty() ? 0 : 1);
    if (!handedOver.isEmpty()) {
        QCOMPARE(pending.first().scanType, ScanType::file);
        QCOMPARE(pending.first().fileName, std::optional<QString>(file));
        QCOMPARE(pending.first().threatCount, qint64(handedOver.size()));
        QCOMPARE(pending.first().threats, handedOver);
    }

    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("alertButton0"))));
    QTRY_VERIFY(!alert->property("visible").toBool());
    // Closing the alert has to reach the model too. Were its flag left true, the model would still
    // claim that an alert is showing.
    QVERIFY(!viewModel->showResultAlert());
}

// "kind" tells UnreadFile which obstacle to make: a pipe, a file closed to the scanning user, or
// one longer than the read limit. "content" is the card's line about what was read, and "message"
// the alert's text.
void TestFileScannerView::unreadContentIsNeverCalledClean_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("message");

    QTest::newRow("FIFO") << "fifo" << "pipe" << "⚠️ NOT SCANNED" << "Not scanned (Not a regular file)"
                          << "pipe could not be scanned: Not a regular file";
    QTest::newRow("no read permission") << "closed" << "payroll.bin" << "⚠️ NOT SCANNED"
                                        << "Not scanned (Permission denied)"
                                        << "payroll.bin could not be scanned: Permission denied";
    QTest::newRow("cut at the size limit") << "long" << "backup.iso" << "⚠️ PARTLY SCANNED"
                                           << "First 1 MB of 4 GB scanned"
                                           << "backup.iso: no threats in the first 1 MB of 4 GB; the rest was not scanned";
    QTest::newRow("safe type, no read permission") << "closed" << "salaries.xlsx" << "⚠️ NOT SCANNED"
                                                   << "Not scanned (Permission denied)"
                                                   << "salaries.xlsx could not be scanned: Permission denied";
    // A finding in the name still makes the verdict; the card says what was not read all the same.
    QTest::newRow("threat in a FIFO's name") << "fifo" << "trojan" << "⚠️ THREATS DETECTED"
                                             << "Not scanned (Not a regular file)" << "Found 1 threat(s) in trojan";
}

// Whatever the obstacle, the verdict, the content line, the symbol and the alert must all tell
// that something was left unread, except that a finding takes over the status and the alert.
void TestFileScannerView::unreadContentIsNeverCalledClean()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QString, status);
    QFETCH(QString, content);
    QFETCH(QString, message);

    if (!UnreadFile::canMake(kind))
        QSKIP("Only a test run as root can scan as a user without read access");
    const QString path = testEnvironment().home() + QStringLiteral("/picked/") + file;
    const UnreadFile unread(kind, path);
    QVERIFY(unread.isMade());
    // The smaller read limit makes the cut happen after 1 MB. The engine is swapped before open,
    // which hands the screen a reference to the current one.
    if (kind == "long")
        m_engine = std::make_unique<ScanEngine>(*m_virusTotal, UnreadFile::readLimit);
    ScreenHarness harness;
    QQuickItem* screen = open(harness);
    QVERIFY(screen);
    // Held in an optional so that the switch of user can end before the checks, and also ends by
    // itself if a failed QVERIFY leaves the function early.
    std::optional<OtherUser::Acting> otherUser;
    if (kind == "closed") {
        otherUser.emplace();
        QVERIFY(otherUser->isActing());
    }
    // The file and the sheet were made before the switch of user; just the scan runs under the
    // other one, which is what makes the read fail with "Permission denied".
    QVERIFY(scan(harness, screen, QUrl::fromLocalFile(path)));
    otherUser.reset();

    QCOMPARE(harness.text(QStringLiteral("statusValue")), status);
    QCOMPARE(harness.text(QStringLiteral("contentValue")), content);
    QCOMPARE(harness.property(QStringLiteral("resultSymbol"), "name").toString(),
             QStringLiteral("exclamationmark.triangle.fill"));
    QCOMPARE(harness.find(QStringLiteral("scanCompleteAlert"))->property("message").toString(), message);
}

// The scan hands over once by itself and the button does so again, so two notifications with the
// same content but different ids are expected.
void TestFileScannerView::fixThreatsHandsOverAgainAndCloses()
{
    ScreenHarness harness;
    QQuickItem* screen = open(harness);
    QVERIFY(screen);
    QVERIFY(scan(harness, screen, fixture(QStringLiteral("worm_backdoor.bin"))));
    QVERIFY(runQueuedBlocks());
    QCOMPARE(m_remediation->pendingThreats().size(), 1);

    // The alert lies in the sheet's own window, so it is dismissed and seen to be gone before the
    // button behind it is clicked.
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("alertButton0"))));
    QTRY_VERIFY(!harness.find(QStringLiteral("scanCompleteAlert"))->property("visible").toBool());
    QVERIFY(harness.click(QStringLiteral("fixThreatsButton")));
    QTRY_VERIFY(!m_sheet);
    // Closing from inside the sheet must also reset the presenter's property; otherwise setting it
    // to true again would be no change and the sheet would not reopen.
    QCOMPARE(harness.root()->property("showing").toBool(), false);
    QVERIFY(runQueuedBlocks());
    const QList<ThreatNotification> pending = m_remediation->pendingThreats();
    QCOMPARE(pending.size(), 2);
    QVERIFY(pending.at(1).id != pending.at(0).id);
    QCOMPARE(pending.at(1).fileName, pending.at(0).fileName);
    QCOMPARE(pending.at(1).threatCount, pending.at(0).threatCount);
    QCOMPARE(pending.at(1).threats, pending.at(0).threats);
}

// The chosen file and the file being scanned are separate: after the second choice the heading
// follows "holiday.png", while the verdict and the hand-over still name "virus.txt".
void TestFileScannerView::aScanKeepsTheFileItStartedWith()
{
    ScreenHarness harness;
    QQuickItem* screen = open(harness);
    QVERIFY(screen);
    FileScannerViewModel* viewModel = model(screen);
    viewModel->handleFileImport(fixture(QStringLiteral("virus.txt")));
    QVERIFY(harness.click(QStringLiteral("scanFileButton")));
    // Browse stays open while a scan runs; the later choice shows, the scan goes on.
    QVERIFY(harness.property(QStringLiteral("browseButton"), "enabled").toBool());
    viewModel->handleFileImport(fixture(QStringLiteral("holiday.png")));
    QCOMPARE(harness.text(QStringLiteral("fileNameText")), QStringLiteral("holiday.png"));
    QCOMPARE(harness.text(QStringLiteral("fileHintText")), QStringLiteral("Ready to scan"));

    QObject* alert = harness.find(QStringLiteral("scanCompleteAlert"));
    QTRY_VERIFY_WITH_TIMEOUT(alert->property("opened").toBool(), 30000);
    QCOMPARE(alert->property("message").toString(), QStringLiteral("Found 1 threat(s) in virus.txt"));
    QCOMPARE(harness.text(QStringLiteral("fileNameText")), QStringLiteral("holiday.png"));
    QVERIFY(runQueuedBlocks());
    QCOMPARE(m_remediation->pendingThreats().size(), 1);
    QCOMPARE(m_remediation->pendingThreats().first().fileName, std::optional<QString>(QStringLiteral("virus.txt")));
}

void TestFileScannerView::aResultAfterTheSheetClosedIsStillHandedOver()
{
    ScreenHarness harness;
    QQuickItem* screen = open(harness);
    QVERIFY(screen);
    ConsoleCapture console;
    model(screen)->handleFileImport(fixture(QStringLiteral("virus.txt")));
    QVERIFY(harness.click(QStringLiteral("scanFileButton")));
    // The scan has paced steps to go through, so closing right after the start leaves it without a
    // sheet while it is still running.
    QVERIFY(harness.click(QStringLiteral("closeButton")));
    QTRY_VERIFY(!m_sheet);

    // With the sheet gone there is no alert to wait for, so the console line serves as the sign
    // that the scan has ended.
    QTRY_VERIFY_WITH_TIMEOUT(console.contains(QStringLiteral("✅ [FileScan] Scan complete")), 30000);
    QVERIFY(runQueuedBlocks());
    QCOMPARE(m_remediation->pendingThreats().size(), 1);
    QCOMPARE(m_remediation->pendingThreats().first().threats, QStringList{"VIRUS"});
    // Reopened, the sheet starts afresh and shows nothing of the earlier scan.
    harness.root()->setProperty("showing", true);
    // Presenting again makes a new window, and m_sheet went null with the old one, so it has to be
    // fetched anew before visible can be used.
    m_sheet = harness.sheetWindow(QStringLiteral("fileScannerSheet"));
    QVERIFY(m_sheet);
    QTRY_VERIFY(m_sheet->isExposed());
    QCOMPARE(harness.text(QStringLiteral("fileNameText")), QStringLiteral("No file selected"));
    QVERIFY(!visible("resultsCard"));
}

VENDRAKE_TEST_MAIN_GUI(TestFileScannerView)
#include "tst_filescannerview.moc"
