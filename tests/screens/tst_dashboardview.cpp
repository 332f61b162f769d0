// The dashboard as a user meets it, with the app's services (the keyword list served by a local
// server): the controls' states, the sheets they open, the open panel, the
// results panel and the window's input while a scan runs.
#include "LocalHttpServer.h"
#include "MainLoop.h"
#include "OtherUser.h"
#include "ScreenHarness.h"
#include "SparseFile.h"
#include "UnreadFile.h"

#include "app/AppServices.h"
#include "checks/model/URLScannerClient.h"
#include "platform/AppConfig.h"
#include "screens/model/DashboardViewModel.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

const char* const sheetFlags[] = {
    "showingAccountSheet", "showingVPNSheet", "showingToolsSheet",
    "showingDeepfakeScanSheet", "showingFileScanner", "showingFullSystemScan",
};


} // namespace

class TestDashboardView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void addressRowAndResultsPanel();
    void buttonsOpenTheirSheets_data();
    void buttonsOpenTheirSheets();
    void openPanelScansTheChosenFile();
    void fullScanTakesNoInputWhileItRuns();
    void unreadFileIsNeverCalledClean_data();
    void unreadFileIsNeverCalledClean();
    void fullScanCountsUnreadFiles();
    void resultsScrollIntoViewInANarrowColumn();

private:
    QQuickItem* loadDashboard(ScreenHarness& harness, QSize size = QSize(700, 1000));
    // Fresh app services whose scans read at most this much of a file.
    void useServices(qint64 maxScanBytes);
    static DashboardViewModel* model(QQuickItem* dashboard);

    // Serves the keyword list to the app's client, which the first dashboard creates.
    LocalHttpServer m_list;
    std::unique_ptr<AppServices> m_services;
};

void TestDashboardView::initTestCase()
{
    QByteArray keywords;
    for (int i = 1; i <= 11; ++i)
        keywords += QStringLiteral("kw%1x\n").arg(i, 2, 10, QLatin1Char('0')).toUtf8();
    m_list.route("GET", QStringLiteral("/keywords.txt"), LocalHttpServer::Response::text(200, keywords));
}

void TestDashboardView::init()
{
    // A held file holds a scan only when the scan may read all of it.
    useServices(SparseFile::holdingSize);
}

void TestDashboardView::useServices(qint64 maxScanBytes)
{
    AppConfig config = AppConfig::fromEnvironment();
    config.threatKeywordListURL = m_list.url(QStringLiteral("/keywords.txt"));
    config.maxScanBytes = maxScanBytes;
    m_services = std::make_unique<AppServices>(config);
}

void TestDashboardView::cleanup()
{
    m_services.reset();
}

QQuickItem* TestDashboardView::loadDashboard(ScreenHarness& harness, QSize size)
{
    m_services->provideTo(harness.engine());
    return harness.load(QStringLiteral("screens/DashboardView.qml"), {}, size);
}

DashboardViewModel* TestDashboardView::model(QQuickItem* dashboard)
{
    return qobject_cast<DashboardViewModel*>(dashboard->property("viewModel").value<QObject*>());
}

void TestDashboardView::addressRowAndResultsPanel()
{
    const qsizetype listRequests = m_list.requests(QStringLiteral("/keywords.txt")).size();
    ScreenHarness harness;
    QQuickItem* dashboard = loadDashboard(harness);
    QVERIFY(dashboard);
    // The first dashboard made the app's keyword client, which started the list's download.
    QTRY_VERIFY(m_services->urlScanner().hasLoadedList());
    QCOMPARE(m_list.requests(QStringLiteral("/keywords.txt")).size(), listRequests + 1);

    QQuickItem* panel = harness.item(QStringLiteral("resultsPanel"));
    QVERIFY(panel);
    QVERIFY(!panel->isVisible());
    QVERIFY(!harness.property(QStringLiteral("checkButton"), "enabled").toBool());

    // Return in the empty field checks nothing, as the button cannot; a blank is enough for both.
    harness.item(QStringLiteral("urlField"))->forceActiveFocus();
    QTest::keyClick(harness.window(), Qt::Key_Return);
    QVERIFY(runQueuedBlocks());
    QVERIFY(!panel->isVisible());
    QVERIFY(harness.type(QStringLiteral("urlField"), QStringLiteral(" ")));
    QVERIFY(harness.property(QStringLiteral("checkButton"), "enabled").toBool());

    // Return in the field does what CHECK does.
    QVERIFY(harness.type(QStringLiteral("urlField"), QStringLiteral("https://KW01X-kw02x-kw03x-kw04x-kw05x-kw06x"
                                                                     "-kw07x-kw08x-kw09x-kw10x-kw11x.example")));
    QTest::keyClick(harness.window(), Qt::Key_Return);
    QVERIFY(panel->isVisible());
    QCOMPARE(harness.text(QStringLiteral("resultsTitle")), QStringLiteral("RESULTS - "));
    const QString shown = harness.text(QStringLiteral("resultsText"));
    QCOMPARE(shown, model(dashboard)->scanResults());
    QVERIFY2(shown.contains("URL:  https://KW01X-kw02x"), qPrintable(shown));
    QVERIFY(shown.contains("Threats Found: 11\n\nDetected Keywords:\n• kw01x\n"));
    QCOMPARE(shown.count(QStringLiteral("• ")), 10);
    QVERIFY(shown.contains("• kw10x\n...and 1 more\n\n⚠️ UNSAFE URL - 11 threat(s) detected\n"));

    QVERIFY(harness.click(QStringLiteral("closeResultsButton")));
    QVERIFY(!panel->isVisible());
    QCOMPARE(harness.text(QStringLiteral("resultsText")), QString());
    QVERIFY(harness.click(QStringLiteral("checkButton")));
    QVERIFY(panel->isVisible());
    QVERIFY(harness.click(QStringLiteral("closeResultsButton")));
    QCOMPARE(raisedFlags(dashboard, sheetFlags), QStringList());

    // A second dashboard (the next sign-in) starts no second download: a download says it is
    // loading the moment it starts.
    QSignalSpy loading(&m_services->urlScanner(), &URLScannerClient::isLoadingChanged);
    ScreenHarness again;
    QVERIFY(loadDashboard(again));
    QVERIFY(runQueuedBlocks());
    QCOMPARE(loading.size(), 0);
    QCOMPARE(m_list.requests(QStringLiteral("/keywords.txt")).size(), listRequests + 1);
}

void TestDashboardView::buttonsOpenTheirSheets_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QSize>("size");

    // The account screen sets its own size; the dashboard gives the others their frames.
    QTest::newRow("account") << "accountButton" << "showingAccountSheet" << "accountSheet" << "accountView" << QSize(400, 450);
    QTest::newRow("tools") << "toolsButton" << "showingToolsSheet" << "toolsSheet" << "toolsView" << QSize(500, 700);
    QTest::newRow("VPN") << "vpnButton" << "showingVPNSheet" << "vpnSheet" << "vpnView" << QSize(500, 700);
    QTest::newRow("image scan") << "imageScanButton" << "showingDeepfakeScanSheet" << "deepfakeScanSheet"
                                << "deepfakeScanView" << QSize(500, 700);
}

void TestDashboardView::buttonsOpenTheirSheets()
{
    QFETCH(QString, button);
    QFETCH(QString, flag);
    QFETCH(QString, sheet);
    QFETCH(QString, screen);
    QFETCH(QSize, size);

    ScreenHarness harness;
    QQuickItem* dashboard = loadDashboard(harness);
    QVERIFY(dashboard);
    // Each opening stamps its screen: a screen shown again would carry the stamp, while a new
    // one cannot, even where it took over the memory of the one before.
    const char* const stamp = "openingStamp";
    for (int opening = 0; opening < 2; ++opening) {
        QVERIFY(harness.click(button));
        QPointer<QQuickWindow> window = harness.sheetWindow(sheet);
        QVERIFY(window);
        QTRY_VERIFY(window->isExposed());
        QCOMPARE(raisedFlags(dashboard, sheetFlags), QStringList{flag});
        QCOMPARE(ScreenHarness::sizeOf(window), size);
        QCOMPARE(window->transientParent(), harness.window());
        QQuickItem* opened = ScreenHarness::itemIn(window, screen);
        QVERIFY(opened);
        QVERIFY2(!opened->property(stamp).isValid(), "each opening builds a new screen");
        opened->setProperty(stamp, opening);

        QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(window, QStringLiteral("doneButton"))));
        QTRY_VERIFY(!window);
        QCOMPARE(raisedFlags(dashboard, sheetFlags), QStringList());
    }
}

void TestDashboardView::openPanelScansTheChosenFile()
{
    const QString folder = testEnvironment().home() + QStringLiteral("/picked");
    writeTestFile(folder + QStringLiteral("/notes.md"));
    ScreenHarness harness;
    QQuickItem* dashboard = loadDashboard(harness);
    QVERIFY(dashboard);
    QObject* panel = harness.find(QStringLiteral("filePanel"));
    QVERIFY(panel);
    // The user's home, not the folder the app was started from.
    QCOMPARE(panel->property("currentFolder").toUrl(), QUrl::fromLocalFile(QDir::homePath()));

    // Cancelled: nothing changes.
    QVERIFY(harness.click(QStringLiteral("scanSingleFileButton")));
    QTRY_VERIFY(panel->property("visible").toBool());
    QVERIFY(QMetaObject::invokeMethod(panel, "reject"));
    QTRY_VERIFY(!panel->property("visible").toBool());
    QVERIFY(runQueuedBlocks());
    QVERIFY(!model(dashboard)->isScanning());
    QVERIFY(!model(dashboard)->showScanResults());

    // The user picks the file in the panel and opens it.
    panel->setProperty("currentFolder", QUrl::fromLocalFile(folder));
    QVERIFY(harness.click(QStringLiteral("scanSingleFileButton")));
    QTRY_VERIFY(panel->property("visible").toBool());
    // The panel lists the new folder on a thread of its own: until it has, its first row is
    // still the old folder's.
    QTRY_COMPARE(harness.property(QStringLiteral("fileDialogDelegate0"), "file").toUrl(),
                 QUrl::fromLocalFile(folder + QStringLiteral("/notes.md")));
    QVERIFY(harness.click(QStringLiteral("fileDialogDelegate0")));
    QVERIFY(QMetaObject::invokeMethod(panel, "accept"));
    QTRY_VERIFY(harness.item(QStringLiteral("resultsPanel"))->isVisible());
    QCOMPARE(harness.text(QStringLiteral("resultsTitle")), QStringLiteral("RESULTS - FILE SCAN"));
    QVERIFY2(harness.text(QStringLiteral("resultsText")).startsWith(QStringLiteral("File: notes.md\nStatus: CLEAN\n")),
             qPrintable(harness.text(QStringLiteral("resultsText"))));
    // No control opens the scan screens.
    QCOMPARE(raisedFlags(dashboard, sheetFlags), QStringList());
}

void TestDashboardView::fullScanTakesNoInputWhileItRuns()
{
    const QString downloads = testEnvironment().home() + QStringLiteral("/Downloads");
    writeTestFile(downloads + QStringLiteral("/notes.md"));
    // The scan stays inside this file until it is released, however fast the machine.
    SparseFile held(downloads + QStringLiteral("/disk.img"));
    QVERIFY(held.isHolding());
    ScreenHarness harness;
    QQuickItem* dashboard = loadDashboard(harness);
    QVERIFY(dashboard);

    QVERIFY(harness.click(QStringLiteral("fullScanButton")));
    QVERIFY(model(dashboard)->isScanning());
    QVERIFY(!harness.property(QStringLiteral("dashboardScroll"), "enabled").toBool());
    QVERIFY(harness.item(QStringLiteral("scanBusyShield"))->isVisible());

    held.release();
    QTRY_VERIFY_WITH_TIMEOUT(!model(dashboard)->isScanning(), 30000);
    QVERIFY(harness.property(QStringLiteral("dashboardScroll"), "enabled").toBool());
    QVERIFY(!harness.item(QStringLiteral("scanBusyShield"))->isVisible());
    QCOMPARE(harness.text(QStringLiteral("resultsTitle")), QStringLiteral("RESULTS - FULL SYSTEM"));
    QVERIFY2(harness.text(QStringLiteral("resultsText")).contains(QStringLiteral("Total Files Scanned: 2\n")),
             qPrintable(harness.text(QStringLiteral("resultsText"))));
    QCOMPARE(raisedFlags(dashboard, sheetFlags), QStringList());
}

void TestDashboardView::unreadFileIsNeverCalledClean_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("ending");

    const QString notRead = QStringLiteral("⚠️ No threats in its name; its content was not scanned");
    QTest::newRow("FIFO") << "fifo" << "pipe" << "⚠️ NOT SCANNED" << "" << "Not scanned (Not a regular file)" << notRead;
    QTest::newRow("no read permission") << "closed" << "payroll.bin" << "⚠️ NOT SCANNED" << ""
                                        << "Not scanned (Permission denied)" << notRead;
    QTest::newRow("cut at the size limit") << "long" << "backup.iso" << "⚠️ PARTLY SCANNED" << ""
                                           << "First 1 MB of 4 GB scanned" << "⚠️ No threats in the part that was scanned";
    // No layer reads a safe type's content, but one that cannot be opened is not clean either.
    QTest::newRow("safe type, no read permission") << "closed" << "salaries.xlsx" << "⚠️ NOT SCANNED"
                                                   << "File Type: Safe (XLSX)\n" << "Not scanned (Permission denied)"
                                                   << notRead;
    QTest::newRow("safe type, FIFO") << "fifo" << "song.mp3" << "⚠️ NOT SCANNED" << "File Type: Safe (MP3)\n"
                                     << "Not scanned (Not a regular file)" << notRead;
}

void TestDashboardView::unreadFileIsNeverCalledClean()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QString, status);
    QFETCH(QString, fileType);
    QFETCH(QString, content);
    QFETCH(QString, ending);

    if (!UnreadFile::canMake(kind))
        QSKIP("Only a test run as root can scan as a user without read access");
    const QString path = testEnvironment().home() + QStringLiteral("/unread/") + file;
    const UnreadFile unread(kind, path);
    QVERIFY(unread.isMade());
    if (kind == "long")
        useServices(UnreadFile::readLimit);
    ScreenHarness harness;
    QQuickItem* dashboard = loadDashboard(harness);
    QVERIFY(dashboard);
    std::optional<OtherUser::Acting> otherUser;
    if (kind == "closed") {
        otherUser.emplace();
        QVERIFY(otherUser->isActing());
    }
    model(dashboard)->scanPickedFile(QUrl::fromLocalFile(path));
    QTRY_VERIFY_WITH_TIMEOUT(!model(dashboard)->isScanning(), 30000);
    otherUser.reset();

    // The panel never calls it clean; the record's status word stays what it was.
    const QString shown = harness.text(QStringLiteral("resultsText"));
    QVERIFY2(shown.startsWith("File: " + file + "\nStatus: " + status + "\n" + fileType + "Threats: 0\nContent: " + content
                              + "\n"),
             qPrintable(shown));
    QVERIFY2(shown.endsWith("\n\n" + ending), qPrintable(shown));
}

void TestDashboardView::fullScanCountsUnreadFiles()
{
    const QString home = testEnvironment().home();
    writeTestFile(home + QStringLiteral("/Downloads/notes.md"));
    const UnreadFile pipe(QStringLiteral("fifo"), home + QStringLiteral("/Downloads/pipe"));
    const UnreadFile backup(QStringLiteral("long"), home + QStringLiteral("/Desktop/backup.iso"));
    QVERIFY(pipe.isMade() && backup.isMade());
    // A safe type is counted as any other file that was not read.
    const QString link = home + QStringLiteral("/Desktop/broken-link.txt");
    QVERIFY(QFile::link(home + QStringLiteral("/Desktop/moved.txt"), link));
    const auto removeLink = qScopeGuard([&] { QFile::remove(link); });
    useServices(UnreadFile::readLimit);
    ScreenHarness harness;
    QQuickItem* dashboard = loadDashboard(harness);
    QVERIFY(dashboard);

    QVERIFY(harness.click(QStringLiteral("fullScanButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!model(dashboard)->isScanning(), 30000);
    const QString report = harness.text(QStringLiteral("resultsText"));
    QCOMPARE(report.section('\n', 3, 6), QStringLiteral("Total Files Scanned: 4\nTotal Threats Found: 0\n"
                                                         "Files not scanned: 2\nFiles partly scanned: 1"));
    QVERIFY2(report.endsWith(QStringLiteral("\nStatus: ⚠️ NOT FULLY SCANNED\n")), qPrintable(report));
}

void TestDashboardView::resultsScrollIntoViewInANarrowColumn()
{
    // The app window's default size, where the panel first appears below the fold.
    ScreenHarness harness;
    QQuickItem* dashboard = loadDashboard(harness, QSize(960, 820));
    QVERIFY(dashboard);
    QQuickItem* column = harness.item(QStringLiteral("dashboardColumn"));
    QQuickItem* scroll = harness.item(QStringLiteral("dashboardScroll"));
    QVERIFY(column && scroll);
    QCOMPARE(column->width(), 720.0);
    QCOMPARE(column->x(), (scroll->width() - column->width()) / 2);

    QTRY_VERIFY(m_services->urlScanner().hasLoadedList());
    QQuickItem* panel = harness.item(QStringLiteral("resultsPanel"));
    QVERIFY(harness.type(QStringLiteral("urlField"), QStringLiteral("https://kw01x.example")));
    QVERIFY(harness.click(QStringLiteral("checkButton")));
    QVERIFY(panel->isVisible());
    // Wholly in view, or as much as fits from its top; it was below the fold before.
    const auto inView = [panel, scroll] {
        const qreal top = panel->mapToItem(scroll, QPointF(0, 0)).y();
        return top >= 0 && top + std::min(panel->height(), scroll->height()) <= scroll->height();
    };
    auto* view = scroll->property("contentItem").value<QQuickItem*>();
    QVERIFY(view);
    // Both at once: before the column has laid the panel out below the others, it stands at the
    // top, in view without any scrolling.
    QTRY_VERIFY(inView() && view->property("contentY").toReal() > 0);
}

VENDRAKE_TEST_MAIN_GUI(TestDashboardView)
#include "tst_dashboardview.moc"
