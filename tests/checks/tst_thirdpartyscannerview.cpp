// The outside-scanners hub and its pages. On a private session bus with a keyring of its own,
// so that the VirusTotal page it opens reads a real key store.
#include "ScreenHarness.h"

#include "ManualTimeSource.h"
#include "checks/screens/OutsideServiceLinks.h"
#include "checks/model/VirusTotalKeyStore.h"
#include "platform/SecretStore.h"
#include "components/AppPalette.h"

#include <QDesktopServices>
#include <QPointer>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

namespace {

// The hub as the tools menu presents it.
const QByteArray presenter = R"(
    import QtQuick
    import VendrakeTessaly.checks
    import VendrakeTessaly.components
    Item {
        property alias showing: hubSheet.presented
        Sheet {
            id: hubSheet
            objectName: "thirdPartyScannersSheet"
            minimumWidth: 500
            minimumHeight: 700
            content: Component { ThirdPartyScannerView {} }
        }
    }
)";

// Names of the hub's boolean properties, one per page. The same word forms the object name of the
// row that opens the page, so "showingCVEDatabase" belongs to "showingCVEDatabaseRow". The tests
// pass the whole array to raisedFlags, so a page raised by mistake shows up as an extra name; a
// new page needs its flag added here to be covered.
const char* const flags[] = {"showingVirusTotal", "showingGetVirusTotal", "showingDarkWebMonitor", "showingCVEDatabase",
                             "showingWhatIsMyIP"};

QString colourName(const QColor& colour)
{
    // The alpha channel is part of the name, so two colours that differ in opacity alone do not
    // match. Qt::white becomes "#ffffffff".
    return colour.name(QColor::HexArgb);
}

// The items of these names below the item, depth first.
QStringList textsBelow(QQuickItem* scope, const QStringList& objectNames)
{
    QStringList texts;
    // Walks the visual children, not the QObject children. An item's own text goes in before those
    // of its descendants, and the scope itself is not tested. The scope must not be null.
    for (QQuickItem* child : scope->childItems()) {
        // A named item without a "text" property still adds an entry, an empty string, so the
        // length of the result counts the matching items.
        if (objectNames.contains(child->objectName()))
            texts << child->property("text").toString();
        texts << textsBelow(child, objectNames);
    }
    return texts;
}

} // namespace

// Qt Test runs init before every test function and again before each data row, so each starts with
// no stored key, no recorded links and no hub. A test builds its own ScreenHarness, calls openHub
// to show the hub, then openRow to click through to a page. The slots ending in _data supply the
// rows for the slot of the same name.
class TestThirdPartyScannerView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void rowsOpenTheirOwnPage_data();
    void rowsOpenTheirOwnPage();
    void heldRowShrinksUntilReleased();
    void virusTotalPageReadsTheKeyAtEachOpening();
    void pageLinksOpenInTheBrowser_data();
    void pageLinksOpenInTheBrowser();
    void cveBadgesGoByTheExactWord_data();
    void cveBadgesGoByTheExactWord();

private:
    // Must succeed before openRow is used, because it sets the m_hub that openRow searches.
    QQuickItem* openHub(ScreenHarness& harness);
    QQuickWindow* openRow(const char* flag, const char* sheet);

    // Receives the https addresses that would otherwise go to the desktop's browser. The URL
    // handler refers to this member from initTestCase until cleanupTestCase.
    OpenedLinks m_opened;
    std::unique_ptr<VirusTotalKeyStore> m_keys;
    ManualTimeSource m_time;
    // Not owned. It belongs to the screen of the harness in the running test, so it must not be
    // used once that harness has gone; init sets it back to null.
    QQuickItem* m_hub = nullptr;
};

void TestThirdPartyScannerView::initTestCase()
{
    // Qt finds the slot by its name, "open", at run time, so renaming it in OpenedLinks would
    // still compile but no link would arrive. Other schemes, plain http among them, are not
    // caught.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_opened, "open");
}

void TestThirdPartyScannerView::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void TestThirdPartyScannerView::init()
{
    // The keyring outlives a single test, so a key stored by one would be seen by the next. Any
    // status but failed is accepted, as there may be no key to remove. A failure here makes Qt
    // Test skip the test function for that row.
    QVERIFY(keyring().remove(QStringLiteral("virustotal_api_key")) != SecretStore::Status::failed);
    m_keys = std::make_unique<VirusTotalKeyStore>(keyring());
    // The link test compares the whole list, so addresses from an earlier row would make it fail.
    m_opened.urls.clear();
    m_hub = nullptr;
}

QQuickItem* TestThirdPartyScannerView::openHub(ScreenHarness& harness)
{
    // The services go in before the sheet is presented, so they are there when the hub and its
    // pages are created.
    harness.services().provide(*m_keys);
    // The type is spelled out so that the clock is registered as a TimeSource; deduced from the
    // argument it would be ManualTimeSource.
    harness.services().provide<TimeSource>(m_time);
    QQuickWindow* sheet = harness.presentSheet(presenter, "showing", QStringLiteral("thirdPartyScannersSheet"));
    m_hub = sheet ? ScreenHarness::itemIn(sheet, QStringLiteral("thirdPartyScannerView")) : nullptr;
    return m_hub;
}

QQuickWindow* TestThirdPartyScannerView::openRow(const char* flag, const char* sheetName)
{
    // Clicks the row as a user would rather than setting the flag, so the row's own handler is
    // tested too. A null result means that the click failed or that no window appeared; callers
    // check for it.
    if (!ScreenHarness::click(ScreenHarness::itemIn(m_hub, QString::fromLatin1(flag) + QStringLiteral("Row"))))
        return nullptr;
    // The page has a window of its own, so it is looked up through the hub's QObject tree and not
    // among the items of the hub's window.
    QQuickWindow* sheet = ScreenHarness::windowOf(m_hub->findChild<QObject*>(QString::fromLatin1(sheetName)));
    return sheet && QTest::qWaitForWindowExposed(sheet) ? sheet : nullptr;
}

void TestThirdPartyScannerView::rowsOpenTheirOwnPage_data()
{
    // "flag" gives both the row to click and the one flag expected to be up afterwards; "sheet"
    // and "page" are the object names of the window and of the view inside it.
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QColor>("accent");
    QTest::addColumn<QString>("pageTitle");
    QTest::newRow("VirusTotal Scanner") << "showingVirusTotal" << "virusTotalSheet" << "virusTotalScannerView"
                                        << "VirusTotal Scanner" << "Scan files with VirusTotal API"
                                        << AppPalette::accentBlue() << "VirusTotal Scanner";
    // The one row whose page has a different heading: the hub says "Get VirusTotal", the page
    // "VirusTotal".
    QTest::newRow("Get VirusTotal") << "showingGetVirusTotal" << "getVirusTotalSheet" << "getVirusTotalView"
                                    << "Get VirusTotal" << "Visit VirusTotal website" << AppPalette::successGreen()
                                    << "VirusTotal";
    QTest::newRow("Dark Web Monitor") << "showingDarkWebMonitor" << "darkWebMonitorSheet" << "darkWebMonitorView"
                                      << "Dark Web Monitor" << "Check if you've been hacked" << AppPalette::dangerRed()
                                      << "Dark Web Monitor";
    QTest::newRow("CVE Database") << "showingCVEDatabase" << "cveDatabaseSheet" << "cveDatabaseView" << "CVE Database"
                                  << "Search vulnerabilities" << AppPalette::warningAmber() << "CVE Database";
    QTest::newRow("What Is My IP") << "showingWhatIsMyIP" << "whatIsMyIPSheet" << "whatIsMyIPView" << "What Is My IP"
                                   << "Check your IP details" << AppPalette::accentCyan() << "What Is My IP";
}

void TestThirdPartyScannerView::rowsOpenTheirOwnPage()
{
    QFETCH(QString, flag);
    QFETCH(QString, sheet);
    QFETCH(QString, page);
    QFETCH(QString, title);
    QFETCH(QString, description);
    QFETCH(QColor, accent);
    QFETCH(QString, pageTitle);
    ScreenHarness harness;
    QVERIFY(openHub(harness));

    QQuickItem* row = ScreenHarness::itemIn(m_hub, flag + QStringLiteral("Row"));
    QVERIFY(row);
    QCOMPARE(ScreenHarness::itemIn(row, QStringLiteral("rowTitle"))->property("text").toString(), title);
    QCOMPARE(ScreenHarness::itemIn(row, QStringLiteral("rowDescription"))->property("text").toString(), description);
    // The text colours are the same for all rows; the accent from the data applies to the icon
    // alone.
    QCOMPARE(colourName(ScreenHarness::itemIn(row, QStringLiteral("rowTitle"))->property("color").value<QColor>()),
             colourName(AppPalette::secondaryText()));
    QCOMPARE(colourName(ScreenHarness::itemIn(row, QStringLiteral("rowDescription"))->property("color").value<QColor>()),
             colourName(Qt::white));
    QCOMPARE(colourName(row->property("iconColor").value<QColor>()), colourName(accent));

    // QPointer turns null when the window is destroyed, which is what the wait after the Done
    // click relies on. A plain pointer would be left dangling.
    QPointer<QQuickWindow> opened = openRow(qPrintable(flag), qPrintable(sheet));
    QVERIFY(opened);
    // Compares the full list, so exactly this flag may be up.
    QCOMPARE(raisedFlags(m_hub, flags), QStringList{flag});
    QCOMPARE(opened->minimumWidth(), 500);
    QCOMPARE(opened->minimumHeight(), 600);
    QVERIFY(ScreenHarness::itemIn(opened, page));
    QCOMPARE(ScreenHarness::itemIn(opened, QStringLiteral("sheetTitle"))->property("text").toString(), pageTitle);

    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(opened, QStringLiteral("doneButton"))));
    QTRY_VERIFY(!opened);
    // Closing the page has to lower its flag as well, while the hub's own window stays open.
    QCOMPARE(raisedFlags(m_hub, flags), QStringList());
    QVERIFY(m_hub->window()->isVisible());
}

void TestThirdPartyScannerView::heldRowShrinksUntilReleased()
{
    ScreenHarness harness;
    QVERIFY(openHub(harness));
    QQuickItem* row = ScreenHarness::itemIn(m_hub, QStringLiteral("showingVirusTotalRow"));
    QVERIFY(row);
    QQuickWindow* window = row->window();
    // Mouse events take window coordinates, so the row's centre is mapped from the row's own
    // system first.
    const QPoint centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, centre);
    QTRY_VERIFY(row->property("isPressed").toBool());
    // Polled, since the scale may take a moment to settle. The comparison of floating-point values
    // is fuzzy, so 0.98 need not match to the last bit.
    QTRY_COMPARE(row->scale(), 0.98);
    // Moved off the row before release: it returns to full size and nothing opens.
    const QPoint above = centre - QPoint(0, int(row->height()));
    // One row height above the centre is half a height beyond the top edge: for a row 60 high, the
    // centre is at 30 and the pointer goes to -30. The button is still down during the move.
    QTest::mouseMove(window, above);
    QTRY_COMPARE(row->scale(), 1.0);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, above);
    QCOMPARE(raisedFlags(m_hub, flags), QStringList());
}

void TestThirdPartyScannerView::virusTotalPageReadsTheKeyAtEachOpening()
{
    ScreenHarness harness;
    QVERIFY(openHub(harness));
    QPointer<QQuickWindow> page = openRow("showingVirusTotal", "virusTotalSheet");
    QVERIFY(page);
    QCOMPARE(ScreenHarness::itemIn(page, QStringLiteral("keyStatus"))->property("text").toString(), QStringLiteral("API Not Connected"));
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(page, QStringLiteral("doneButton"))));
    // Waits until the first page is really destroyed, so the next opening has to build a new one.
    QTRY_VERIFY(!page);

    // Stored while the hub stays open and no page exists, through the same store object that was
    // given to the services. The second page can show "API Connected" only if it reads the key
    // afresh.
    QVERIFY(m_keys->storeKey(QStringLiteral("sk-between")));
    page = openRow("showingVirusTotal", "virusTotalSheet");
    QVERIFY(page);
    QCOMPARE(ScreenHarness::itemIn(page, QStringLiteral("keyStatus"))->property("text").toString(), QStringLiteral("API Connected"));
    QVERIFY(ScreenHarness::itemIn(page, QStringLiteral("scanForm"))->isVisible());
}

void TestThirdPartyScannerView::pageLinksOpenInTheBrowser_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QUrl>("target");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("cardTitle");
    // Listed in the order in which the page shows them; both order and number must match.
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("VirusTotal") << "showingGetVirusTotal" << "getVirusTotalSheet" << QUrl("https://www.virustotal.com/")
                                << "Visit www.virustotal.com" << "FEATURES"
                                << QStringList{"File Scanning", "URL Scanning", "Hash Lookup", "API Access"};
    QTest::newRow("Dark Web Monitor") << "showingDarkWebMonitor" << "darkWebMonitorSheet"
                                      << QUrl("https://haveibeenpwned.com/") << "Check Have I Been Pwned"
                                      << "PROTECTION TIPS"
                                      << QStringList{"Email Check", "Password Change", "Notifications", "2FA Enable"};
    QTest::newRow("CVE Database") << "showingCVEDatabase" << "cveDatabaseSheet" << QUrl("https://www.cve.org/")
                                  << "Visit CVE Database" << "RECENT CVE ENTRIES"
                                  << QStringList{"CVE-2024-1234", "CVE-2024-5678", "CVE-2024-9012", "CVE-2024-3456"};
    QTest::newRow("What Is My IP") << "showingWhatIsMyIP" << "whatIsMyIPSheet" << QUrl("https://whatismyipaddress.com/")
                                   << "Visit What Is My IP Address" << "IP INFORMATION"
                                   << QStringList{"Public IP Address", "Location Details", "ISP Information", "IP Type"};
}

void TestThirdPartyScannerView::pageLinksOpenInTheBrowser()
{
    QFETCH(QString, flag);
    QFETCH(QString, sheet);
    QFETCH(QUrl, target);
    QFETCH(QString, label);
    QFETCH(QString, cardTitle);
    QFETCH(QStringList, entries);
    ScreenHarness harness;
    QVERIFY(openHub(harness));
    QPointer<QQuickWindow> page = openRow(qPrintable(flag), qPrintable(sheet));
    QVERIFY(page);
    QCOMPARE(ScreenHarness::itemIn(page, QStringLiteral("linkLabel"))->property("text").toString(), label);

    QQuickItem* card = ScreenHarness::itemIn(page, QStringLiteral("entriesCard"));
    // Both names are passed so that one call serves all the pages, whether their entries are
    // features or CVE numbers.
    QCOMPARE(textsBelow(card, {QStringLiteral("featureTitle"), QStringLiteral("cveId")}), entries);
    QCOMPARE(textsBelow(card, {QStringLiteral("cardTitle")}), QStringList{cardTitle});

    // Each press hands the address over again; the page stays open as it was.
    QQuickItem* link = ScreenHarness::itemIn(page, QStringLiteral("linkButton"));
    QVERIFY(ScreenHarness::click(link));
    QVERIFY(ScreenHarness::click(link));
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    QCOMPARE(m_opened.urls, (QList<QUrl>{target, target}));
    QVERIFY(page->isVisible());
    QVERIFY(target.scheme() == QLatin1String("https"));
    // The domain a page names is where its button leads.
    if (label.startsWith(QLatin1String("Visit www")))
        QCOMPARE(label, QStringLiteral("Visit ") + target.host());
    // This page's label holds no domain, so the check is made on its description, which must begin
    // "Visit whatismyipaddress.com to check".
    if (flag == QLatin1String("showingWhatIsMyIP"))
        QVERIFY(ScreenHarness::itemIn(page, QStringLiteral("pageDescription"))->property("text").toString()
                    .startsWith(QStringLiteral("Visit ") + target.host() + QStringLiteral(" to check")));
}

void TestThirdPartyScannerView::cveBadgesGoByTheExactWord_data()
{
    QTest::addColumn<QString>("severity");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("CRITICAL") << "CRITICAL" << AppPalette::dangerRed();
    QTest::newRow("HIGH") << "HIGH" << AppPalette::warningAmber();
    QTest::newRow("MEDIUM") << "MEDIUM" << QColor("#ff9500");
    QTest::newRow("LOW") << "LOW" << AppPalette::successGreen();
    // None of the last three values is spelled exactly like a known level, so they get the same
    // green as LOW. A green badge therefore does not tell LOW from an unknown word.
    QTest::newRow("critical in lower case") << "critical" << AppPalette::successGreen();
    QTest::newRow("High") << "High" << AppPalette::successGreen();
    QTest::newRow("empty") << "" << AppPalette::successGreen();
}

void TestThirdPartyScannerView::cveBadgesGoByTheExactWord()
{
    QFETCH(QString, severity);
    QFETCH(QColor, colour);
    ScreenHarness harness;
    // The item is loaded by itself, without the hub or its services. The severity is handed over
    // as a property value and not pasted into the QML source, so the empty string needs no special
    // handling.
    QQuickItem* item = harness.loadInline(QByteArrayLiteral("import VendrakeTessaly.checks\nCVEItemView { cveId: \"CVE-0\" }"),
                                          {{QStringLiteral("severity"), severity}});
    QVERIFY(item);
    QCOMPARE(colourName(ScreenHarness::itemIn(item, QStringLiteral("severityBadge"))->property("color").value<QColor>()),
             colourName(colour));
}

// The class is declared in a .cpp file with Q_OBJECT, so its moc output has to be included here,
// after the full definition.
VENDRAKE_TEST_MAIN_GUI(TestThirdPartyScannerView)
#include "tst_thirdpartyscannerview.moc"
