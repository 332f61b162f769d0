#include "TestMain.h"

#include "engine/LogManager.h"
#include "platform/Console.h"
#include "platform/MainThread.h"

#include <QLoggingCategory>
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
    void linesFollowTheScanCategory_data();
    void linesFollowTheScanCategory();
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
    QSignalSpy logsChanged(&manager, &LogManager::logsChanged);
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
    QCOMPARE(logsChanged.count(), 1);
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

// The engine's lines are the scans' category: QT_LOGGING_RULES="vendrake.scan=false" (here the
// same rules set through the API) leaves them out, and only them; the log keeps its entries.
void TestLogManager::linesFollowTheScanCategory_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("printed");
    QTest::newRow("no rules") << QString() << true;
    QTest::newRow("scans off") << QStringLiteral("vendrake.scan=false") << false;
    QTest::newRow("scans' information off") << QStringLiteral("vendrake.scan.info=false") << false;
    QTest::newRow("another subsystem off") << QStringLiteral("vendrake.protection=false") << true;
    QTest::newRow("everything of ours off, scans on") << QStringLiteral("vendrake.*=false\nvendrake.scan=true") << true;
}

void TestLogManager::linesFollowTheScanCategory()
{
    QFETCH(QString, rules);
    QFETCH(bool, printed);
    QLoggingCategory::setFilterRules(rules);
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    LogManager manager;
    const qsizetype before = manager.logs().size();
    ConsoleCapture capture;
    manager.log(QStringLiteral("Infected download: a.exe"), LogType::warning);
    QTRY_COMPARE(manager.logs().size(), before + 1);
    QCOMPARE(capture.lines().size(), printed ? 1 : 0);
}

VENDRAKE_TEST_MAIN_CORE(TestLogManager)
#include "tst_logmanager.moc"
