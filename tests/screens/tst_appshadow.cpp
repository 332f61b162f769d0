
#include "ScreenHarness.h"

#include <QQmlProperty>
#include <QtTest>

// The software renderer (these tests, offscreen) draws nothing at all for an item whose layer
// has an effect: a shadow must leave its item drawn plainly there, whatever kind of item it is.
class TestAppShadow : public QObject {
    Q_OBJECT

private slots:
    void shadowedItemStillDrawsUnderSoftwareRenderer_data();
    void shadowedItemStillDrawsUnderSoftwareRenderer();
};

void TestAppShadow::shadowedItemStillDrawsUnderSoftwareRenderer_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("face");
    QTest::newRow("rectangle") << "Rectangle" << "color: \"red\"";
    QTest::newRow("shape") << "GradientBackground" << "startColor: \"red\"; endColor: \"red\"";
}

void TestAppShadow::shadowedItemStillDrawsUnderSoftwareRenderer()
{
    QFETCH(QString, type);
    QFETCH(QString, face);
    const QString qml = QStringLiteral(R"(
        import QtQuick
        import VendrakeTessaly.components
        Rectangle {
            color: "black"
            %1 {
                objectName: "shadowed"
                x: 20; y: 20; width: 40; height: 40
                %2
                AppShadow { shadowColor: "blue"; shadowOpacity: 0.8; blur: 8; offsetY: 4 }
            }
        }
    )").arg(type, face);

    ScreenHarness harness;
    QVERIFY(harness.loadInline(qml.toUtf8(), {}, QSize(100, 100)));
    QVERIFY(QTest::qWaitForWindowExposed(harness.window()));
    QQuickItem* shadowed = harness.item(QStringLiteral("shadowed"));
    QVERIFY(shadowed);

    // The shadow reached its item (the effect is in place) and kept the layer off.
    QVERIFY(QQmlProperty::read(shadowed, QStringLiteral("layer.effect")).value<QObject*>());
    QCOMPARE(QQmlProperty::read(shadowed, QStringLiteral("layer.enabled")).toBool(), false);

    const QImage frame = harness.window()->grabWindow();
    QCOMPARE(frame.pixelColor(40, 40), QColor(Qt::red));
    QCOMPARE(frame.pixelColor(90, 90), QColor(Qt::black));
}

VENDRAKE_TEST_MAIN_GUI(TestAppShadow)
#include "tst_appshadow.moc"
