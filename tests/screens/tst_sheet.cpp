
#include "ScreenHarness.h"

#include "components/AppPalette.h"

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

} // namespace

class TestSheet : public QObject {
    Q_OBJECT

private slots:
    void reopeningGivesFreshViewState();
    void closingTheWindowResetsTheFlag();
    void escapeDoesWhatDoneDoes();
    void screenMinimumRaisesTheFrame_data();
    void screenMinimumRaisesTheFrame();
    void childSheetOpensCentredOverItsPresenter();

private:
    // The presenter with its sheet raised: the sheet's window, or null.
    static QQuickWindow* presentCounter(ScreenHarness& harness);
};

QQuickWindow* TestSheet::presentCounter(ScreenHarness& harness)
{
    QQuickItem* root = harness.loadInline(presenter);
    if (!root)
        return nullptr;
    root->setProperty("showingCounter", true);
    if (!QTest::qWaitFor([&harness] { return harness.find(QStringLiteral("counterScreen")); }))
        return nullptr;
    return harness.find<QQuickWindow>(QStringLiteral("counterSheet"));
}

void TestSheet::reopeningGivesFreshViewState()
{
    ScreenHarness harness;
    QQuickItem* root = harness.loadInline(presenter);
    QVERIFY(root);
    QVERIFY(!harness.find(QStringLiteral("counterScreen")));

    QVERIFY(harness.click(QStringLiteral("openButton")));
    QTRY_VERIFY(harness.find(QStringLiteral("counterScreen")));
    auto* sheetWindow = harness.find<QQuickWindow>(QStringLiteral("counterSheet"));
    QVERIFY(sheetWindow);
    QCOMPARE(sheetWindow->minimumSize(), QSize(500, 600));
    QCOMPARE(sheetWindow->modality(), Qt::WindowModal);
    QCOMPARE(sheetWindow->transientParent(), harness.window());
    QCOMPARE(sheetWindow->title(), QStringLiteral("Counter — VendrakeTessaly"));
    QCOMPARE(harness.text(QStringLiteral("sheetTitle")), QStringLiteral("Counter"));

    QVERIFY(harness.click(QStringLiteral("tapButton")));
    QVERIFY(harness.click(QStringLiteral("tapButton")));
    QCOMPARE(harness.property("counterScreen", "taps").toInt(), 2);
    QVERIFY(harness.type(QStringLiteral("field"), QStringLiteral("typed")));
    QCOMPARE(harness.text(QStringLiteral("field")), QStringLiteral("typed"));

    QVERIFY(harness.click(QStringLiteral("doneButton")));
    QTRY_VERIFY(!sheetWindow->isVisible());
    QCOMPARE(root->property("showingCounter").toBool(), false);
    QVERIFY(!harness.find(QStringLiteral("counterScreen")));

    QVERIFY(harness.click(QStringLiteral("openButton")));
    QTRY_VERIFY(harness.find(QStringLiteral("counterScreen")));
    QCOMPARE(harness.property("counterScreen", "taps").toInt(), 0);
    QCOMPARE(harness.text(QStringLiteral("field")), QString());
    QCOMPARE(harness.text(QStringLiteral("tapButton")), QStringLiteral("Tap 0"));
}

void TestSheet::closingTheWindowResetsTheFlag()
{
    ScreenHarness harness;
    QQuickWindow* sheetWindow = presentCounter(harness);
    QVERIFY(sheetWindow);
    QQuickItem* root = harness.root();

    sheetWindow->close(); // as the window manager's close button does
    QTRY_COMPARE(root->property("showingCounter").toBool(), false);
    QVERIFY(!sheetWindow->isVisible());

    root->setProperty("showingCounter", true);
    QTRY_VERIFY(sheetWindow->isVisible());
    QTRY_VERIFY(harness.find(QStringLiteral("counterScreen")));
}

void TestSheet::escapeDoesWhatDoneDoes()
{
    ScreenHarness harness;
    QQuickWindow* sheetWindow = presentCounter(harness);
    QVERIFY(sheetWindow);
    QQuickItem* root = harness.root();
    QVERIFY(QTest::qWaitForWindowExposed(sheetWindow));
    sheetWindow->requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), sheetWindow);
    // Typing in a field of the screen leaves Escape to the sheet.
    QVERIFY(harness.type(QStringLiteral("field"), QStringLiteral("typed")));

    QTest::keyClick(sheetWindow, Qt::Key_Escape);
    QTRY_VERIFY(!sheetWindow->isVisible());
    QCOMPARE(root->property("showingCounter").toBool(), false);
    QCOMPARE(root->property("doneClicks").toInt(), 1);
}

void TestSheet::screenMinimumRaisesTheFrame_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("screenMinimum");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("no frame, the screen's own") << QSize(0, 0) << QSize(400, 450) << QSize(400, 450);
    QTest::newRow("frame larger than the screen's") << QSize(500, 700) << QSize(400, 450) << QSize(500, 700);
    QTest::newRow("screen taller and wider") << QSize(500, 500) << QSize(650, 550) << QSize(650, 550);
    QTest::newRow("each larger in one") << QSize(700, 500) << QSize(600, 550) << QSize(700, 550);
}

void TestSheet::screenMinimumRaisesTheFrame()
{
    QFETCH(QSize, frame);
    QFETCH(QSize, screenMinimum);
    QFETCH(QSize, expected);

    ScreenHarness harness;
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
        auto* sheetWindow = harness.find<QQuickWindow>(QStringLiteral("sizedSheet"));
        QVERIFY(sheetWindow);
        QTRY_VERIFY(sheetWindow->isExposed());
        QCOMPARE(sheetWindow->minimumSize(), expected);
        QCOMPARE(sheetWindow->size(), expected);
        QVERIFY(harness.find(QStringLiteral("sizedScreen")));
        root->setProperty("showing", false);
        QTRY_VERIFY(!sheetWindow->isVisible());
    }
}

void TestSheet::childSheetOpensCentredOverItsPresenter()
{
    // A sheet whose screen presents a smaller one, as the hubs present their tools.
    const QByteArray qml = R"(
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
    ScreenHarness harness;
    QQuickItem* root = harness.loadInline(qml, {}, QSize(900, 900));
    QVERIFY(root);
    root->setProperty("showingHub", true);
    auto* hubSheet = harness.find<QQuickWindow>(QStringLiteral("hubSheet"));
    QVERIFY(hubSheet);
    QTRY_VERIFY(hubSheet->isExposed());
    QCOMPARE(hubSheet->geometry().center(), harness.window()->geometry().center());
    // Named by its window title where it has no navigation title.
    QCOMPARE(hubSheet->title(), QStringLiteral("Hub — VendrakeTessaly"));
    // What the toolkit draws by itself in the window, an open panel above all, is dark too.
    auto* palette = hubSheet->property("palette").value<QObject*>();
    QVERIFY(palette);
    QCOMPARE(palette->property("window").value<QColor>(), AppPalette::darkBackground());

    QQuickItem* hub = ScreenHarness::itemIn(hubSheet, QStringLiteral("hub"));
    QVERIFY(hub);
    // Twice, the hub moved in between: each opening is placed anew.
    for (const QPoint hubAt : {hubSheet->position(), QPoint(300, 120)}) {
        hubSheet->setPosition(hubAt);
        QTRY_COMPARE(hubSheet->position(), hubAt);
        hub->setProperty("showingTool", true);
        auto* toolSheet = harness.find<QQuickWindow>(QStringLiteral("toolSheet"));
        QVERIFY(toolSheet);
        QTRY_VERIFY(toolSheet->isExposed());
        QCOMPARE(toolSheet->transientParent(), hubSheet);
        QCOMPARE(toolSheet->size(), QSize(500, 600));
        QCOMPARE(toolSheet->geometry().center(), hubSheet->geometry().center());
        QCOMPARE(toolSheet->title(), QStringLiteral("Tool — VendrakeTessaly"));
        hub->setProperty("showingTool", false);
        QTRY_VERIFY(!toolSheet->isVisible());
    }
}

VENDRAKE_TEST_MAIN_GUI(TestSheet)
#include "tst_sheet.moc"
