#include "TestMain.h"

#include "ScreenHarness.h"

#include <QQuickWindow>
#include <QtTest>

namespace {

// A presenter with one sheet whose screen has view state of its own (a counter and a field).
const QByteArray presenter = R"(
    import QtQuick
    import QtQuick.Controls
    import VendrakeTessaly
    Item {
        id: root
        property alias showingCounter: counterSheet.presented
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
                    trailingToolbar: Component {
                        ToolbarButton { objectName: "doneButton"; text: "Done"; onClicked: counterScreen.dismiss() }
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
};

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
    QCOMPARE(sheetWindow->title(), QStringLiteral("Counter"));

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
    QQuickItem* root = harness.loadInline(presenter);
    QVERIFY(root);
    root->setProperty("showingCounter", true);
    QTRY_VERIFY(harness.find(QStringLiteral("counterScreen")));
    auto* sheetWindow = harness.find<QQuickWindow>(QStringLiteral("counterSheet"));
    QVERIFY(sheetWindow);

    sheetWindow->close(); // as the window manager's close button does
    QTRY_COMPARE(root->property("showingCounter").toBool(), false);
    QVERIFY(!sheetWindow->isVisible());

    root->setProperty("showingCounter", true);
    QTRY_VERIFY(sheetWindow->isVisible());
    QTRY_VERIFY(harness.find(QStringLiteral("counterScreen")));
}

VENDRAKE_TEST_MAIN_GUI(TestSheet)
#include "tst_sheet.moc"
