// The remediation centre's list, log, counters and banner, and the whitelist dialog's work, on
// a real remediation manager fed through its hand-offs.
#include "FindingFixtures.h"
#include "MainLoop.h"
#include "TestMain.h"

#include "engine/RemediationTriggerSystem.h"
#include "screens/model/RemediationCenterViewModel.h"
#include "screens/views/ScreensQmlTypes.h"
#include "components/AppPalette.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using HandOffs = std::function<void(RemediationTriggerManager&)>;

// A log line as the centre writes it, whatever the time of day it shows.
QRegularExpression logLine(const QString& text)
{
    // The text is escaped, so the dot in "Loaded 4 threats from scanner." matches only a dot.
    // Anchors at both ends make a line with anything added before the bracket or after the text
    // fail.
    return QRegularExpression(QStringLiteral("^\\[[^\\]\\n]+\\] ") + QRegularExpression::escape(text) + QStringLiteral("$"));
}

// The log after the initial lines, one entry a line.
QStringList linesAfter(const QString& log, const QString& start)
{
    // A mismatch comes back as a line of its own, because the QtTest check macros return without a
    // value and cannot be used in a function that returns a list. The caller's comparison then
    // fails, or prints this text.
    if (!log.startsWith(start))
        return {QStringLiteral("log does not start with the expected text: ") + log};
    // When nothing follows the start, splitting the empty rest still gives one empty string, so
    // last() is valid and the result becomes an empty list. "[time] A\n" likewise splits into the
    // entry and an empty tail, which is dropped.
    QStringList lines = log.mid(start.size()).split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Keeps order and duplicates, so comparing its result also checks the order of the rows.
QStringList namesOf(const QList<RemediationThreat>& rows)
{
    QStringList names;
    for (const RemediationThreat& row : rows)
        names << row.name;
    return names;
}

} // namespace

// QtTest runs init() and cleanup() around each test function and each of its data rows, so every
// row starts with its own manager. A test then calls open() with its hand-offs and works on the
// centre it gets back. A slot ending in _data fills the table for the slot it is named after.
class TestRemediationCenter : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadsOneRowPerHandedOverName_data();
    void loadsOneRowPerHandedOverName();
    void removingARowLogsItAndShowsTheBanner();
    void bannerHidesTwoSecondsAfterItFirstAppeared();
    void whitelistLogsTheReasonAndClosesTheDialogLater_data();
    void whitelistLogsTheReasonAndClosesTheDialogLater();
    void aClosedCentreOrDialogIsNeverTouched();
    void clearLogLeavesOnlyItsLine();
    void severityColours_data();
    void severityColours();

private:
    // A centre opened now, after the hand-offs have reached the manager.
    RemediationCenterViewModel& open(const HandOffs& handOffs = {});

    // Declared before the centre, which is built on a reference to it: members are destroyed in
    // reverse order, so the manager outlives the centre even without cleanup().
    std::unique_ptr<RemediationTriggerManager> m_remediation;
    // Null until a test calls open().
    std::unique_ptr<RemediationCenterViewModel> m_centre;
};

void TestRemediationCenter::init()
{
    m_remediation = std::make_unique<RemediationTriggerManager>();
}

void TestRemediationCenter::cleanup()
{
    // The centre goes first, since it was built on a reference to the manager.
    m_centre.reset();
    m_remediation.reset();
}

// The hand-offs must be delivered before loadThreats() runs, or the rows would be missing. The
// check sits in a lambda because QVERIFY returns without a value, which a function returning a
// reference cannot do; if it fails, the failure is recorded but the centre is still built. The
// returned reference is valid until m_centre is reset or replaced.
RemediationCenterViewModel& TestRemediationCenter::open(const HandOffs& handOffs)
{
    // Calling an empty std::function throws, and both the default argument and the "nothing handed
    // over" row pass one.
    if (handOffs)
        handOffs(*m_remediation);
    // Hand-offs reach the pending list on the main thread, queued.
    [&] { QVERIFY(runQueuedBlocks()); }();
    m_centre = std::make_unique<RemediationCenterViewModel>(*m_remediation);
    m_centre->loadThreats();
    return *m_centre;
}

void TestRemediationCenter::loadsOneRowPerHandedOverName_data()
{
    // The expected names are in row order; the expected log lines leave out the time stamp, which
    // logLine() allows for.
    QTest::addColumn<HandOffs>("handOffs");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("logged");

    // With no rows there is no log line at all, not one that says 0.
    QTest::newRow("nothing handed over") << HandOffs() << QStringList() << QStringList();
    // The scan's three names give three rows and the address one more, named "Malicious URL": 3 +
    // 1 = 4 in the log line.
    QTest::newRow("file then address")
        << HandOffs([](RemediationTriggerManager& m) {
               m.triggerFileScan(QStringLiteral("a.exe"), 3, findingsNamed({"TROJAN", "VIRUS", "Suspicious API"}));
               m.triggerURLCheck(QStringLiteral("http://bad.example"), false);
           })
        << QStringList{"TROJAN", "VIRUS", "Suspicious API", "Malicious URL"}
        << QStringList{"Loaded 4 threats from scanner."};
    QTest::newRow("one row, plural all the same")
        << HandOffs([](RemediationTriggerManager& m) { m.triggerFullSystemScan(1, findingsNamed({"WORM"})); })
        << QStringList{"WORM"} << QStringList{"Loaded 1 threats from scanner."};
    // Rows follow the names, never the counts.
    QTest::newRow("a count without names")
        << HandOffs([](RemediationTriggerManager& m) { m.triggerScheduledScan(2, {}); }) << QStringList()
        << QStringList();
    // Equal names are not merged; each hand-off keeps its own row.
    QTest::newRow("equal names of two scans")
        << HandOffs([](RemediationTriggerManager& m) {
               m.triggerFileScan(QStringLiteral("a.exe"), 1, findingsNamed({"TROJAN"}));
               m.triggerScheduledScan(1, findingsNamed({"TROJAN"}));
           })
        << QStringList{"TROJAN", "TROJAN"} << QStringList{"Loaded 2 threats from scanner."};
}

void TestRemediationCenter::loadsOneRowPerHandedOverName()
{
    QFETCH(HandOffs, handOffs);
    QFETCH(QStringList, names);
    QFETCH(QStringList, logged);

    RemediationCenterViewModel& centre = open(handOffs);
    const QList<RemediationThreat>& rows = centre.threats()->rows();
    QCOMPARE(namesOf(rows), names);
    QCOMPARE(centre.threats()->count(), names.size());
    QCOMPARE(centre.threats()->pendingCount(), names.size());
    // A set drops duplicates, so its size equals the number of rows only if every id is different,
    // even for two rows both named TROJAN.
    QSet<QString> ids;
    // Still filled after the centre has loaded: loading does not use up the hand-offs, which the
    // second centre below relies on too.
    const QList<ThreatNotification> pending = m_remediation->pendingThreats();
    for (const RemediationThreat& row : rows) {
        QCOMPARE(row.id.size(), 36);
        ids.insert(row.id);
        QCOMPARE(row.type, QStringLiteral("Detected"));
        QCOMPARE(row.severity, QStringLiteral("HIGH"));
        QCOMPARE(row.status, QStringLiteral("Pending"));
        // The time of its own hand-off.
        const bool fromAHandOff = std::any_of(pending.cbegin(), pending.cend(), [&](const ThreatNotification& n) {
            // Time and name must come from the same hand-off; a name paired with another scan's
            // time does not count unless that scan has the name as well.
            return n.timestamp == row.timestamp && n.threats.contains(row.name);
        });
        QVERIFY(fromAHandOff);
    }
    QCOMPARE(ids.size(), rows.size());

    const QStringList lines = linesAfter(centre.remediationLogs(), RemediationCenterViewModel::initialLog);
    // Checked before the loop, which indexes both lists with the same i.
    QCOMPARE(lines.size(), logged.size());
    for (qsizetype i = 0; i < logged.size(); ++i)
        QVERIFY2(logLine(logged.at(i)).match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));

    // The next opening lists the same names under new ids, with a log of its own.
    const QStringList firstIds = ids.values();
    RemediationCenterViewModel again(*m_remediation);
    again.loadThreats();
    QCOMPARE(namesOf(again.threats()->rows()), names);
    for (const RemediationThreat& row : again.threats()->rows())
        QVERIFY(!firstIds.contains(row.id));
    // The second log starts from the initial text again, so it holds the same number of entries,
    // not twice as many.
    QCOMPARE(linesAfter(again.remediationLogs(), RemediationCenterViewModel::initialLog).size(), logged.size());
}

void TestRemediationCenter::removingARowLogsItAndShowsTheBanner()
{
    RemediationCenterViewModel& centre = open([](RemediationTriggerManager& m) {
        m.triggerFileScan(QStringLiteral("a.exe"), 1, findingsNamed({"TROJAN"}));
        m.triggerFullSystemScan(2, findingsNamed({"TROJAN", "WORM"}));
    });
    // Created after open(), so that the loading of the rows is not counted.
    QSignalSpy counts(centre.threats(), &GadgetListModel::countChanged);
    // Already holds the "Loaded 3 threats" line, so linesAfter() gives only what the removal
    // writes.
    const QString logBefore = centre.remediationLogs();
    // Copies, because the id is used again after its row has left the list. The first two rows
    // share the name TROJAN, so only a removal by id leaves exactly the twin.
    const RemediationThreat first = centre.threats()->rows().at(0);
    const RemediationThreat twin = centre.threats()->rows().at(1);

    centre.removeThreat(first.id);
    QCOMPARE(centre.threats()->rows().at(0), twin);
    QCOMPARE(namesOf(centre.threats()->rows()), (QStringList{"TROJAN", "WORM"}));
    QCOMPARE(centre.threats()->count(), 2);
    QCOMPARE(centre.threats()->pendingCount(), 2);
    QCOMPARE(counts.size(), 1);
    const QStringList lines = linesAfter(centre.remediationLogs(), logBefore);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(logLine(QStringLiteral("Threat removed: TROJAN")).match(lines.first()).hasMatch(), qPrintable(lines.first()));
    QCOMPARE(centre.notificationMessage(), QStringLiteral("Threat Removed Successfully"));
    QVERIFY(centre.showNotification());

    // An id that is no longer listed removes nothing and logs nothing.
    centre.removeThreat(first.id);
    QCOMPARE(centre.threats()->count(), 2);
    QCOMPARE(linesAfter(centre.remediationLogs(), logBefore).size(), 1);
    // The manager keeps every hand-off.
    QCOMPARE(m_remediation->pendingThreats().size(), 2);
}

void TestRemediationCenter::bannerHidesTwoSecondsAfterItFirstAppeared()
{
    RemediationCenterViewModel& centre = open([](RemediationTriggerManager& m) {
        m.triggerFullSystemScan(3, findingsNamed({"A", "B", "C"}));
    });
    // Counts both directions: each appearance and each hiding adds one.
    QSignalSpy banner(&centre, &RemediationCenterViewModel::showNotificationChanged);
    centre.removeThreat(centre.threats()->rows().at(0).id);
    QVERIFY(runQueuedBlocks()); // the hide is counted from here
    QTest::qWait(1000);
    // The first removal moved the next row up to index 0.
    centre.removeThreat(centre.threats()->rows().at(0).id);
    QVERIFY(centre.showNotification());
    QCOMPARE(banner.size(), 1); // shown once, not again
    // Past the first count's end, but well before a count started by the second removal.
    QVERIFY(waitPastTimersArmedBefore(RemediationCenterViewModel::bannerDismissDelayMs - 900));
    // With the two seconds of the test's name, the second removal comes at about 1000 ms and the
    // wait adds 1100 more. At about 2100 ms the first count is over, while one restarted by the
    // second removal would run until about 3000 ms.
    QVERIFY(!centre.showNotification());
    QCOMPARE(banner.size(), 2);

    // Closed by hand and shown again: the earlier count still ends it.
    centre.removeThreat(centre.threats()->rows().at(0).id);
    QVERIFY(runQueuedBlocks());
    centre.closeBanner();
    QVERIFY(!centre.showNotification());
    QVERIFY(waitPastTimersArmedBefore(RemediationCenterViewModel::bannerDismissDelayMs));
    // Two appearances and two hidings. The count that runs out after the banner was closed by hand
    // changes nothing, so there is no fifth signal.
    QCOMPARE(banner.size(), 4);
}

void TestRemediationCenter::whitelistLogsTheReasonAndClosesTheDialogLater_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("logged");

    QTest::newRow("no reason") << QString() << "Reason: User approved";
    // Blanks are kept as typed: one space after the colon plus the three typed. Only an empty
    // reason is replaced by "User approved".
    QTest::newRow("blanks only") << "   " << "Reason:    ";
    QTest::newRow("a reason") << "Our own build tool" << "Reason: Our own build tool";
}

void TestRemediationCenter::whitelistLogsTheReasonAndClosesTheDialogLater()
{
    QFETCH(QString, typed);
    QFETCH(QString, logged);

    RemediationCenterViewModel& centre = open([](RemediationTriggerManager& m) {
        m.triggerFileScan(QStringLiteral("tool.exe"), 2, findingsNamed({"Packed binary", "VIRUS"}));
    });
    // A copy, as confirming takes the row out of the list.
    const RemediationThreat chosen = centre.threats()->rows().at(0);
    centre.whitelistThreat(chosen.id);
    QVERIFY(centre.showingWhitelistSheet());
    QCOMPARE(centre.selectedThreat(), chosen);

    WhitelistViewModel dialog;
    dialog.setCenter(&centre);
    QCOMPARE(dialog.selectedThreat(), chosen);
    QCOMPARE(dialog.whitelistReason(), QString());
    dialog.setWhitelistReason(typed);
    const QString logBefore = centre.remediationLogs();
    QSignalSpy dismissed(&dialog, &WhitelistViewModel::dismissRequested);

    dialog.confirmWhitelist();
    QCOMPARE(namesOf(centre.threats()->rows()), QStringList{"VIRUS"});
    const QStringList lines = linesAfter(centre.remediationLogs(), logBefore);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(logLine(QStringLiteral("File whitelisted: Packed binary")).match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
    // Compared exactly, because the reason line carries no time stamp, unlike the line before it.
    QCOMPARE(lines.at(1), logged);
    QVERIFY(!centre.showNotification()); // no banner for a whitelisting

    // Half a second later, not at once.
    QVERIFY(runQueuedBlocks());
    // Queued work has already run here, so a dialog that closed without a real delay would be
    // caught.
    QCOMPARE(dismissed.size(), 0);
    QVERIFY(waitPastTimersArmedBefore(WhitelistViewModel::closeDelayMs));
    QCOMPARE(dismissed.size(), 1);
}

void TestRemediationCenter::aClosedCentreOrDialogIsNeverTouched()
{
    RemediationCenterViewModel& centre = open([](RemediationTriggerManager& m) {
        m.triggerFullSystemScan(2, findingsNamed({"A", "B"}));
    });
    // Selects B, so that confirming the dialog and then removing A leave both a pending close and
    // a pending banner hide.
    centre.whitelistThreat(centre.threats()->rows().at(1).id);
    auto dialog = std::make_unique<WhitelistViewModel>();
    dialog->setCenter(&centre);
    dialog->confirmWhitelist();
    centre.removeThreat(centre.threats()->rows().at(0).id);
    QVERIFY(runQueuedBlocks());
    // Both close before their delays end; the sanitizer build sees any late touch.
    dialog.reset();
    // The dialog holds a pointer to the centre and has gone first. From here the reference named
    // centre is dangling and must not be used.
    m_centre.reset();
    // The banner's two seconds are the longer of the two delays, so this wait covers the dialog's
    // half second as well.
    QVERIFY(waitPastTimersArmedBefore(RemediationCenterViewModel::bannerDismissDelayMs));

    // A dialog with nothing selected changes nothing and still closes.
    RemediationCenterViewModel& next = open();
    WhitelistViewModel empty;
    empty.setCenter(&next);
    QVERIFY(!empty.hasSelectedThreat());
    QSignalSpy dismissed(&empty, &WhitelistViewModel::dismissRequested);
    const QString log = next.remediationLogs();
    empty.confirmWhitelist();
    QVERIFY(waitPastTimersArmedBefore(WhitelistViewModel::closeDelayMs));
    QCOMPARE(dismissed.size(), 1);
    // Both A and B are listed again although the first centre dealt with them: the manager kept
    // the hand-off, and a new centre loads from that.
    QCOMPARE(next.threats()->count(), 2);
    QCOMPARE(next.remediationLogs(), log);
}

void TestRemediationCenter::clearLogLeavesOnlyItsLine()
{
    RemediationCenterViewModel& centre = open([](RemediationTriggerManager& m) {
        m.triggerFullSystemScan(1, findingsNamed({"ROOTKIT"}));
    });
    centre.clearLog();
    // Clearing also drops the initial text, and the line left behind has no time stamp. Later
    // entries are appended after it, which is why it serves as the start text below.
    QCOMPARE(centre.remediationLogs(), QStringLiteral("Log cleared.\n"));
    centre.removeThreat(centre.threats()->rows().at(0).id);
    const QStringList lines = linesAfter(centre.remediationLogs(), QStringLiteral("Log cleared.\n"));
    QCOMPARE(lines.size(), 1);
    QVERIFY(logLine(QStringLiteral("Threat removed: ROOTKIT")).match(lines.first()).hasMatch());
}

void TestRemediationCenter::severityColours_data()
{
    QTest::addColumn<QString>("severity");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("critical") << "CRITICAL" << AppPalette::dangerRed();
    QTest::newRow("high") << "HIGH" << AppPalette::warningAmber();
    QTest::newRow("medium") << "MEDIUM" << QColor(255, 149, 0);
    QTest::newRow("low") << "LOW" << AppPalette::successGreen();
    // The match is case-sensitive, and a text that matches no level gets the same green as LOW.
    QTest::newRow("lower case is no match") << "high" << AppPalette::successGreen();
    QTest::newRow("empty") << "" << AppPalette::successGreen();
}

void TestRemediationCenter::severityColours()
{
    QFETCH(QString, severity);
    QFETCH(QColor, colour);
    QCOMPARE(threatSeverityColor(severity), colour);
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in a source file,
// and it must come after the class.
VENDRAKE_TEST_MAIN_CORE(TestRemediationCenter)
#include "tst_remediationcenter.moc"
