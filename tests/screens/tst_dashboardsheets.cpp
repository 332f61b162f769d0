
#include "NoVirusTotalKey.h"
#include "ScreenHarness.h"

#include "checks/deepfake/DeepfakeAnalyzer.h"
#include "engine/RemediationTriggerSystem.h"
#include "engine/ScanEngine.h"
#include "engine/VirusTotalService.h"
#include "platform/AppConfig.h"
#include "platform/AuthClient.h"
#include "platform/TimeSource.h"

#include <QPointer>
#include <QQuickWindow>
#include <QtTest>

// The screens the dashboard presents, each in a sheet with the frame the dashboard gives it:
// they load, come up at least at their minimum size and close through their own "Done" (or,
// for the scan sheets, the close symbol at the leading end).
class TestDashboardSheets : public QObject {
    Q_OBJECT

private slots:
    void screenOpensAtItsSizeAndDoneClosesIt_data();
    void screenOpensAtItsSizeAndDoneClosesIt();
};

void TestDashboardSheets::screenOpensAtItsSizeAndDoneClosesIt_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QString>("closeItem");

    // The account screen gets no frame from the dashboard: it sets its own.
    QTest::newRow("account") << "AccountView" << QSize(0, 0) << QSize(400, 450) << "doneButton";
    QTest::newRow("tools menu") << "ToolsView" << QSize(500, 700) << QSize(500, 700) << "doneButton";
    QTest::newRow("file scanner") << "FileScannerView" << QSize(600, 500) << QSize(600, 500) << "closeButton";
    QTest::newRow("full-system scan") << "FullSystemScanView" << QSize(650, 550) << QSize(650, 550) << "closeButton";
    QTest::newRow("VPN") << "VPNView" << QSize(500, 700) << QSize(500, 700) << "doneButton";
    QTest::newRow("image check") << "DeepfakeScanView" << QSize(500, 700) << QSize(500, 700) << "doneButton";
}

void TestDashboardSheets::screenOpensAtItsSizeAndDoneClosesIt()
{
    QFETCH(QString, screen);
    QFETCH(QSize, frame);
    QFETCH(QSize, expected);
    QFETCH(QString, closeItem);

    ScreenHarness harness;
    // The account screen reads who is signed in (nobody) and where the backend is.
    const AppConfig config = AppConfig::fromEnvironment();
    AuthClient auth(config.authServiceURL, keyring());
    harness.services().provide(auth);
    harness.services().provide<const AppConfig>(config);
    // The VPN screen's manager takes its clock and timers from the engine.
    harness.services().provide(TimeSource::system());
    // The image check takes its analyser from the services when it opens.
    DeepfakeAnalyzer deepfakeAnalyzer;
    harness.services().provide(deepfakeAnalyzer);
    // The scan sheets take the engine and the remediation manager.
    NoVirusTotalKey noKey;
    VirusTotalService virusTotal(noKey, config.virusTotalAPIBase, 3000);
    ScanEngine engine(virusTotal);
    harness.services().provide(engine);
    RemediationTriggerManager remediation;
    harness.services().provide(remediation);
    QQuickItem* root = harness.loadInline(ScreenHarness::dashboardSheet(screen, frame));
    QVERIFY(root);
    root->setProperty("showing", true);
    QPointer<QQuickWindow> sheet = harness.sheetWindow(QStringLiteral("screenSheet"));
    QVERIFY(sheet);
    QTRY_VERIFY(sheet->isExposed());
    QCOMPARE(sheet->minimumSize(), expected);
    QCOMPARE(ScreenHarness::sizeOf(sheet), expected);

    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(sheet, closeItem)));
    QTRY_VERIFY(!sheet);
    QCOMPARE(root->property("showing").toBool(), false);
}

VENDRAKE_TEST_MAIN_GUI(TestDashboardSheets)
#include "tst_dashboardsheets.moc"
