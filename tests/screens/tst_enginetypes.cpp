// The engine's objects as the screens reach them: the instances the owner of a QML engine
// provided, read through QML with their records as values.
#include "FindingFixtures.h"
#include "ScreenHarness.h"

#include "engine/RemediationTriggerSystem.h"
#include "platform/Console.h"

#include <QQmlComponent>
#include <QtTest>

namespace {

// Builds an object from QML text and passes its ownership to the caller. The component may go at
// the end, but the engine must outlive the object. If the text doesn't compile or create, the
// errors are printed and the result is null.
std::unique_ptr<QObject> create(QQmlEngine& engine, const QByteArray& qml)
{
    QQmlComponent component(&engine);
    // Nothing is read from this URL: it names the text in error messages and is the base for
    // relative paths.
    component.setData(qml, QUrl(QStringLiteral("qrc:/VendrakeTessaly/tests/Inline.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning("%s", qUtf8Printable(component.errorString()));
    return object;
}

} // namespace

// Each test fills managers from C++, lends them to a ScreenHarness and reads them back through
// small QML objects.
class TestEngineTypes : public QObject {
    Q_OBJECT

private slots:
    void screensReadTheProvidedManager();
    void eachEngineReadsItsOwn();
};

void TestEngineTypes::screensReadTheProvidedManager()
{
    RemediationTriggerManager manager;
    ConsoleCapture capture;
    manager.triggerFileScan("seen-in-qml.exe", 2, findingsNamed({"WORM", "MEMORY_INJECTION"}));
    // The hand-off is queued, so the entry must arrive before QML counts the rows.
    QTRY_COMPARE(manager.pendingThreats().size(), 1);

    ScreenHarness harness;
    // Comes before any QML is created, because the engine looks the singleton up when the text
    // first uses it.
    harness.services().provide(manager);
    // Makes one object per pending threat. The required properties are filled from the model's
    // roles of the same name, so a missing or renamed role makes the creation fail. "latest" is
    // the last row, index count - 1.
    const std::unique_ptr<QObject> object = create(harness.engine(), R"(
        import QtQml
        import QtQml.Models
        import VendrakeTessaly.screens
        Instantiator {
            model: RemediationTriggerManager.pendingThreats
            readonly property QtObject latest: objectAt(count - 1)
            readonly property string secondName: latest ? latest.threats[1] : ""
            readonly property string scanType: latest ? latest.scanType : ""
            readonly property string fileName: RemediationTriggerManager.currentThreatToRemediate.fileName
            readonly property string summary: latest ? latest.summaryMessage : ""
            readonly property bool stamped: latest ? latest.timestamp.getTime() > 0 : false
            QtObject {
                required property list<string> threats
                required property string scanType
                required property string summaryMessage
                required property date timestamp
            }
        })");
    QVERIFY(object);
    QCOMPARE(object->property("secondName").toString(), QStringLiteral("MEMORY_INJECTION"));
    QCOMPARE(object->property("scanType").toString(), QStringLiteral("FILE"));
    QCOMPARE(object->property("fileName").toString(), QStringLiteral("seen-in-qml.exe"));
    QCOMPARE(object->property("summary").toString(), QStringLiteral("⚠️ File Scan: 2 threats detected in seen-in-qml.exe"));
    QVERIFY(object->property("stamped").toBool());
    // Compares addresses: QML has the very manager provided above, not a copy.
    QCOMPARE(harness.singleton<RemediationTriggerManager>("VendrakeTessaly.screens", "RemediationTriggerManager"), &manager);
}

void TestEngineTypes::eachEngineReadsItsOwn()
{
    // Two engines in one process, as two tests or the app and a tool would have them: neither
    // sees the other's hand-offs, and neither engine deletes a manager it was lent.
    RemediationTriggerManager first;
    RemediationTriggerManager second;
    ConsoleCapture capture;
    // Only the second manager receives a threat, so the two engines must count 0 and 1.
    second.triggerURLCheck(QStringLiteral("http://bad.example"), false);
    QTRY_COMPARE(second.pendingThreats().size(), 1);
    const QByteArray qml = R"(
        import QtQml
        import VendrakeTessaly.screens
        QtObject { readonly property int count: RemediationTriggerManager.pendingThreats.count })";
    {
        // Both engines end with this block while the managers live on. An engine that deleted its
        // manager would leave the last comparison reading a destroyed object.
        ScreenHarness one;
        one.services().provide(first);
        ScreenHarness two;
        two.services().provide(second);
        // The created object is a temporary and is gone by the end of the statement, before its
        // engine.
        QCOMPARE(create(one.engine(), qml)->property("count").toInt(), 0);
        QCOMPARE(create(two.engine(), qml)->property("count").toInt(), 1);
    }
    QCOMPARE(second.pendingThreats().size(), 1);
}

VENDRAKE_TEST_MAIN_GUI(TestEngineTypes)
#include "tst_enginetypes.moc"
