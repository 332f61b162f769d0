// The app scanner's model on fixture folders of desktop entries and a fixture package
// database, and once on this machine's own entries.
#include "FixtureTree.h"
#include "TestMain.h"

#include "tools/system/AppScannerViewModel.h"

#include <QtTest>

namespace {

QByteArray entry(const char* name, const char* extra = "")
{
    return QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=true\n" + extra
           + "\n[Desktop Action new]\nName=Not the name\n";
}

QStringList column(const QList<AppItem>& apps, QString AppItem::*field)
{
    QStringList values;
    for (const AppItem& app : apps)
        values << app.*field;
    return values;
}

} // namespace

class TestAppScanner : public QObject {
    Q_OBJECT

private slots:
    void icons_data();
    void icons();
    void listsShownEntriesOncePersonalFirst();
    void scanPublishesOrReportsNoFolder();
    void thisMachine();
};

void TestAppScanner::icons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("icon");
    QTest::newRow("capitals") << "SAFARI Browser" << "🧭";
    QTest::newRow("no keyword") << "Inkscape" << "📱";
    QTest::newRow("earlier keyword wins") << "Mail Settings" << "✉️";
    QTest::newRow("keyword with a blank") << "The App Store" << "🏪";
    QTest::newRow("last keyword") << "GNOME Calculator" << "🔢";
}

void TestAppScanner::icons()
{
    QFETCH(QString, name);
    QFETCH(QString, icon);
    QCOMPARE(AppScannerViewModel::iconForApp(name), icon);
}

void TestAppScanner::listsShownEntriesOncePersonalFirst()
{
    FixtureTree tree;
    tree.write("user/org.example.Editor.desktop", entry("Zed Editor"));
    tree.write("user/org.example.Gone.desktop", entry("Gone", "Hidden=true"));
    tree.write("system/org.example.Editor.desktop", entry("Old Editor"));
    tree.write("system/org.example.Gone.desktop", entry("Gone but installed"));
    tree.write("system/org.example.Quiet.desktop", entry("Quiet", "NoDisplay=true"));
    tree.write("system/kde/konsole.desktop", entry("Konsole Terminal"));
    tree.write("system/apple.desktop", entry("apple"));
    tree.write("system/Apple2.desktop", entry("Apple"));
    tree.write("system/noname.desktop", "[Desktop Entry]\nType=Application\nExec=true");
    tree.write("system/link.desktop", "[Desktop Entry]\nType=Link\nName=A link\nURL=https://example.org");
    tree.write("system/readme.txt", "not an entry");
    tree.write("dpkg/status", "Package: konsole\nStatus: install ok installed\nVersion: 4:22.12.3-1\nInstalled-Size: 2048\n\n"
                              "Package: apple\nStatus: install ok installed\nVersion: 1.0\n");
    tree.write("dpkg/info/konsole:amd64.list", (tree.path("system/kde/konsole.desktop")).toUtf8());
    tree.write("dpkg/info/apple.list", (tree.path("system/apple.desktop")).toUtf8());

    AppSources sources{{tree.path("user"), tree.path("missing"), tree.path("system")}, tree.path("dpkg/status"), tree.path("dpkg/info")};
    const AppScannerViewModel::ScanResult result = AppScannerViewModel::performAppScan(sources);
    QVERIFY(result.ok);
    QCOMPARE(column(result.apps, &AppItem::name),
             (QStringList{"apple", "Apple", "Konsole Terminal", "noname", "Zed Editor"}));
    QCOMPARE(column(result.apps, &AppItem::bundleID),
             (QStringList{"apple", "Apple2", "kde-konsole", "noname", "org.example.Editor"}));
    QCOMPARE(column(result.apps, &AppItem::version), (QStringList{"1.0", "Unknown", "4:22.12.3-1", "Unknown", "Unknown"}));
    QCOMPARE(column(result.apps, &AppItem::size), (QStringList{"Unknown", "Unknown", "2.1 MB", "Unknown", "Unknown"}));
    QCOMPARE(result.apps.at(2).icon, QStringLiteral("⌨️"));
}

void TestAppScanner::scanPublishesOrReportsNoFolder()
{
    FixtureTree tree;
    tree.write("apps/one.desktop", entry("One"));
    AppScannerViewModel model(AppSources{{tree.path("apps")}, tree.path("status"), tree.path("info")});
    model.scanApplications();
    QVERIFY(model.isScanning());
    QTRY_VERIFY(!model.isScanning());
    QCOMPARE(model.totalApps(), 1);
    QCOMPARE(model.errorMessage(), QString());

    AppScannerViewModel none(AppSources{{tree.path("nowhere")}, tree.path("status"), tree.path("info")});
    none.scanApplications();
    QTRY_VERIFY(!none.isScanning());
    QVERIFY(none.errorMessage().startsWith("Error scanning applications: "));
    QCOMPARE(none.totalApps(), 0);
}

void TestAppScanner::thisMachine()
{
    const AppScannerViewModel::ScanResult result = AppScannerViewModel::performAppScan(AppSources::forThisUser());
    QVERIFY2(result.ok || !QFileInfo::exists("/usr/share/applications"), qPrintable(result.errorString));
    for (const AppItem& app : result.apps) {
        QVERIFY(!app.name.isEmpty());
        QVERIFY(!app.version.isEmpty() && !app.size.isEmpty());
    }
    qInfo("%lld applications on this machine", qint64(result.apps.size()));
}

VENDRAKE_TEST_MAIN_CORE(TestAppScanner)
#include "tst_appscanner.moc"
