// The remediation centre as a user meets it from the tools menu: the empty card, the rows of
// what was handed over, Remove with its banner, the whitelist dialog, and a fresh list at the
// next opening.
#include "FindingFixtures.h"
#include "MainLoop.h"
#include "ScreenHarness.h"

#include "engine/RemediationTriggerSystem.h"
#include "screens/model/RemediationCenterViewModel.h"
#include "components/AppPalette.h"

#include <QPointer>
#include <QQuickWindow>
#include <QtTest>

namespace {

// The centre as the tools menu presents it.
const QByteArray presenter = R"(
    import QtQuick
    import VendrakeTessaly.screens
    import VendrakeTessaly.components
    Item {
        property alias showing: remediationCenterSheet.presented
        Sheet {
            id: remediationCenterSheet
            objectName: "remediationCenterSheet"
            minimumWidth: 700
            minimumHeight: 800
            content: Component { RemediationCenterView {} }
        }
    }
)";

// A missing item gives a marker such as "<no statValue>" instead of a null dereference, so a
// failed comparison names the item that was not found. An item without a text property gives an
// empty string.
QString textIn(QQuickItem* scope, const QString& objectName)
{
    QQuickItem* item = ScreenHarness::itemIn(scope, objectName);
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(objectName);
}

} // namespace

// Each test builds its own manager and harness, so no list, log or window passes from one test to
// the other.
class TestRemediationCenterView : public QObject {
    Q_OBJECT

private slots:
    void emptyListShowsTheCleanCard();
    void rowsRemoveAndWhitelistThenComeBackNextTime();

private:
    QQuickWindow* open(ScreenHarness& harness, RemediationTriggerManager& remediation);
};

// Works for the first opening and for later ones on the same harness: the presenter is loaded
// once, and a second call only sets its switch again. Returns null when loading fails or the
// window does not appear, so callers check the result before using it.
QQuickWindow* TestRemediationCenterView::open(ScreenHarness& harness, RemediationTriggerManager& remediation)
{
    // Provided before the presenter is loaded and the sheet shown, since the view inside is built
    // against this manager.
    harness.services().provide(remediation);
    QQuickItem* root = harness.root() ? harness.root() : harness.loadInline(presenter);
    if (!root)
        return nullptr;
    // On a second call this opens the sheet only if closing it has put the property back to false;
    // writing true over true would be no change.
    root->setProperty("showing", true);
    QQuickWindow* sheet = harness.sheetWindow(QStringLiteral("remediationCenterSheet"));
    // The null test comes first because the wait needs a real window. A window not exposed within
    // the wait counts as a failed opening.
    return sheet && QTest::qWaitForWindowExposed(sheet) ? sheet : nullptr;
}

void TestRemediationCenterView::emptyListShowsTheCleanCard()
{
    // Declared before the harness so that it is destroyed after it: the harness and its screen
    // refer to this manager.
    RemediationTriggerManager remediation;
    ScreenHarness harness;
    // A QPointer turns null when the window is deleted, which is what the last line of the test
    // waits for.
    QPointer<QQuickWindow> sheet = open(harness, remediation);
    QVERIFY(sheet);
    QCOMPARE(ScreenHarness::sizeOf(sheet), QSize(700, 800));
    QVERIFY(ScreenHarness::itemIn(sheet, QStringLiteral("systemCleanCard"))->isVisible());
    QQuickItem* screen = ScreenHarness::itemIn(sheet, QStringLiteral("remediationCenterView"));
    QCOMPARE(ScreenHarness::shownItemsIn(screen, QStringLiteral("threatRow")).size(), 0);
    const QString boxes[] = {QStringLiteral("activeThreatsBox"), QStringLiteral("pendingBox"), QStringLiteral("cleanedBox")};
    for (const QString& box : boxes)
        QCOMPARE(textIn(ScreenHarness::itemIn(sheet, box), QStringLiteral("statValue")), QStringLiteral("0"));
    // The whole text is compared: with nothing handed over, no entry may follow the two opening
    // lines.
    QCOMPARE(textIn(screen, QStringLiteral("remediationLog")), QStringLiteral("System initialized...\nWaiting for scan results...\n"));

    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(sheet, QStringLiteral("doneButton"))));
    QTRY_VERIFY(!sheet);
}

void TestRemediationCenterView::rowsRemoveAndWhitelistThenComeBackNextTime()
{
    RemediationTriggerManager remediation;
    // Two findings in one file make two rows, in the order given here; the URL below makes the
    // third.
    remediation.triggerFileScan(QStringLiteral("setup.exe"), 2, findingsNamed({"TROJAN", "Packed binary"}));
    remediation.triggerURLCheck(QStringLiteral("http://bad.example"), false);
    // The hand-offs arrive through blocks queued on the main thread. They must have run before the
    // screen opens, or the rows expected below would not be there yet.
    QVERIFY(runQueuedBlocks());
    ScreenHarness harness;
    QPointer<QQuickWindow> sheet = open(harness, remediation);
    QVERIFY(sheet);
    QQuickItem* screen = ScreenHarness::itemIn(sheet, QStringLiteral("remediationCenterView"));
    auto* viewModel = qobject_cast<RemediationCenterViewModel*>(screen->property("viewModel").value<QObject*>());
    QVERIFY(viewModel);

    // This is a snapshot of item pointers. It is fetched again after each change to the list,
    // because a row that has gone may no longer be used.
    QList<QQuickItem*> rows = ScreenHarness::shownItemsIn(screen, QStringLiteral("threatRow"));
    // Two file findings plus one URL: 2 + 1 = 3.
    QCOMPARE(rows.size(), 3);
    QVERIFY(!ScreenHarness::itemIn(sheet, QStringLiteral("systemCleanCard"))->isVisible());
    QCOMPARE(textIn(rows.at(0), QStringLiteral("threatName")), QStringLiteral("TROJAN"));
    QCOMPARE(textIn(rows.at(2), QStringLiteral("threatName")), QStringLiteral("Malicious URL"));
    QCOMPARE(textIn(rows.at(0), QStringLiteral("threatType")), QStringLiteral("Detected"));
    QCOMPARE(textIn(rows.at(0), QStringLiteral("threatStatus")), QStringLiteral("Pending"));
    QCOMPARE(ScreenHarness::itemIn(rows.at(0), QStringLiteral("severityBadge"))->property("color").value<QColor>(),
             AppPalette::warningAmber());
    QCOMPARE(textIn(ScreenHarness::itemIn(sheet, QStringLiteral("activeThreatsBox")), QStringLiteral("statValue")),
             QStringLiteral("3"));

    // "Whitelist All" does nothing at all.
    const QString log = viewModel->remediationLogs();
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(sheet, QStringLiteral("whitelistAllButton"))));
    QCOMPARE(ScreenHarness::shownItemsIn(screen, QStringLiteral("threatRow")).size(), 3);
    QCOMPARE(viewModel->remediationLogs(), log);

    // Remove: the row goes, the counters follow, the banner says so.
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(rows.at(0), QStringLiteral("removeButton"))));
    // Polled, because the row need not be gone as soon as the click returns.
    QTRY_COMPARE(ScreenHarness::shownItemsIn(screen, QStringLiteral("threatRow")).size(), 2);
    QCOMPARE(textIn(ScreenHarness::itemIn(sheet, QStringLiteral("pendingBox")), QStringLiteral("statValue")),
             QStringLiteral("2"));
    // Used again near the end to wait for the banner to go, so the sheet it belongs to must stay
    // open until then.
    QQuickItem* banner = ScreenHarness::itemIn(sheet, QStringLiteral("notificationBanner"));
    QVERIFY(banner->isVisible());
    QCOMPARE(textIn(banner, QStringLiteral("bannerMessage")), QStringLiteral("Threat Removed Successfully"));
    // Only the end is compared, as the text inside the brackets before it is not fixed by the
    // test.
    QVERIFY(textIn(screen, QStringLiteral("remediationLog")).endsWith(QStringLiteral("] Threat removed: TROJAN\n")));

    // Whitelist through the dialog, with a reason typed.
    rows = ScreenHarness::shownItemsIn(screen, QStringLiteral("threatRow"));
    // With TROJAN gone, the first row is now "Packed binary", the name the dialog must show.
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(rows.at(0), QStringLiteral("whitelistButton"))));
    QPointer<QQuickWindow> dialog = harness.sheetWindow(QStringLiteral("whitelistSheet"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isExposed());
    QCOMPARE(dialog->size(), QSize(500, 600));
    QCOMPARE(textIn(dialog->contentItem(), QStringLiteral("detailName")), QStringLiteral("Packed binary"));
    QCOMPARE(textIn(dialog->contentItem(), QStringLiteral("detailStatus")), QStringLiteral("Pending"));
    QVERIFY(harness.type(QStringLiteral("whitelistReasonField"), QStringLiteral("signed by us")));
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(dialog, QStringLiteral("confirmWhitelistButton"))));
    QTRY_COMPARE(ScreenHarness::shownItemsIn(screen, QStringLiteral("threatRow")).size(), 1);
    QVERIFY(dialog->isVisible()); // closed half a second later
    QTRY_VERIFY(!dialog);
    // The flag has to fall together with the window, since the next steps open the dialog once
    // more.
    QVERIFY(!viewModel->showingWhitelistSheet());
    QVERIFY(textIn(screen, QStringLiteral("remediationLog"))
                .endsWith(QStringLiteral("] File whitelisted: Packed binary\nReason: signed by us\n")));

    // The next row's Whitelist opens the dialog again, afresh; Close changes nothing.
    rows = ScreenHarness::shownItemsIn(screen, QStringLiteral("threatRow"));
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(rows.at(0), QStringLiteral("whitelistButton"))));
    // The pointer went null with the first dialog, so what it gets here is the newly opened
    // window.
    dialog = harness.sheetWindow(QStringLiteral("whitelistSheet"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isExposed());
    // The reason typed for the previous row must not carry over to this one.
    QCOMPARE(ScreenHarness::itemIn(dialog, QStringLiteral("whitelistReasonField"))->property("text").toString(), QString());
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(dialog, QStringLiteral("whitelistCloseButton"))));
    QTRY_VERIFY(!dialog);
    QCOMPARE(ScreenHarness::shownItemsIn(screen, QStringLiteral("threatRow")).size(), 1);

    // Clear Log, then Done; the next opening lists every hand-off again with a new log.
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(sheet, QStringLiteral("clearLogButton"))));
    QCOMPARE(textIn(screen, QStringLiteral("remediationLog")), QStringLiteral("Log cleared.\n"));
    // The banner lies over the top bar until it has gone, two seconds after the removal.
    QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisible(), 5000);
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(sheet, QStringLiteral("doneButton"))));
    QTRY_VERIFY(!sheet);
    // The same manager and harness serve again. One row was removed and one whitelisted, yet all
    // three return: those actions changed the closed screen's list, not the manager's hand-offs.
    sheet = open(harness, remediation);
    QVERIFY(sheet);
    // The earlier item went with its window, so the screen must be looked up again in the new one.
    screen = ScreenHarness::itemIn(sheet, QStringLiteral("remediationCenterView"));
    QCOMPARE(ScreenHarness::shownItemsIn(screen, QStringLiteral("threatRow")).size(), 3);
    // The closing "[" shows that entries for the hand-offs follow directly on the opening lines,
    // so "Log cleared." has not survived.
    QVERIFY(textIn(screen, QStringLiteral("remediationLog"))
                .startsWith(QStringLiteral("System initialized...\nWaiting for scan results...\n[")));
    QVERIFY(!ScreenHarness::itemIn(sheet, QStringLiteral("notificationBanner"))->isVisible());
}

// The moc include below is needed because the Q_OBJECT class is declared in this source file and
// not in a header.
VENDRAKE_TEST_MAIN_GUI(TestRemediationCenterView)
#include "tst_remediationcenterview.moc"
