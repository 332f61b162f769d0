#include "FindingFixtures.h"
#include "MainLoop.h"
#include "TestMain.h"

#include "engine/RemediationTriggerSystem.h"
#include "platform/Console.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using Trigger = std::function<void(RemediationTriggerManager&)>;

ThreatNotification record(ScanType scanType, qint64 count, std::optional<QString> fileName = std::nullopt,
                          std::optional<QString> url = std::nullopt)
{
    ThreatNotification notification;
    notification.scanType = scanType;
    notification.threatCount = count;
    notification.fileName = fileName;
    notification.url = url;
    return notification;
}

} // namespace

Q_DECLARE_METATYPE(Trigger)
Q_DECLARE_METATYPE(ThreatNotification)

class TestRemediationTrigger : public QObject {
    Q_OBJECT

private slots:
    void init() { m_manager = std::make_unique<RemediationTriggerManager>(); }
    void cleanup() { m_manager.reset(); }
    void nothingIsHandedOver_data();
    void nothingIsHandedOver();
    void handOff_data();
    void handOff();
    void handOffsTakeEffectLaterInCallOrder();
    void summaryMessage_data();
    void summaryMessage();

private:
    RemediationTriggerManager& manager() { return *m_manager; }
    std::unique_ptr<RemediationTriggerManager> m_manager;
};

void TestRemediationTrigger::nothingIsHandedOver_data()
{
    QTest::addColumn<Trigger>("trigger");
    const QList<ThreatDetected> some = findingsNamed({"VIRUS"});
    QTest::newRow("file scan, no threats") << Trigger([=](auto& m) { m.triggerFileScan("a.exe", 0, some); });
    QTest::newRow("file scan, negative count") << Trigger([=](auto& m) { m.triggerFileScan("a.exe", -1, some); });
    QTest::newRow("full scan, no threats") << Trigger([=](auto& m) { m.triggerFullSystemScan(0, some); });
    QTest::newRow("scheduled scan, no threats") << Trigger([=](auto& m) { m.triggerScheduledScan(0, some); });
    QTest::newRow("safe address") << Trigger([](auto& m) { m.triggerURLCheck("https://example.org", true); });
}

void TestRemediationTrigger::nothingIsHandedOver()
{
    QFETCH(Trigger, trigger);
    const qsizetype before = manager().pendingThreats().size();
    QSignalSpy changed(manager().pendingThreatsModel(), &QAbstractItemModel::rowsInserted);
    ConsoleCapture capture;
    trigger(manager());
    // A hand-off is queued by the trigger itself.
    QVERIFY(runQueuedBlocks());
    QCOMPARE(manager().pendingThreats().size(), before);
    QCOMPARE(changed.count(), 0);
    QVERIFY(capture.lines().isEmpty());
}

void TestRemediationTrigger::handOff_data()
{
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<QString>("scanType");
    QTest::addColumn<qint64>("threatCount");
    QTest::addColumn<QStringList>("threats");
    QTest::addColumn<QVariant>("fileName");
    QTest::addColumn<QVariant>("url");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("summary");

    const QList<ThreatDetected> two = findingsNamed({"TROJAN", "Generic Ransomware"});
    QTest::newRow("file scan, one threat")
        << Trigger([=](auto& m) { m.triggerFileScan("invoice.pdf.exe", 1, two.mid(0, 1)); }) << "FILE" << qint64(1)
        << QStringList{"TROJAN"} << QVariant("invoice.pdf.exe") << QVariant()
        << "🔴 [RemediationTrigger] FILE SCAN triggered with 1 threats"
        << "⚠️ File Scan: 1 threat detected in invoice.pdf.exe";
    QTest::newRow("full scan, count of files, not findings")
        << Trigger([=](auto& m) { m.triggerFullSystemScan(1, two); }) << "FULL_SYSTEM" << qint64(1)
        << QStringList{"TROJAN", "Generic Ransomware"} << QVariant() << QVariant()
        << "🔴 [RemediationTrigger] FULL SYSTEM SCAN triggered with 1 threats"
        << "⚠️ System Scan: 1 threat found on your system";
    QTest::newRow("full scan, count without findings")
        << Trigger([](auto& m) { m.triggerFullSystemScan(3, {}); }) << "FULL_SYSTEM" << qint64(3) << QStringList{}
        << QVariant() << QVariant() << "🔴 [RemediationTrigger] FULL SYSTEM SCAN triggered with 3 threats"
        << "⚠️ System Scan: 3 threats found on your system";
    QTest::newRow("unsafe address")
        << Trigger([](auto& m) { m.triggerURLCheck("http://bad.example/pay", false); }) << "URL" << qint64(1)
        << QStringList{"Malicious URL"} << QVariant() << QVariant("http://bad.example/pay")
        << "🔴 [RemediationTrigger] URL CHECK triggered for unsafe URL"
        << "⚠️ URL Check: http://bad.example/pay flagged as potentially unsafe";
    QTest::newRow("scheduled scan")
        << Trigger([=](auto& m) { m.triggerScheduledScan(2, two); }) << "SCHEDULED" << qint64(2)
        << QStringList{"TROJAN", "Generic Ransomware"} << QVariant() << QVariant()
        << "🔴 [RemediationTrigger] SCHEDULED SCAN triggered with 2 threats" << "⚠️ Scheduled Scan: 2 threats detected";
}

void TestRemediationTrigger::handOff()
{
    QFETCH(Trigger, trigger);
    QFETCH(QString, scanType);
    QFETCH(qint64, threatCount);
    QFETCH(QStringList, threats);
    QFETCH(QVariant, fileName);
    QFETCH(QVariant, url);
    QFETCH(QString, line);
    QFETCH(QString, summary);
    const qsizetype before = manager().pendingThreats().size();
    ConsoleCapture capture;
    const QDateTime start = QDateTime::currentDateTime();
    trigger(manager());
    QTRY_COMPARE(manager().pendingThreats().size(), before + 1);

    const ThreatNotification added = manager().pendingThreats().last();
    QCOMPARE(added.scanTypeWord(), scanType);
    QCOMPARE(added.threatCount, threatCount);
    QCOMPARE(added.threats, threats);
    QCOMPARE(added.fileNameValue(), fileName);
    QCOMPARE(added.urlValue(), url);
    QCOMPARE(added.id.size(), 36);
    QVERIFY(added.timestamp >= start && added.timestamp <= QDateTime::currentDateTime());
    QCOMPARE(manager().currentThreatToRemediate()->id, added.id);
    QCOMPARE(manager().notificationMessage(), summary);
    QVERIFY(manager().showNotification());
    QVERIFY(manager().showRemediationCenter());
    QCOMPARE(capture.lines(), (QStringList{line, "📢 [RemediationTrigger] Notification: " + summary}));
}

void TestRemediationTrigger::handOffsTakeEffectLaterInCallOrder()
{
    const qsizetype before = manager().pendingThreats().size();
    QSignalSpy changed(manager().pendingThreatsModel(), &QAbstractItemModel::rowsInserted);
    ConsoleCapture capture;
    manager().triggerFileScan("first.exe", 2, findingsNamed({"A", "B"}));
    manager().triggerURLCheck("http://second.example", false);
    // A caller never sees its own hand-off when the call returns.
    QCOMPARE(manager().pendingThreats().size(), before);
    QCOMPARE(changed.count(), 0);

    QTRY_COMPARE(manager().pendingThreats().size(), before + 2);
    QCOMPARE(manager().pendingThreats().at(before).fileName, std::optional<QString>("first.exe"));
    QCOMPARE(manager().pendingThreats().at(before + 1).scanType, ScanType::url);
    QCOMPARE(manager().currentThreatToRemediate()->scanType, ScanType::url);
    QCOMPARE(manager().notificationMessage(),
             QStringLiteral("⚠️ URL Check: http://second.example flagged as potentially unsafe"));
    QCOMPARE(capture.lines(),
             (QStringList{"🔴 [RemediationTrigger] FILE SCAN triggered with 2 threats",
                          "🔴 [RemediationTrigger] URL CHECK triggered for unsafe URL",
                          "📢 [RemediationTrigger] Notification: ⚠️ File Scan: 2 threats detected in first.exe",
                          "📢 [RemediationTrigger] Notification: ⚠️ URL Check: http://second.example flagged as "
                          "potentially unsafe"}));
}

void TestRemediationTrigger::summaryMessage_data()
{
    QTest::addColumn<ThreatNotification>("notification");
    QTest::addColumn<QString>("summary");
    QTest::newRow("file without a name") << record(ScanType::file, 2) << "⚠️ File Scan: 2 threats detected in file";
    QTest::newRow("file with an empty name") << record(ScanType::file, 1, QString())
                                             << "⚠️ File Scan: 1 threat detected in ";
    QTest::newRow("zero reads plural") << record(ScanType::scheduled, 0) << "⚠️ Scheduled Scan: 0 threats detected";
    QTest::newRow("negative reads plural") << record(ScanType::fullSystem, -1)
                                           << "⚠️ System Scan: -1 threats found on your system";
    QTest::newRow("address missing") << record(ScanType::url, 1) << "⚠️ URL Check: URL flagged as potentially unsafe";
    QTest::newRow("address empty") << record(ScanType::url, 1, std::nullopt, QString())
                                   << "⚠️ URL Check:  flagged as potentially unsafe";
}

void TestRemediationTrigger::summaryMessage()
{
    QFETCH(ThreatNotification, notification);
    QFETCH(QString, summary);
    QCOMPARE(notification.summaryMessage(), summary);
}

VENDRAKE_TEST_MAIN_CORE(TestRemediationTrigger)
#include "tst_remediationtrigger.moc"
