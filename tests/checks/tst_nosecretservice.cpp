// No Secret Service at all: the session bus address leads nowhere. The key store must answer
// at once, never fall back to a file, and the engine's look-up must stay off.
#include "TestMain.h"
#include "TestPrinting.h"

#include "checks/model/VirusTotalKeyStore.h"
#include "engine/VirusTotalService.h"
#include "platform/Console.h"
#include "platform/SecretStore.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QtTest>

class TestNoSecretService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyOperationFailsWithoutAFallback();
    void legacyEntryStaysWhenTheMoveFails();
    void lookUpStaysOff();
};

void TestNoSecretService::initTestCase()
{
    // Before anything has connected to a bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=" + QFile::encodeName(testEnvironment().root()) + "/no-bus"));
    qunsetenv("DISPLAY");
}

void TestNoSecretService::everyOperationFailsWithoutAFallback()
{
    const QString itemName = QStringLiteral("virustotal_api_key");
    QCOMPARE(keyring().read(itemName).status, SecretStore::Status::failed);

    ConsoleCapture capture;
    VirusTotalKeyStore store(keyring());
    QCOMPARE(store.readKey(), std::nullopt);
    QVERIFY(!store.storeKey(QStringLiteral("sk-nowhere-81d0")));
    QCOMPARE(store.readKey(), std::nullopt);
    QVERIFY(!store.removeKey());
    QVERIFY(!SettingsStore::contains(itemName));
    QFile settings(SettingsStore::filePath());
    QVERIFY(!settings.open(QIODevice::ReadOnly) || !settings.readAll().contains("sk-nowhere-81d0"));
    QCOMPARE(capture.lines(), QStringList());
}

void TestNoSecretService::legacyEntryStaysWhenTheMoveFails()
{
    const QString itemName = QStringLiteral("virustotal_api_key");
    SettingsStore::setValue(itemName, QStringLiteral("sk-legacy-4"));
    VirusTotalKeyStore store(keyring());
    // Unknown whether the keyring holds a key: none, and the entry waits for the next run.
    QCOMPARE(store.readKey(), std::nullopt);
    QCOMPARE(SettingsStore::value(itemName).toString(), QStringLiteral("sk-legacy-4"));
    SettingsStore::remove(itemName);
}

void TestNoSecretService::lookUpStaysOff()
{
    VirusTotalKeyStore keys(keyring());
    VirusTotalService service(keys, QUrl(QStringLiteral("http://127.0.0.1:9/api/v3")), 0);
    QVERIFY(!service.isConfigured());
    ConsoleCapture capture;
    bool called = false;
    std::optional<VirusTotalResult> result = VirusTotalResult{};
    service.checkFileHash(QCoreApplication::applicationFilePath(), [&](std::optional<VirusTotalResult> r) {
        called = true;
        result = r;
    });
    QVERIFY(called); // at once, on the caller's thread
    QVERIFY(!result);
    QCOMPARE(capture.lines(), QStringList());
}

VENDRAKE_TEST_MAIN_CORE(TestNoSecretService)
#include "tst_nosecretservice.moc"
