// Every screen of the app, opened the way a user reaches it: the sign-in screen, the dashboard,
// each sheet it presents and, below those, every sheet their screens present (the tools menu,
// its hubs and their tools, the shields, the outside scanners and their dialogs), with the app's
// services. Any warning printed meanwhile fails the test: a binding loop, a broken binding or a
// service's complaint prints once and is otherwise easy to miss. Each sheet's window belongs to
// the window that presents it, opens centred over it and is named after its screen. Every
// control a user can reach on a screen has a name a screen reader can say: an image button says
// nothing by itself.
#include "LocalHttpServer.h"
#include "ScreenHarness.h"

#include "app/AppServices.h"
#include "platform/AppConfig.h"
#include "components/AppPalette.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QQmlContext>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using Response = LocalHttpServer::Response;

namespace {

// Long enough for a screen's first work to answer (a scan of a bus with no service on it, a
// folder listing) and for the frames after it to be laid out.
constexpr int settleMs = 300;

// The sheets a screen presents, in the order it declares them. A closed sheet holds no window
// and no screen, so nothing below a closed sheet is found.
QList<QObject*> sheetsOf(QObject* screen)
{
    QList<QObject*> sheets;
    const auto children = screen->children();
    for (QObject* child : children) {
        if (child->property("presented").isValid())
            sheets << child;
        else
            sheets << sheetsOf(child);
    }
    return sheets;
}

// The name a screen reader says for the item: its Accessible.name, and for a button its text,
// which a running screen reader takes for a name the screen did not set.
QString accessibleName(const QQuickItem* item)
{
    const auto children = item->children();
    for (const QObject* child : children)
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) {
            const QString name = child->property("name").toString();
            if (!name.isEmpty())
                return name;
        }
    if (item->inherits("QQuickAbstractButton"))
        return item->property("text").toString();
    return {};
}

// What a user reaches with the keyboard or the pointer: anything Tab stops at, every button
// (an image or a card as much as a text button) and an area that takes clicks.
bool isControl(const QQuickItem* item)
{
    if (item->activeFocusOnTab() || item->inherits("QQuickAbstractButton"))
        return true;
    return item->inherits("QQuickMouseArea") && item->isEnabled()
        && item->property("acceptedButtons").toInt() != Qt::NoButton;
}

// Where the item is, for a failure message: its type, the file it is declared in and the
// nearest names around it.
QString describe(const QQuickItem* item)
{
    QStringList names;
    for (const QQuickItem* at = item; at && names.size() < 3; at = at->parentItem())
        if (!at->objectName().isEmpty())
            names << at->objectName();
    QString where = QString::fromLatin1(item->metaObject()->className());
    if (const QQmlContext* context = qmlContext(item))
        where += QLatin1Char(' ') + context->baseUrl().fileName();
    return where + QStringLiteral(" [") + names.join(QStringLiteral(" < ")) + QLatin1Char(']');
}

// The visible controls below the item that have no name. A control's own parts (a combo box's
// field, a button's label) are its own business and not visited.
void collectUnnamedControls(const QQuickItem* item, QStringList& unnamed)
{
    if (!item->isVisible())
        return;
    if (isControl(item)) {
        // An area that takes clicks for the item it fills may leave the name to that item.
        if (accessibleName(item).isEmpty()
            && !(item->inherits("QQuickMouseArea") && item->parentItem()
                 && !accessibleName(item->parentItem()).isEmpty()))
            unnamed << describe(item);
        return;
    }
    const auto childItems = item->childItems();
    for (const QQuickItem* child : childItems)
        collectUnnamedControls(child, unnamed);
}

// The tools menu's sheets, in shares of a row each: everything below the menu in one row takes
// minutes under the sanitizers, close to the watchdog. A share names the menu's own sheets it
// visits and lists every sheet it opens, those below them included, in the order they open; the
// shares together hold all of the menu's own sheets, in the menu's order.
struct ToolsMenuShare {
    QStringList only;
    QStringList opened;
};

const QList<ToolsMenuShare>& toolsMenuShares()
{
    static const QList<ToolsMenuShare> shares = {
        {{u"scheduledScanSheet"_qs, u"downloadsMonitorSheet"_qs, u"urlScannerSheet"_qs},
         {u"scheduledScanSheet: SCHEDULED SCANS — VendrakeTessaly"_qs,
          u"downloadsMonitorSheet: DOWNLOADS MONITOR — VendrakeTessaly"_qs,
          u"urlScannerSheet: Website URL Checker — VendrakeTessaly"_qs}},
        {{u"wirelessScansSheet"_qs},
         {u"wirelessScansSheet: Wireless Scans — VendrakeTessaly"_qs,
          u"wifiNetworksSheet: WiFi Networks — VendrakeTessaly"_qs,
          u"wifiSecuritySheet: WiFi Security — VendrakeTessaly"_qs,
          u"signalStrengthSheet: Signal Strength — VendrakeTessaly"_qs,
          u"speedTestSheet: Speed Test — VendrakeTessaly"_qs,
          u"bluetoothDevicesSheet: Bluetooth Devices — VendrakeTessaly"_qs,
          u"dnsCheckerSheet: DNS Checker — VendrakeTessaly"_qs,
          u"routerInfoSheet: Router Info — VendrakeTessaly"_qs,
          u"connectionQualitySheet: Connection Quality — VendrakeTessaly"_qs}},
        {{u"systemToolsSheet"_qs},
         {u"systemToolsSheet: System Tools — VendrakeTessaly"_qs,
          u"privacyCheckerSheet: Privacy Checker — VendrakeTessaly"_qs,
          u"deviceInfoSheet: Device Info — VendrakeTessaly"_qs,
          u"ramMonitorSheet: RAM Monitor — VendrakeTessaly"_qs,
          u"junkCleanerSheet: Junk File Cleaner — VendrakeTessaly"_qs,
          u"batteryCheckerSheet: Battery Checker — VendrakeTessaly"_qs,
          u"appScannerSheet: App Scanner — VendrakeTessaly"_qs,
          u"storageAnalyzerSheet: Storage Analyzer — VendrakeTessaly"_qs}},
        {{u"advancedRealtimeShieldsSheet"_qs},
         {u"advancedRealtimeShieldsSheet: Advanced Realtime Shields — VendrakeTessaly"_qs,
          u"tessalyAISheet: Tessaly AI — VendrakeTessaly"_qs,
          u"ransomwareProtectionSheet: Ransomware Protection — VendrakeTessaly"_qs,
          u"networkMonitorSheet: Network Security Monitor — VendrakeTessaly"_qs}},
        {{u"thirdPartyScannersSheet"_qs},
         {u"thirdPartyScannersSheet: Third-Party Scanners — VendrakeTessaly"_qs,
          u"virusTotalSheet: VirusTotal Scanner — VendrakeTessaly"_qs,
          u"apiSetupSheet: API Setup — VendrakeTessaly"_qs,
          u"getVirusTotalSheet: VirusTotal — VendrakeTessaly"_qs,
          u"darkWebMonitorSheet: Dark Web Monitor — VendrakeTessaly"_qs,
          u"cveDatabaseSheet: CVE Database — VendrakeTessaly"_qs,
          u"whatIsMyIPSheet: What Is My IP — VendrakeTessaly"_qs}},
        {{u"remediationCenterSheet"_qs, u"helpSheet"_qs},
         {u"remediationCenterSheet: Remediation Center — VendrakeTessaly"_qs,
          u"whitelistSheet: Whitelist — VendrakeTessaly"_qs,
          u"helpSheet: Help & Support — VendrakeTessaly"_qs}},
    };
    return shares;
}

} // namespace

class TestEveryScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyScreenOpensWithoutAWarningAndNamesItsControls_data();
    void everyScreenOpensWithoutAWarningAndNamesItsControls();
    void openPanelsStartInTheUsersFoldersInTheWindowsPalette_data();
    void openPanelsStartInTheUsersFoldersInTheWindowsPalette();

private:
    // Opens the sheet, checks its window and its controls' names, visits every sheet its screen
    // presents (only those named in `only`, when it names any), and closes it. Each unnamed
    // control is added to `unnamed`, after its sheet's name.
    void visit(QObject* sheet, QWindow* presenter, QStringList& opened, QStringList& unnamed, const QStringList& only = {});
    // The sheets, by name, that the screen presents where visit() was told to visit only some:
    // its own, not those below them.
    QStringList m_ownSheets;

    LocalHttpServer m_server;
    std::unique_ptr<AppServices> m_services;
};

void TestEveryScreen::initTestCase()
{
    m_server.route("GET", QStringLiteral("/keywords.txt"), Response::text(200, "phish\n"));
}

void TestEveryScreen::init()
{
    // Whatever a screen reaches out to on its own is this machine's server; the measurements
    // start only when asked.
    AppConfig config = AppConfig::fromEnvironment();
    config.threatKeywordListURL = m_server.url(QStringLiteral("/keywords.txt"));
    config.virusTotalAPIBase = m_server.url(QStringLiteral("/api/v3"));
    config.speedTestLatencyURL = m_server.url(QStringLiteral("/"));
    config.speedTestFileURLs = {m_server.url(QStringLiteral("/file1")), m_server.url(QStringLiteral("/file2"))};
    config.speedTestUploadURL = m_server.url(QStringLiteral("/post"));
    config.connectionQualityTargets = {m_server.url(QStringLiteral("/a"))};
    config.dnsTestNames = {QStringLiteral("localhost")};
    m_services = std::make_unique<AppServices>(config);
}

void TestEveryScreen::cleanup()
{
    m_services.reset();
}

void TestEveryScreen::everyScreenOpensWithoutAWarningAndNamesItsControls_data()
{
    // The screen to start from, as the app's main window shows it.
    QTest::addColumn<QByteArray>("screen");
    // The sheet of that screen to open; none: the screen alone.
    QTest::addColumn<QString>("sheet");
    // Of that sheet's own sheets, the ones visited, by name; none: all of them.
    QTest::addColumn<QStringList>("only");
    // Each sheet opened, as "objectName: window title", in the order they were opened.
    QTest::addColumn<QStringList>("opened");

    const QByteArray dashboard = "import VendrakeTessaly.screens\nDashboardView {}";
    QTest::newRow("sign-in") << QByteArray("import VendrakeTessaly\nimport VendrakeTessaly.screens\n"
                                           "LoginScreen { viewModel: ContentViewModel.loginViewModel }")
                             << "" << QStringList{} << QStringList{};
    QTest::newRow("dashboard") << dashboard << "" << QStringList{} << QStringList{};
    QTest::newRow("account") << dashboard << "accountSheet" << QStringList{} << QStringList{u"accountSheet: Account — VendrakeTessaly"_qs};
    QTest::newRow("file scanner") << dashboard << "fileScannerSheet" << QStringList{}
                                  << QStringList{u"fileScannerSheet: FILE SCANNER — VendrakeTessaly"_qs};
    QTest::newRow("full-system scan") << dashboard << "fullSystemScanSheet" << QStringList{}
                                      << QStringList{u"fullSystemScanSheet: FULL SYSTEM SCAN — VendrakeTessaly"_qs};
    QTest::newRow("VPN") << dashboard << "vpnSheet" << QStringList{} << QStringList{u"vpnSheet: Lumirest VPN — VendrakeTessaly"_qs};
    QTest::newRow("image check") << dashboard << "deepfakeScanSheet" << QStringList{}
                                 << QStringList{u"deepfakeScanSheet: Image Scanner — VendrakeTessaly"_qs};
    const QString toolsMenu = u"toolsSheet: Tools & Features — VendrakeTessaly"_qs;
    for (const ToolsMenuShare& share : toolsMenuShares())
        QTest::addRow("tools menu, %s", qPrintable(share.only.join(QStringLiteral(", "))))
            << dashboard << "toolsSheet" << share.only << QStringList{toolsMenu} + share.opened;
}

void TestEveryScreen::everyScreenOpensWithoutAWarningAndNamesItsControls()
{
    QFETCH(QByteArray, screen);
    QFETCH(QString, sheet);
    QFETCH(QStringList, only);
    QFETCH(QStringList, opened);

    ScreenHarness harness;
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    m_services->provideTo(harness.engine());
    // As large as the main window.
    QQuickItem* root = harness.loadInline(screen, {}, QSize(960, 820));
    QVERIFY(root);
    QTest::qWait(settleMs);

    QStringList visited;
    QStringList unnamed;
    if (sheet.isEmpty()) {
        collectUnnamedControls(harness.window()->contentItem(), unnamed);
    } else {
        QObject* first = nullptr;
        for (QObject* candidate : sheetsOf(root))
            if (candidate->objectName() == sheet)
                first = candidate;
        QVERIFY(first);
        visit(first, harness.window(), visited, unnamed, only);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(visited, opened);
    // A sheet added to the tools menu joins a share, or no row would open it.
    if (!only.isEmpty()) {
        QStringList everyShare;
        for (const ToolsMenuShare& share : toolsMenuShares())
            everyShare << share.only;
        QCOMPARE(m_ownSheets, everyShare);
    }
    // One line each: a failure message would be cut short.
    for (const QString& control : std::as_const(unnamed))
        qInfo("no name: %s", qPrintable(control));
    QVERIFY2(unnamed.isEmpty(), qPrintable(QString::number(unnamed.size()) + QStringLiteral(" controls without a name")));
}

void TestEveryScreen::visit(QObject* sheet, QWindow* presenter, QStringList& opened, QStringList& unnamed, const QStringList& only)
{
    const QByteArray name = sheet->objectName().toUtf8();
    // Names the screen a warning below comes from.
    qInfo("opening %s", name.constData());
    sheet->setProperty("presented", true);
    const QPointer<QQuickWindow> window = ScreenHarness::windowOf(sheet);
    QVERIFY2(window, name);
    QTRY_VERIFY2(window->isExposed(), name);
    QTest::qWait(settleMs);
    opened << sheet->objectName() + QStringLiteral(": ") + window->title();

    QVERIFY2(window->transientParent() == presenter, name);
    const QPoint centre = window->geometry().center();
    const QPoint presenterCentre = presenter->geometry().center();
    QVERIFY2((centre - presenterCentre).manhattanLength() <= 2,
             name + QByteArray(" is centred at ") + QByteArray::number(centre.x()) + ',' + QByteArray::number(centre.y())
                 + " over " + QByteArray::number(presenterCentre.x()) + ',' + QByteArray::number(presenterCentre.y()));

    QStringList unnamedHere;
    collectUnnamedControls(window->contentItem(), unnamedHere);
    for (const QString& control : std::as_const(unnamedHere))
        unnamed << sheet->objectName() + QStringLiteral(": ") + control;

    auto* screen = sheet->property("screenItem").value<QQuickItem*>();
    QVERIFY2(screen, name);
    const QList<QObject*> ownSheets = sheetsOf(screen);
    if (!only.isEmpty()) {
        m_ownSheets.clear();
        for (QObject* inner : ownSheets)
            m_ownSheets << inner->objectName();
    }
    for (QObject* inner : ownSheets) {
        if (!only.isEmpty() && !only.contains(inner->objectName()))
            continue;
        visit(inner, window, opened, unnamed);
        if (QTest::currentTestFailed())
            return;
    }

    // A closed sheet keeps nothing: its window goes, and the screen with it.
    sheet->setProperty("presented", false);
    QVERIFY2(!window->isVisible(), name);
    QTRY_VERIFY2(!window, name);
}

void TestEveryScreen::openPanelsStartInTheUsersFoldersInTheWindowsPalette_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<bool>("hasPictures");
    // Below the home folder.
    QTest::addColumn<QString>("folder");

    QTest::newRow("dashboard") << "DashboardView" << "dashboardView" << "scanSingleFileButton" << "filePanel" << true << "";
    QTest::newRow("file scanner") << "FileScannerView" << "fileScannerView" << "browseButton" << "filePicker" << true << "";
    QTest::newRow("image check") << "DeepfakeScanView" << "deepfakeScanView" << "selectImageButton" << "imagePanel" << true << "Pictures";
    QTest::newRow("image check, no Pictures folder") << "DeepfakeScanView" << "deepfakeScanView" << "selectImageButton" << "imagePanel" << false << "";
}

// Not the folder the app was started from (the source checkout, for ./run), and not a panel of
// the toolkit's light colours over the dark app: each screen is shown in a window of the app's,
// as the dashboard is in the main window.
void TestEveryScreen::openPanelsStartInTheUsersFoldersInTheWindowsPalette()
{
    QFETCH(QString, screen);
    QFETCH(QString, shownName);
    QFETCH(QString, button);
    QFETCH(QString, panel);
    QFETCH(bool, hasPictures);
    QFETCH(QString, folder);

    const QString home = QDir::homePath();
    QDir(home + QStringLiteral("/Pictures")).removeRecursively();
    writeTestFile(home + QStringLiteral("/notes.md"));
    if (hasPictures)
        writeTestFile(home + QStringLiteral("/Pictures/photo.png"));
    const QString start = folder.isEmpty() ? home : home + QLatin1Char('/') + folder;
    // A row the panel lists where it starts, whatever its filter: an image panel in a folder with
    // neither an image nor a visible folder would list nothing once its filter applies.
    writeTestFile(start + QStringLiteral("/photo.png"));

    ScreenHarness harness;
    m_services->provideTo(harness.engine());
    // As large as the main window.
    QQuickItem* root = harness.loadInline(ScreenHarness::dashboardSheet(screen, QSize(960, 820)));
    QVERIFY(root);
    root->setProperty("showing", true);
    auto* window = harness.sheetWindow(QStringLiteral("screenSheet"));
    QVERIFY(window);
    QTRY_VERIFY(window->isExposed());
    QQuickItem* shown = ScreenHarness::itemIn(window, shownName);
    QVERIFY(shown);
    QObject* filePanel = shown->findChild<QObject*>(panel);
    QVERIFY(filePanel);
    QCOMPARE(filePanel->property("currentFolder").toUrl(), QUrl::fromLocalFile(start));

    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(window, button)));
    QTRY_VERIFY(filePanel->property("visible").toBool());
    QCOMPARE(filePanel->property("parentWindow").value<QWindow*>(), window);
    // Drawn in the screen's window, listing the folder, in the window's dark palette.
    // The panel lists the folder on a thread of its own and makes its rows anew when it has:
    // each look takes the row there is then. On a loaded machine that thread can take seconds.
    const auto firstRow = [window] { return ScreenHarness::itemIn(window, QStringLiteral("fileDialogDelegate0")); };
    const auto firstRowFolder = [&firstRow] {
        QQuickItem* row = firstRow();
        return row ? QFileInfo(row->property("file").toUrl().toLocalFile()).path() : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(firstRowFolder(), start, 20000);
    QQuickItem* row = firstRow();
    QVERIFY(row);
    auto* palette = row->property("palette").value<QObject*>();
    QVERIFY(palette);
    QCOMPARE(palette->property("window").value<QColor>(), AppPalette::darkBackground());
    QCOMPARE(palette->property("base").value<QColor>(), AppPalette::cardBackground());

    QVERIFY(QMetaObject::invokeMethod(filePanel, "reject"));
    QTRY_VERIFY(!filePanel->property("visible").toBool());
}

VENDRAKE_TEST_MAIN_GUI(TestEveryScreen)
#include "tst_everyscreen.moc"
