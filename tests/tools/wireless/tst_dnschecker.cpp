/*
 * Tests the DNS checker's model without a screen. The model is given a resolver and a list of
 * names, runDNSCheck() marks it busy at once, and the event loop then carries the lookups on until
 * isScanning() is false again. Scripted resolvers answer by name: a name without an entry fails,
 * and a delay of -1 holds the answer until release(). The model takes ownership of its resolver,
 * so a test that wants to release answers keeps a reference made before the move.
 */
#include "MainLoop.h"
#include "TestMain.h"
#include "WirelessFixtures.h"
#include "platform/HostResolver.h"
#include "tools/wireless/model/DNSCheckerViewModel.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

namespace {

// Turns each result into one line, so a single comparison covers names, addresses, outcomes and
// order. A failed result has "Failed" in place of its address, which gives lines such as
// "gone.example Failed failed".
QStringList resultRows(const DNSCheckerViewModel& model)
{
    QStringList rows;
    for (const DNSResolutionResult& result : model.resolutionResults())
        rows.append(QStringLiteral("%1 %2 %3").arg(result.domain, result.resolvedIP, result.isSuccess ? QStringLiteral("ok") : QStringLiteral("failed")));
    return rows;
}

} // namespace

class DNSCheckerTest : public QObject {
    Q_OBJECT

private slots:
    void localhostThroughTheSystemResolver();
    void failuresAndTimesThroughTheResolver();
    void aSecondCheckWhileOneRuns();
    void aNameFailsAtItsDeadline();
    void durationGrade_data();
    void durationGrade();
};

void DNSCheckerTest::localhostThroughTheSystemResolver()
{
    // ".invalid" never resolves, by its reservation.
    DNSCheckerViewModel model(HostResolver::createSystem(), {QStringLiteral("localhost"), QStringLiteral("no-such-host.invalid"), QString()});
    model.runDNSCheck();
    // Read before the event loop has run, so the busy flag has to be set by the call itself.
    QVERIFY(model.isScanning());
    QVERIFY(model.dnsServers().isEmpty());
    // The real resolver may take long to give up on an unknown name, hence the generous limit.
    QTRY_VERIFY_WITH_TIMEOUT(!model.isScanning(), 30000);

    QCOMPARE(model.dnsServers().size(), 1);
    const DNSServerInfo server = model.dnsServers().first();
    QCOMPARE(QStringList({server.ipAddress, server.providerName, server.status}),
        QStringList({QStringLiteral("System Default"), QStringLiteral("ISP / Auto-Configured"), QStringLiteral("Active")}));

    const QList<DNSResolutionResult> results = model.resolutionResults();
    QCOMPARE(results.size(), 3);
    QCOMPARE(results.at(0).domain, QStringLiteral("localhost"));
    QVERIFY(results.at(0).isSuccess);
    QVERIFY2(QStringList({QStringLiteral("127.0.0.1"), QStringLiteral("::1")}).contains(results.at(0).resolvedIP), qPrintable(results.at(0).resolvedIP));
    QVERIFY(results.at(0).duration > 0);
    // Skips localhost, whose address varies by machine. The empty name fails like the unknown one,
    // and its line starts with the space that follows the empty domain.
    QCOMPARE(resultRows(model).mid(1), (QStringList{QStringLiteral("no-such-host.invalid Failed failed"), QStringLiteral(" Failed failed")}));
    QVERIFY(results.at(1).duration > 0);
}

void DNSCheckerTest::failuresAndTimesThroughTheResolver()
{
    auto resolver = std::make_unique<ScriptedResolver>(QHash<QString, ScriptedResolver::Answer>{
        {QStringLiteral("search.example"), {QStringLiteral("192.0.2.10"), 0}},
        {QStringLiteral("slow.example"), {QStringLiteral("2001:db8::1"), 60}},
    });
    DNSCheckerViewModel model(std::move(resolver), {QStringLiteral("search.example"), QStringLiteral("gone.example"), QStringLiteral("slow.example")});
    model.runDNSCheck();
    QTRY_VERIFY(!model.isScanning());
    QCOMPARE(resultRows(model), (QStringList{QStringLiteral("search.example 192.0.2.10 ok"), QStringLiteral("gone.example Failed failed"),
                                    QStringLiteral("slow.example 2001:db8::1 ok")}));
    // Timed by the checker around the resolver's answer, not by the resolver.
    const DNSResolutionResult slow = model.resolutionResults().at(2);
    // A delay of at least 60 ms is also past the 50 ms limit, so the result cannot be fast.
    QVERIFY2(slow.duration >= 60, qPrintable(QString::number(slow.duration)));
    QVERIFY(!slow.isFast());
    // A name that fails is reported in its own result and not as an error of the whole check.
    QCOMPARE(model.errorMessage(), QString());
}

void DNSCheckerTest::aSecondCheckWhileOneRuns()
{
    auto owned = std::make_unique<ScriptedResolver>(QHash<QString, ScriptedResolver::Answer>{
        {QStringLiteral("a.example"), {QStringLiteral("192.0.2.1"), 0}},
        {QStringLiteral("b.example"), {QStringLiteral("192.0.2.2"), -1}},
    });
    // Stays valid after the move, since only the ownership passes to the model.
    ScriptedResolver& resolver = *owned;
    DNSCheckerViewModel model(std::move(owned), {QStringLiteral("a.example"), QStringLiteral("b.example")});
    model.runDNSCheck();
    // One held answer means that the first check has finished a.example and is waiting on
    // b.example.
    QTRY_COMPARE(resolver.held.size(), size_t(1));
    QCOMPARE(resultRows(model), QStringList{QStringLiteral("a.example 192.0.2.1 ok")});

    model.runDNSCheck();
    // The second call clears what the first has listed so far, so a.example appears once below
    // although it was looked up twice.
    QVERIFY(model.resolutionResults().isEmpty());
    QVERIFY(model.dnsServers().isEmpty());
    QTRY_COMPARE(resolver.held.size(), size_t(2));
    QCOMPARE(resultRows(model), QStringList{QStringLiteral("a.example 192.0.2.1 ok")});

    // The first check ends first and takes the busy flag down with it; both append.
    resolver.release();
    QVERIFY(!model.isScanning());
    QCOMPARE(resultRows(model), (QStringList{QStringLiteral("a.example 192.0.2.1 ok"), QStringLiteral("b.example 192.0.2.2 ok"),
                                    QStringLiteral("b.example 192.0.2.2 ok")}));
    QCOMPARE(model.dnsServers().size(), 1);
}

void DNSCheckerTest::aNameFailsAtItsDeadline()
{
    auto owned = std::make_unique<ScriptedResolver>(QHash<QString, ScriptedResolver::Answer>{
        {QStringLiteral("silent.example"), {QStringLiteral("192.0.2.1"), -1}},
        {QStringLiteral("next.example"), {QStringLiteral("192.0.2.2"), 0}},
    });
    ScriptedResolver& resolver = *owned;
    // The 200 ms apply to each name by itself: the silent one uses up its time and the next one
    // still gets an answer.
    DNSCheckerViewModel model(std::move(owned), {QStringLiteral("silent.example"), QStringLiteral("next.example"), QStringLiteral("gone.example")}, 200);
    model.runDNSCheck();
    QTRY_VERIFY(!model.isScanning());
    QCOMPARE(resultRows(model), (QStringList{QStringLiteral("silent.example Failed failed"), QStringLiteral("next.example 192.0.2.2 ok"),
                                    QStringLiteral("gone.example Failed failed")}));
    const QList<DNSResolutionResult> results = model.resolutionResults();
    QCOMPARE(results.at(0).failureReason, QStringLiteral("No answer within 0.2 s"));
    QVERIFY2(results.at(0).duration >= 200, qPrintable(QString::number(results.at(0).duration)));
    QCOMPARE(results.at(1).failureReason, QString());
    QCOMPARE(results.at(2).failureReason, QStringLiteral("Name or service not known"));

    // The answer the checker gave up on comes too late to count.
    resolver.release();
    // Lets anything queued by the late answer run first; otherwise the count would be checked
    // before the answer could have changed it.
    QVERIFY(runQueuedBlocks());
    QCOMPARE(model.resolutionResults().size(), 3);
}

void DNSCheckerTest::durationGrade_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fast");
    QTest::newRow("quick") << 12.3 << "12 ms" << true;
    // The text is rounded but the grade uses the exact value, so 49.6 and 50.0 read the same and
    // are graded differently.
    QTest::newRow("49.6 reads 50 and is still quick") << 49.6 << "50 ms" << true;
    QTest::newRow("50 is slow") << 50.0 << "50 ms" << false;
}

void DNSCheckerTest::durationGrade()
{
    QFETCH(double, duration);
    DNSResolutionResult result;
    result.duration = duration;
    QTEST(result.durationText(), "text");
    QTEST(result.isFast(), "fast");
}

// The core form of the test main is enough, as no window is opened.
VENDRAKE_TEST_MAIN_CORE(DNSCheckerTest)
#include "tst_dnschecker.moc"
