#include "TestMain.h"

#include "engine/LogManager.h"
#include "platform/Console.h"
#include "platform/MainThread.h"

#include <QSignalSpy>
#include <QtTest>

using LogType = LogManager::LogType;

class TestLogManager : public QObject {
    Q_OBJECT

private slots:
    void iconOfEachType_data();
    void iconOfEachType();
    void entryAppearsOnlyAfterTheMainQueueRan();
    void callsFromOneThreadKeepTheirOrder();
    void emptyMessageIsRecordedAndPrinted();
};

void TestLogManager::iconOfEachType_data()
{
    QTest::addColumn<LogType>("type");
    QTest::addColumn<QString>("icon");
    QTest::newRow("info") << LogType::info << QStringLiteral("ℹ\uFE0F");
    QTest::newRow("warning") << LogType::warning << QStringLiteral("⚠\uFE0F");
    QTest::newRow("error") << LogType::error << QStringLiteral("❌");
    QTest::newRow("success") << LogType::success << QStringLiteral("✅");
    QTest::newRow("scan") << LogType::scan << QStringLiteral("🔍");
}

void TestLogManager::iconOfEachType()
{
    QFETCH(LogType, type);
    QFETCH(QString, icon);
    LogManager manager;
    manager.log(QStringLiteral("icon check"), type);
    QTRY_VERIFY(!manager.logs().isEmpty() && manager.logs().last().message == QLatin1String("icon check")
                && manager.logs().last().type == type);
    QCOMPARE(manager.logs().last().icon, icon);
}

void TestLogManager::entryAppearsOnlyAfterTheMainQueueRan()
{
    LogManager manager;
    QSignalSpy appended(manager.logsModel(), &QAbstractItemModel::rowsInserted);
    const qsizetype before = manager.logs().size();
    ConsoleCapture capture;

    manager.log(QStringLiteral("Infected download: a.exe"), LogType::warning);
    QCOMPARE(manager.logs().size(), before);
    QCOMPARE(manager.currentScanLogs().size(), before);
    QVERIFY(capture.lines().isEmpty());

    QTRY_COMPARE(manager.logs().size(), before + 1);
    QCOMPARE(manager.currentScanLogs().size(), before + 1);
    const LogManager::LogEntry entry = manager.logs().last();
    QCOMPARE(manager.currentScanLogs().last().id, entry.id);
    QCOMPARE(entry.id.size(), 36);
    QCOMPARE(entry.message, QStringLiteral("Infected download: a.exe"));
    QVERIFY(entry.timestamp.isValid());
    QCOMPARE(appended.count(), 1);
    QCOMPARE(capture.lines(), QStringList{QStringLiteral("📋 [LogManager] Infected download: a.exe")});
}

void TestLogManager::callsFromOneThreadKeepTheirOrder()
{
    LogManager manager;
    const qsizetype before = manager.logs().size();
    std::atomic<bool> done = false;
    // From a pool thread, as the downloads monitor calls it.
    runInBackground([&] {
        for (int i = 0; i < 50; ++i)
            manager.log(QString::number(i), LogType::info);
        done = true;
    });
    QTRY_VERIFY(done.load());
    QTRY_COMPARE(manager.logs().size(), before + 50);
    for (int i = 0; i < 50; ++i) {
        QCOMPARE(manager.logs().at(before + i).message, QString::number(i));
        QCOMPARE(manager.currentScanLogs().at(before + i).id, manager.logs().at(before + i).id);
    }
}

void TestLogManager::emptyMessageIsRecordedAndPrinted()
{
    LogManager manager;
    const qsizetype before = manager.logs().size();
    ConsoleCapture capture;
    manager.log(QString(), LogType::scan);
    QTRY_COMPARE(manager.logs().size(), before + 1);
    QCOMPARE(manager.logs().last().message, QString());
    QCOMPARE(manager.logs().last().icon, QStringLiteral("🔍"));
    QCOMPARE(capture.lines(), QStringList{QStringLiteral("📋 [LogManager] ")});
}

VENDRAKE_TEST_MAIN_CORE(TestLogManager)
#include "tst_logmanager.moc"
