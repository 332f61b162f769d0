#include "ScreenHarness.h"

#include "app/AppServices.h"

#include <QElapsedTimer>
#include <QtTest>

class TestLaunchScreen : public QObject {
    Q_OBJECT

private slots:
    void splashAnimatesThenGivesWayToContentView();
};

void TestLaunchScreen::splashAnimatesThenGivesWayToContentView()
{
    // The root view behind the splash reads the sign-in state from the app's services.
    AppServices services(AppConfig::fromEnvironment());
    ScreenHarness harness;
    services.provideTo(harness.engine());
    QElapsedTimer sinceShown;
    sinceShown.start();
    QQuickItem* launch = harness.load(QStringLiteral("app/LaunchScreen.qml"));
    QVERIFY(launch);

    // First frame: half-size logo, everything transparent, against black.
    QCOMPARE(launch->property("isActive").toBool(), false);
    QVERIFY(launch->property("logoScale").toDouble() < 0.6);
    QVERIFY(launch->property("logoOpacity").toDouble() < 0.1);
    QCOMPARE(harness.property("launchSplash", "color").value<QColor>(), QColor(Qt::black));
    QCOMPARE(harness.text(QStringLiteral("launchTitle")), QStringLiteral("VENDRAKE"));
    QCOMPARE(harness.text(QStringLiteral("launchSubtitle")), QStringLiteral("Tessaly"));
    QCOMPARE(harness.property("launchTitle", "opacity").toDouble(), launch->property("logoOpacity").toDouble());
    QVERIFY(!harness.property("contentViewLoader", "visible").toBool());

    // After the one-second animation: full size, fully opaque, still the splash.
    QTRY_COMPARE(launch->property("logoScale").toDouble(), 1.0);
    QTRY_COMPARE(launch->property("logoOpacity").toDouble(), 1.0);
    QCOMPARE(harness.property("launchSpinner", "opacity").toDouble(), 1.0);

    // ContentView is built behind the splash, and ready before the splash ends...
    QTRY_VERIFY_WITH_TIMEOUT(harness.find(QStringLiteral("contentView")), 10000);
    QVERIFY(!harness.property("contentViewLoader", "visible").toBool() || sinceShown.elapsed() >= 2500);
    // ...and takes over, never before 2.5 s after the splash appeared.
    QTRY_VERIFY_WITH_TIMEOUT(harness.property("contentViewLoader", "visible").toBool(), 10000);
    QVERIFY(sinceShown.elapsed() >= 2500);
    QVERIFY(launch->property("isActive").toBool());
    QTRY_COMPARE(harness.property("contentViewLoader", "opacity").toDouble(), 1.0);
    QTRY_VERIFY(!harness.property("launchSplash", "visible").toBool());
}

VENDRAKE_TEST_MAIN_GUI(TestLaunchScreen)
#include "tst_launchscreen.moc"
