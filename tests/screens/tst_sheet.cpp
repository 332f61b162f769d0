
/*
 * Drives the Sheet component through small inline QML presenters and checks the window behind each
 * sheet: its size, place, title and lifetime. Every test makes its own ScreenHarness, loads a root
 * item, raises the alias bound to the sheet's presented property, and then finds the window or the
 * screen by objectName. Sheet windows are mostly held in a QPointer, which turns null once the
 * window is destroyed, so a null pointer is the proof that closing really removed it. Destruction
 * can come later than the flag or the key that caused it, which is why it is awaited.
 */
#include "ScreenHarness.h"

#include "components/AppPalette.h"

#include <QPointer>
#include <QQuickWindow>
#include <QtTest>

namespace {

// A presenter with one sheet whose screen has view state of its own (a counter and a field).
const QByteArray presenter = R"(
    import QtQuick
    import QtQuick.Controls
    import VendrakeTessaly.components
    Item {
        id: root
        property alias showingCounter: counterSheet.presented
        property int doneClicks: 0
        Button {
            objectName: "openButton"
            text: "Open"
            onClicked: root.showingCounter = true
        }
        Sheet {
            id: counterSheet
            objectName: "counterSheet"
            minimumWidth: 500
            minimumHeight: 600
            content: Component {
                AppScreen {
                    id: counterScreen
                    objectName: "counterScreen"
                    navigationTitle: "Counter"
                    property int taps: 0
                    trailingToolbar: ToolbarButton {
                        objectName: "doneButton"; text: "Done"; onClicked: { root.doneClicks++; counterScreen.dismiss() }
                    }
                    Column {
                        anchors.centerIn: parent
                        Button { objectName: "tapButton"; text: "Tap " + counterScreen.taps; onClicked: counterScreen.taps++ }
                        TextField { objectName: "field"; width: 200 }
                    }
                }
            }
        }
    }
)";

// A sheet whose screen presents a smaller one, as the hubs present their tools.
const QByteArray hubAndTool = R"(
    import QtQuick
    import VendrakeTessaly.components
    Item {
        property alias showingHub: hubSheet.presented
        Sheet {
            id: hubSheet
            objectName: "hubSheet"
            minimumWidth: 500
            minimumHeight: 700
            content: Component {
                AppScreen {
                    objectName: "hub"
                    windowTitle: "Hub"
                    property alias showingTool: toolSheet.presented
                    Sheet {
                        id: toolSheet
                        objectName: "toolSheet"
                        minimumWidth: 500
                        minimumHeight: 600
                        content: Component { AppScreen { navigationTitle: "Tool" } }
                    }
                }
            }
        }
    }
)";

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. The class has no data members, so tests share nothing and can run alone
// or in another order.
class TestSheet : public QObject {
    Q_OBJECT

private slots:
    void reopeningGivesFreshViewState();
    void closingTheWindowResetsTheFlag();
    void escapeDoesWhatDoneDoes();
    void screenMinimumRaisesTheFrame_data();
    void screenMinimumRaisesTheFrame();
    void childSheetOpensCentredOverItsPresenter();
    void aClosedSheetKeepsNoWindow_data();
    void aClosedSheetKeepsNoWindow();

private:
    // The presenter with its sheet raised: the sheet's window, or null.
    static QQuickWindow* presentCounter(ScreenHarness& harness);
};

// Reports failure by returning null, because QVERIFY returns without a value and so can't be used
// in a function that returns a pointer. Callers must check the result themselves.
QQuickWindow* TestSheet::presentCounter(ScreenHarness& harness)
{
    QQuickItem* root = harness.loadInline(presenter);
    if (!root)
        return nullptr;
    // Writes through the alias to the sheet's presented property, the same write that the open
    // button makes in its handler.
    root->setProperty("showingCounter", true);
    // Runs the event loop until the screen can be found, so a caller that gets a window also has a
    // screen inside it to click and type in.
    if (!QTest::qWaitFor([&harness] { return harness.find(QStringLiteral("counterScreen")); }))
        return nullptr;
    return harness.sheetWindow(QStringLiteral("counterSheet"));
}

// Changes the counter and the field, closes with Done and opens again. The second screen can start
// from zero and an empty field only if the content component is built anew for each opening.
void TestSheet::reopeningGivesFreshViewState()
{
    ScreenHarness harness;
    QQuickItem* root = harness.loadInline(presenter);
    QVERIFY(root);
    QVERIFY(!harness.find(QStringLiteral("counterScreen")));

    QVERIFY(harness.click(QStringLiteral("openButton")));
    QTRY_VERIFY(harness.find(QStringLiteral("counterScreen")));
    // A raw pointer would dangle after the sheet closes, while this one becomes null, and the wait
    // after Done relies on that.
    const QPointer<QQuickWindow> sheetWindow = harness.sheetWindow(QStringLiteral("counterSheet"));
    QVERIFY(sheetWindow);
    QCOMPARE(sheetWindow->minimumSize(), QSize(500, 600));
    QCOMPARE(sheetWindow->modality(), Qt::WindowModal);
    QCOMPARE(sheetWindow->transientParent(), harness.window());
    // The window title joins the screen's navigation title and the application name, while the
    // title drawn inside the sheet is the navigation title alone.
    QCOMPARE(sheetWindow->title(), QStringLiteral("Counter — VendrakeTessaly"));
    QCOMPARE(harness.text(QStringLiteral("sheetTitle")), QStringLiteral("Counter"));

    QVERIFY(harness.click(QStringLiteral("tapButton")));
    QVERIFY(harness.click(QStringLiteral("tapButton")));
    // Two clicks take the counter from 0 to 2. Without this check, the later comparison with 0
    // would also pass if the clicks had never reached the button.
    QCOMPARE(harness.property("counterScreen", "taps").toInt(), 2);
    QVERIFY(harness.type(QStringLiteral("field"), QStringLiteral("typed")));
    QCOMPARE(harness.text(QStringLiteral("field")), QStringLiteral("typed"));

    QVERIFY(harness.click(QStringLiteral("doneButton")));
    QTRY_VERIFY(!sheetWindow);
    // Checked once, without waiting: by the time the window is gone, the flag must be down and the
    // screen must be gone with it.
    QCOMPARE(root->property("showingCounter").toBool(), false);
    QVERIFY(!harness.find(QStringLiteral("counterScreen")));

    QVERIFY(harness.click(QStringLiteral("openButton")));
    QTRY_VERIFY(harness.find(QStringLiteral("counterScreen")));
    QCOMPARE(harness.property("counterScreen", "taps").toInt(), 0);
    QCOMPARE(harness.text(QStringLiteral("field")), QString());
    QCOMPARE(harness.text(QStringLiteral("tapButton")), QStringLiteral("Tap 0"));
}

// Here the close starts at the window, not at the flag, so the sheet has to write false back to
// its presenter.
void TestSheet::closingTheWindowResetsTheFlag()
{
    ScreenHarness harness;
    const QPointer<QQuickWindow> sheetWindow = presentCounter(harness);
    QVERIFY(sheetWindow);
    QQuickItem* root = harness.root();

    sheetWindow->close(); // as the window manager's close button does
    QTRY_COMPARE(root->property("showingCounter").toBool(), false);
    QTRY_VERIFY(!sheetWindow);

    // If the flag had stayed true, this write would change nothing and no sheet would open, so a
    // second window also proves the reset.
    root->setProperty("showingCounter", true);
    QQuickWindow* reopened = harness.sheetWindow(QStringLiteral("counterSheet"));
    QVERIFY(reopened);
    QTRY_VERIFY(reopened->isVisible());
    QTRY_VERIFY(harness.find(QStringLiteral("counterScreen")));
}

// Escape has to go through the Done button's handler and not just close the window. The handler
// counts its runs in doneClicks, which a plain close would leave at 0.
void TestSheet::escapeDoesWhatDoneDoes()
{
    ScreenHarness harness;
    const QPointer<QQuickWindow> sheetWindow = presentCounter(harness);
    QVERIFY(sheetWindow);
    QQuickItem* root = harness.root();
    QVERIFY(QTest::qWaitForWindowExposed(sheetWindow));
    sheetWindow->requestActivate();
    // Activation is only a request that the window system answers later, so focus is awaited
    // before any key is sent.
    QTRY_COMPARE(QGuiApplication::focusWindow(), sheetWindow);
    // Typing in a field of the screen leaves Escape to the sheet.
    QVERIFY(harness.type(QStringLiteral("field"), QStringLiteral("typed")));

    QTest::keyClick(sheetWindow, Qt::Key_Escape);
    QTRY_VERIFY(!sheetWindow);
    QCOMPARE(root->property("showingCounter").toBool(), false);
    QCOMPARE(root->property("doneClicks").toInt(), 1);
}

// The expected size is the larger of the sheet's and the screen's minimum, taken for width and
// height separately.
void TestSheet::screenMinimumRaisesTheFrame_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("screenMinimum");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("no frame, the screen's own") << QSize(0, 0) << QSize(400, 450) << QSize(400, 450);
    QTest::newRow("frame larger than the screen's") << QSize(500, 700) << QSize(400, 450) << QSize(500, 700);
    QTest::newRow("screen taller and wider") << QSize(500, 500) << QSize(650, 550) << QSize(650, 550);
    // Neither size wins as a whole: the width is the larger of 700 and 600, the height the larger
    // of 500 and 550, which gives 700 by 550.
    QTest::newRow("each larger in one") << QSize(700, 500) << QSize(600, 550) << QSize(700, 550);
}

void TestSheet::screenMinimumRaisesTheFrame()
{
    QFETCH(QSize, frame);
    QFETCH(QSize, screenMinimum);
    QFETCH(QSize, expected);

    ScreenHarness harness;
    // Each arg call fills the lowest marker still left, so the order of the calls matters. The
    // last row, for example, puts 700 and 500 in the sheet and 600 and 550 in the screen.
    const QByteArray qml = QStringLiteral(R"(
        import QtQuick
        import VendrakeTessaly.components
        Item {
            property alias showing: sized.presented
            Sheet {
                id: sized
                objectName: "sizedSheet"
                minimumWidth: %1
                minimumHeight: %2
                content: Component { AppScreen { objectName: "sizedScreen"; minimumWidth: %3; minimumHeight: %4 } }
            }
        }
    )").arg(frame.width()).arg(frame.height()).arg(screenMinimum.width()).arg(screenMinimum.height()).toUtf8();
    QQuickItem* root = harness.loadInline(qml);
    QVERIFY(root);

    // Twice: the second opening must not lose what the first one set.
    for (int opening = 0; opening < 2; ++opening) {
        root->setProperty("showing", true);
        const QPointer<QQuickWindow> sheetWindow = harness.sheetWindow(QStringLiteral("sizedSheet"));
        QVERIFY(sheetWindow);
        QTRY_VERIFY(sheetWindow->isExposed());
        QCOMPARE(sheetWindow->minimumSize(), expected);
        // The minimum is only a lower limit, so the real size is compared as well: the sheet must
        // open exactly at its minimum.
        QCOMPARE(ScreenHarness::sizeOf(sheetWindow), expected);
        QVERIFY(harness.find(QStringLiteral("sizedScreen")));
        root->setProperty("showing", false);
        // The old window must be gone before the next pass, or the lookup by name could find it
        // instead of the new one.
        QTRY_VERIFY(!sheetWindow);
    }
}

void TestSheet::childSheetOpensCentredOverItsPresenter()
{
    ScreenHarness harness;
    QQuickItem* root = harness.loadInline(hubAndTool, {}, QSize(900, 900));
    QVERIFY(root);
    root->setProperty("showingHub", true);
    auto* hubSheet = harness.sheetWindow(QStringLiteral("hubSheet"));
    QVERIFY(hubSheet);
    QTRY_VERIFY(hubSheet->isExposed());
    QCOMPARE(hubSheet->geometry().center(), harness.window()->geometry().center());
    // Named by its window title where it has no navigation title.
    QCOMPARE(hubSheet->title(), QStringLiteral("Hub — VendrakeTessaly"));
    // What the toolkit draws by itself in the window, an open panel above all, is dark too.
    auto* palette = hubSheet->property("palette").value<QObject*>();
    // The palette is an object behind a QML property, so its colour is read by name through the
    // property system.
    QVERIFY(palette);
    QCOMPARE(palette->property("window").value<QColor>(), AppPalette::darkBackground());

    // The tool's flag is an alias on the hub screen, not on the root, so the screen has to be
    // found in the sheet's window first.
    QQuickItem* hub = ScreenHarness::itemIn(hubSheet, QStringLiteral("hub"));
    QVERIFY(hub);
    // Twice, the hub moved in between: each opening is placed anew.
    for (const QPoint hubAt : {hubSheet->position(), QPoint(300, 120)}) {
        hubSheet->setPosition(hubAt);
        // Moving a window may take effect later. Opening the tool before the move is done could
        // centre it over the hub's former place.
        QTRY_COMPARE(hubSheet->position(), hubAt);
        hub->setProperty("showingTool", true);
        const QPointer<QQuickWindow> toolSheet = harness.sheetWindow(QStringLiteral("toolSheet"));
        QVERIFY(toolSheet);
        QTRY_VERIFY(toolSheet->isExposed());
        QCOMPARE(toolSheet->transientParent(), hubSheet);
        QCOMPARE(ScreenHarness::sizeOf(toolSheet), QSize(500, 600));
        // Centres are compared because the sizes differ. A hub of 500 by 700 at (300, 120) has its
        // centre at (549, 469) in whole points, and a tool of 500 by 600 shares it when placed at
        // (300, 170).
        QCOMPARE(toolSheet->geometry().center(), hubSheet->geometry().center());
        QCOMPARE(toolSheet->title(), QStringLiteral("Tool — VendrakeTessaly"));
        hub->setProperty("showingTool", false);
        QTRY_VERIFY(!toolSheet);
    }
}

void TestSheet::aClosedSheetKeepsNoWindow_data()
{
    QTest::addColumn<bool>("toolOpen");
    QTest::newRow("the hub alone") << false;
    // Closed from its presenter with a sheet of its own still open over it.
    QTest::newRow("the hub under its open tool") << true;
}

// A hidden window would keep its render thread, scene graph and graphics memory: a closed sheet
// has no window at all, nor anything of the screen it showed.
void TestSheet::aClosedSheetKeepsNoWindow()
{
    QFETCH(bool, toolOpen);

    ScreenHarness harness;
    // Counts all windows of the application, so one left behind is noticed whatever its name.
    // Results are compared with the count taken before loading, not with a fixed number.
    const auto windows = [] { return QGuiApplication::allWindows().size(); };
    const qsizetype before = windows();
    QQuickItem* root = harness.loadInline(hubAndTool, {}, QSize(900, 900));
    QVERIFY(root);
    // The presenter's own window alone.
    QCOMPARE(windows(), before + 1);

    for (int opening = 0; opening < 2; ++opening) {
        root->setProperty("showingHub", true);
        const QPointer<QQuickWindow> hubSheet = harness.sheetWindow(QStringLiteral("hubSheet"));
        QVERIFY(hubSheet);
        QTRY_VERIFY(hubSheet->isExposed());
        const QPointer<QQuickItem> hub = ScreenHarness::itemIn(hubSheet, QStringLiteral("hub"));
        QVERIFY(hub);
        // Stays null in the row without a tool, where the later wait for it to go is met at once.
        QPointer<QQuickWindow> toolSheet;
        if (toolOpen) {
            hub->setProperty("showingTool", true);
            toolSheet = harness.sheetWindow(QStringLiteral("toolSheet"));
            QVERIFY(toolSheet);
            QTRY_VERIFY(toolSheet->isExposed());
            // The presenter's window, the hub and the tool make three.
            QCOMPARE(windows(), before + 3);
        }

        // Only the hub's flag is lowered. The tool's sheet is declared inside the hub's screen and
        // has to go with it, though its own flag was never touched.
        root->setProperty("showingHub", false);
        // The window must be hidden at once, while its destruction may come a little later and is
        // awaited.
        QVERIFY(!hubSheet->isVisible());
        QTRY_VERIFY(!hubSheet);
        QTRY_VERIFY(!toolSheet);
        QVERIFY(!hub);
        QCOMPARE(windows(), before + 1);
        QVERIFY(!harness.sheetWindow(QStringLiteral("hubSheet")));
        // The Sheet object itself lives on in the presenter, so it must not keep a reference to
        // the screen that was destroyed.
        QVERIFY(!root->findChild<QObject*>(QStringLiteral("hubSheet"))->property("screenItem").value<QObject*>());
    }
}

// The class is declared in a source file, so the moc output has to be included after it. Without
// it, the meta-object through which Qt Test finds the slots would be missing at link time.
VENDRAKE_TEST_MAIN_GUI(TestSheet)
#include "tst_sheet.moc"
