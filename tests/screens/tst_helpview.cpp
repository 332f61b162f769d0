
/*
 * Opens the help screen in its sheet, clicks rows by object name and checks which URLs reach the
 * desktop services. Four URL schemes are routed to a recorder owned by the test class, so a click
 * ends in a list instead of a browser or mail program. The tests share that list, and it is
 * emptied after each of them. Contact details come from environment variables read when the sheet
 * is opened, so a test sets them before it calls the opening helper. The sheet's window is held
 * through a guarded pointer, which turns null once closing has destroyed it.
 */
#include "MainLoop.h"
#include "ScreenHarness.h"

#include "platform/AppConfig.h"

#include <QDesktopServices>
#include <QFile>
#include <QTemporaryDir>
#include <QPointer>
#include <QQuickWindow>
#include <QtTest>

namespace {

// The help screen as the tools menu presents it.
const QByteArray presenter = R"(
    import QtQuick
    import VendrakeTessaly.screens
    import VendrakeTessaly.components
    Item {
        property alias showingHelpSheet: helpSheet.presented
        Sheet {
            id: helpSheet
            objectName: "helpSheet"
            minimumWidth: 500
            minimumHeight: 700
            content: Component { HelpView {} }
        }
    }
)";

// Registration and removal both walk this list, so they cannot drift apart. A row opening some
// other scheme would go to the real desktop and leave no trace in m_opened.
const char* const schemes[] = {"https", "http", "mailto", "tel"};

} // namespace

class TestHelpView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void rowsOpenTheirTargetsAndLeaveTheSheetOpen_data();
    void rowsOpenTheirTargetsAndLeaveTheSheetOpen();
    void contactsFollowTheConfiguration_data();
    void contactsFollowTheConfiguration();
    void doneClosesTheSheet();
    void targetNothingOpensIsNamedOnScreen();

private:
    // Returns null when the QML does not load or the sheet's window does not appear, so callers
    // check the result before clicking.
    QQuickWindow* openHelp(ScreenHarness& harness);
    // Receives the URLs of all four schemes; its list is what the tests count and compare.
    OpenedLinks m_opened;
    // Refilled on each openHelp() call, so it reflects the environment at that moment.
    AppConfig m_config;
};

void TestHelpView::initTestCase()
{
    // Qt looks the slot up by its name at run time, so renaming "open" in the receiver would still
    // compile here but record nothing.
    for (const char* scheme : schemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_opened, "open");
}

void TestHelpView::cleanupTestCase()
{
    for (const char* scheme : schemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TestHelpView::cleanup()
{
    // Runs after each data row too, which is what lets a row expect exactly one URL.
    m_opened.urls.clear();
    // A variable left set would change the texts and targets that the next test expects from the
    // defaults.
    for (const char* name : {"VENDRAKE_MAIN_WEBSITE_URL", "VENDRAKE_SUPPORT_EMAIL", "VENDRAKE_SUPPORT_PHONE"})
        qunsetenv(name);
}

QQuickWindow* TestHelpView::openHelp(ScreenHarness& harness)
{
    // The configuration as the app reads it at start-up.
    m_config = AppConfig::fromEnvironment();
    // Provided before the QML is loaded, so it is already there for whatever the screen reads
    // while being created.
    harness.services().provide<const AppConfig>(m_config);
    QQuickItem* root = harness.loadInline(presenter);
    if (!root)
        return nullptr;
    // The property is an alias of the sheet's own "presented", so setting it opens the sheet and
    // reading it later tells whether the sheet is still presented.
    root->setProperty("showingHelpSheet", true);
    QPointer<QQuickWindow> sheet = harness.sheetWindow(QStringLiteral("helpSheet"));
    // The wait turns the event loop, and the guarded pointer covers a window that is destroyed
    // meanwhile. Clicks need a window that is exposed.
    if (!sheet || !QTest::qWaitForWindowExposed(sheet))
        return nullptr;
    return sheet;
}

void TestHelpView::rowsOpenTheirTargetsAndLeaveTheSheetOpen_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("opens");

    // These are the targets with none of the three variables set. The labels on the left only name
    // the rows in the test output; the click goes by object name.
    QTest::newRow("Manage Devices") << "manageDevicesRow" << "https://www.vendrake.org";
    QTest::newRow("App Manual") << "appManualRow" << "https://tessaly.vendrake.com";
    QTest::newRow("Main Website") << "mainWebsiteRow" << "https://www.vendrake.com";
    QTest::newRow("Help Center") << "helpCenterRow" << "https://www.vendrake.com/general-5";
    QTest::newRow("Privacy Policy") << "privacyPolicyRow" << "https://www.vendrake.com/privacy-policy";
    QTest::newRow("Report a Bug") << "reportBugRow" << "https://www.vendrake.com/report";
    QTest::newRow("Email") << "emailRow" << "mailto:support@vendrake.com";
    QTest::newRow("Phone") << "phoneRow" << "tel:8005550142";
}

void TestHelpView::rowsOpenTheirTargetsAndLeaveTheSheetOpen()
{
    QFETCH(QString, row);
    QFETCH(QString, opens);

    ScreenHarness harness;
    QPointer<QQuickWindow> sheet = openHelp(harness);
    QVERIFY(sheet);
    QVERIFY(harness.click(row));
    QTRY_COMPARE(m_opened.urls.size(), 1);
    // The fully encoded form is compared, so a wrongly escaped character cannot hide behind Qt's
    // more readable display form.
    QCOMPARE(m_opened.urls.first().toString(QUrl::FullyEncoded), opens);
    // A close queued by the click gets its turn here; without this the next two checks could pass
    // too early.
    QVERIFY(runQueuedBlocks());
    QVERIFY(sheet->isVisible());
    QCOMPARE(harness.root()->property("showingHelpSheet").toBool(), true);
}

void TestHelpView::contactsFollowTheConfiguration_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("opens"); // empty: the row does nothing

    // The number is shown as configured but dialled without its dashes: 555-123-4567 becomes
    // tel:5551234567.
    QTest::newRow("phone dialled as digits alone") << QByteArray("VENDRAKE_SUPPORT_PHONE") << QByteArray("555-123-4567")
                                                   << "phoneRow" << "555-123-4567" << "tel:5551234567";
    // With no digit in the text there is nothing to dial, so the row still shows it but opens
    // nothing.
    QTest::newRow("phone without digits") << QByteArray("VENDRAKE_SUPPORT_PHONE") << QByteArray("call us")
                                          << "phoneRow" << "call us" << "";
    QTest::newRow("other address") << QByteArray("VENDRAKE_SUPPORT_EMAIL") << QByteArray("help@example.org")
                                   << "emailRow" << "help@example.org" << "mailto:help@example.org";
    // In a mailto URL the part after "?" sets fields such as subject and body. The address is
    // shown whole and is not opened.
    QTest::newRow("address that fills in more") << QByteArray("VENDRAKE_SUPPORT_EMAIL")
                                                << QByteArray("help@example.org?subject=urgent&body=hi")
                                                << "emailRow" << "help@example.org?subject=urgent&body=hi" << "";
    QTest::newRow("address that does not parse") << QByteArray("VENDRAKE_SUPPORT_EMAIL") << QByteArray("help desk@example.org")
                                                 << "emailRow" << "help desk@example.org" << "";
    QTest::newRow("site with a trailing slash") << QByteArray("VENDRAKE_MAIN_WEBSITE_URL") << QByteArray("https://www.example.org/")
                                                << "helpCenterRow" << "Frequently asked questions"
                                                << "https://www.example.org/general-5";
}

void TestHelpView::contactsFollowTheConfiguration()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(QString, row);
    QFETCH(QString, shown);
    QFETCH(QString, opens);

    // Has to come before openHelp(), which reads the environment; cleanup() removes the variable
    // again.
    qputenv(variable.constData(), value);

    ScreenHarness harness;
    QPointer<QQuickWindow> sheet = openHelp(harness);
    QVERIFY(sheet);
    // The detail text is found by the row's name plus a suffix, so "phoneRow" leads to
    // "phoneRowDetail".
    QCOMPARE(harness.text(row + QStringLiteral("Detail")), shown);
    QVERIFY(harness.click(row));
    if (opens.isEmpty()) {
        // An URL that must not come cannot be waited for, so queued work is run first and the list
        // is then expected to be empty.
        QVERIFY(runQueuedBlocks());
        QCOMPARE(m_opened.urls, QList<QUrl>());
    } else {
        QTRY_COMPARE(m_opened.urls.size(), 1);
        QCOMPARE(m_opened.urls.first().toString(QUrl::FullyEncoded), opens);
    }
    QVERIFY(sheet->isVisible());
}

void TestHelpView::doneClosesTheSheet()
{
    ScreenHarness harness;
    QPointer<QQuickWindow> sheet = openHelp(harness);
    QVERIFY(sheet);
    QCOMPARE(sheet->title(), QStringLiteral("Help & Support — VendrakeTessaly"));

    // Header and note are not links.
    QVERIFY(harness.click(QStringLiteral("helpHeader")));
    QVERIFY(harness.click(QStringLiteral("needHelpNote")));
    QVERIFY(runQueuedBlocks());
    QCOMPARE(m_opened.urls, QList<QUrl>());
    QVERIFY(sheet->isVisible());

    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(sheet, QStringLiteral("doneButton"))));
    // Passes only once the window object is destroyed; a sheet that was merely hidden would fail
    // here.
    QTRY_VERIFY(!sheet);
    // The presenter's property has to fall back as well, or setting it to true again would be no
    // change and would not reopen the sheet.
    QCOMPARE(harness.root()->property("showingHelpSheet").toBool(), false);
    QCOMPARE(m_opened.urls, QList<QUrl>());
}

void TestHelpView::targetNothingOpensIsNamedOnScreen()
{
    // No handler of the test's and no launcher on the search path: the desktop opens nothing.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QTemporaryDir emptyPath;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyPath.path()));
    // A failed check returns from the function early, and the guard still puts back the search
    // path and the handler for later tests. It is declared after the directory and the saved path,
    // so it runs while both still exist.
    auto restore = qScopeGuard([this, &path] {
        qputenv("PATH", path);
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &m_opened, "open");
    });

    ScreenHarness harness;
    QPointer<QQuickWindow> sheet = openHelp(harness);
    QVERIFY(sheet);
    QVERIFY(!harness.item(QStringLiteral("unopenedNote"))->isVisible());
    QVERIFY(harness.click(QStringLiteral("emailRow")));
    QTRY_VERIFY(harness.item(QStringLiteral("unopenedNote"))->isVisible());
    QCOMPARE(harness.text(QStringLiteral("unopenedText")), QStringLiteral("Nothing on this machine opens mailto:support@vendrake.com"));
    // The mailto handler is gone, so the failed attempt leaves nothing in the list and the phone
    // click below can expect a size of one.
    QCOMPARE(m_opened.urls, QList<QUrl>());

    // A target that does open clears the note.
    QVERIFY(harness.click(QStringLiteral("phoneRow")));
    QTRY_COMPARE(m_opened.urls.size(), 1);
    QVERIFY(!harness.item(QStringLiteral("unopenedNote"))->isVisible());
}

VENDRAKE_TEST_MAIN_GUI(TestHelpView)
#include "tst_helpview.moc"
