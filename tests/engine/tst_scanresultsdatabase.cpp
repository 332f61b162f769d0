#include "TestMain.h"

#include "engine/Scanresultsdatabase.h"
#include "platform/Console.h"

#include <QtTest>

#include <thread>
#include <vector>

namespace {
ScanResultData record(const QString& id, qint64 threats)
{
    ScanResultData result;
    result.id = id;
    result.fileName = QStringLiteral("invoice.exe");
    result.setStatus(threats > 0 ? QStringLiteral("INFECTED") : QStringLiteral("CLEAN"));
    result.threatCount = threats;
    return result;
}
} // namespace

class TestScanResultsDatabase : public QObject {
    Q_OBJECT

private slots:
    void savesEveryRecordAndLogsIt();
    void concurrentSavesLoseNothing();
};

void TestScanResultsDatabase::savesEveryRecordAndLogsIt()
{
    ScanResultsDatabase store;
    ConsoleCapture capture;
    const ScanResultData infected = record(QStringLiteral("AAAA"), 3);
    store.saveResult(infected);
    store.saveResult(infected); // not checked for duplicates
    store.saveResult(record(QStringLiteral("BBBB"), 0)); // nor filtered
    QCOMPARE(store.storedResults(), (QList<ScanResultData>{infected, infected, record(QStringLiteral("BBBB"), 0)}));
    QCOMPARE(capture.lines().mid(0, 5), (QStringList{"💾 [ScanResultsDatabase] Saving scan result: AAAA",
                                                     "   File: invoice.exe", "   Status: INFECTED", "   Threats: 3",
                                                     "✅ [ScanResultsDatabase] Result saved successfully"}));
    QCOMPARE(capture.lines().size(), 15);
}

void TestScanResultsDatabase::concurrentSavesLoseNothing()
{
    ScanResultsDatabase store;
    const qsizetype before = store.storedResults().size();
    ConsoleCapture capture;
    std::vector<std::thread> savers;
    for (int t = 0; t < 4; ++t)
        savers.emplace_back([t, &store] {
            for (int i = 0; i < 100; ++i)
                store.saveResult(record(QStringLiteral("%1-%2").arg(t).arg(i), i % 2));
        });
    for (std::thread& saver : savers)
        saver.join();
    const QList<ScanResultData> stored = store.storedResults().mid(before);
    QCOMPARE(stored.size(), 400);
    QSet<QString> ids;
    for (const ScanResultData& result : stored) {
        ids.insert(result.id);
        QCOMPARE(result.fileName, QStringLiteral("invoice.exe"));
    }
    QCOMPARE(ids.size(), 400);
}

VENDRAKE_TEST_MAIN_CORE(TestScanResultsDatabase)
#include "tst_scanresultsdatabase.moc"
