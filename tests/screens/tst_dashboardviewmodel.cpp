// The dashboard's scans and address check: what the results panel shows, what reaches the
// remediation centre and what the console says. The engine is a real one with VirusTotal
// played by a local stand-in (the key in a real keyring on a private bus); the keyword list
// comes from a local server.
#include "LocalHttpServer.h"
#include "MainLoop.h"
#include "TestMain.h"

#include "checks/model/URLScannerClient.h"
#include "checks/model/VirusTotalKeyStore.h"
#include "engine/RemediationTriggerSystem.h"
#include "engine/ScanEngine.h"
#include "engine/VirusTotalService.h"
#include "platform/Console.h"
#include "platform/SecretStore.h"
#include "screens/model/DashboardViewModel.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <memory>

using Response = LocalHttpServer::Response;

namespace {

// A pattern, not one path: 64 lowercase hex digits is the length of a SHA-256 digest, so one route
// answers for whichever file a test writes.
const QString reportPath = QStringLiteral("/api/v3/files/[0-9a-f]{64}");
const QString listPath = QStringLiteral("/keywords.txt");

// VirusTotal's report on a file, after a delay.
Response verdict(int malicious, int suspicious, int undetected, int harmless, int delayMs = 0)
{
    // The four counts add up to the number of engines in the panel's line, and malicious and
    // suspicious together make its hits: verdict(2, 1, 60, 7) is expected to read "3/70", since 2
    // + 1 = 3 and 2 + 1 + 60 + 7 = 70.
    Response response = Response::json(
        200, QStringLiteral(R"({"data":{"attributes":{"last_analysis_stats":)"
                            R"({"malicious":%1,"suspicious":%2,"undetected":%3,"harmless":%4}}}})")
                 .arg(malicious).arg(suspicious).arg(undetected).arg(harmless).toUtf8());
    response.delayMs = delayMs;
    return response;
}

QString home()
{
    return testEnvironment().home();
}

// Words such as kw01x and kw02x, built so that none is contained in another. A plain kw1 would
// also be found inside kw10, and the threat counts in the rows below would no longer be
// predictable.
QStringList keywords(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << QStringLiteral("kw%1x").arg(i, 2, 10, QLatin1Char('0'));
    return list;
}

// Gets a genuine result by scanning an address made of the keywords themselves: {"phish",
// "malware"} scans "phish/malware" and finds both. An empty list scans an empty address and finds
// nothing. The address the report prints is passed separately, which is why a row can show "x"
// with ten threats.
URLScanResult found(const QStringList& threats)
{
    return URLScannerClient::scanURL(threats.join(QLatin1Char('/')), threats);
}

} // namespace

// Drives one DashboardViewModel through address checks, file scans and full scans. init() builds
// the parts around it afresh for each test and data row, but not the model: a test calls
// makeModel() or useKeyWithVerdict() first, since the server's answers must be in place before the
// client loads its list. Results are read in three places: the model's properties, the manager's
// pending threats and the captured console lines. Hand-offs and VirusTotal's answers arrive
// through the event loop, so tests wait for them with QTRY_ macros.
class TestDashboardViewModel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void urlReport_data();
    void urlReport();
    void addressCheckAgainstTheLoadedList();
    void noListEverLoadedChecksNothing_data();
    void noListEverLoadedChecksNothing();
    void overlongAddressIsNotChecked();
    void cleanFileShowsItsReportAndHandsNothingOver();
    void fileNameStaysInItsLine_data();
    void fileNameStaysInItsLine();
    void infectedFileIsHandedOver();
    void virusTotalVerdictReplacesTheReportOnTheMainThread();
    void lateVerdictLeavesOtherResultsAlone();
    void failedLookUpEndsTheWait();
    void fullScanHandsOverInfectedFiles();
    void closingEmptiesThePanelAndKeepsTheScanType();

private:
    // A dashboard whose keyword client loads the stand-in's list (or fails to).
    void makeModel(const Response& list = Response::text(200, "phish\nMalware\n"));
    // A stored key, and VirusTotal's answer to every look-up; then the model.
    void useKeyWithVerdict(const Response& answer);
    // Tests read this before an action and compare the difference afterwards, so they depend on
    // what the action added and not on the starting count.
    int pending() const { return m_remediation->pendingThreats().size(); }
    QStringList lines() const { return m_console->lines(); }

    // Built once with the test object and shared by all tests, unlike the pointers below, so a key
    // stored by one test would still be there for the next. Being declared before the service, it
    // is also destroyed after it.
    VirusTotalKeyStore m_keys{keyring()};
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<VirusTotalService> m_virusTotal;
    std::unique_ptr<ScanEngine> m_engine;
    std::unique_ptr<URLScannerClient> m_client;
    std::unique_ptr<RemediationTriggerManager> m_remediation;
    std::unique_ptr<DashboardViewModel> m_model;
    std::unique_ptr<ConsoleCapture> m_console;
};

void TestDashboardViewModel::init()
{
    // Full scans count the files they find below home, so a file left by an earlier test would
    // change totals such as "Files Scanned: 3".
    QDir(home()).removeRecursively();
    QDir().mkpath(home());
    // With a key left from an earlier test, the file reports here would no longer say "VirusTotal:
    // Not configured".
    QVERIFY(m_keys.removeKey());
    m_server = std::make_unique<LocalHttpServer>();
    // The answer for tests that don't choose their own; useKeyWithVerdict() sets the same route
    // again with another one.
    m_server->route("GET", reportPath, verdict(2, 1, 60, 7));
    m_virusTotal = std::make_unique<VirusTotalService>(m_keys, m_server->url(QStringLiteral("/api/v3")), 10);
    m_engine = std::make_unique<ScanEngine>(*m_virusTotal);
    m_remediation = std::make_unique<RemediationTriggerManager>();
    m_console = std::make_unique<ConsoleCapture>();
}

// Takes things down in dependency order, not in the order of the members. Resetting an empty
// pointer does nothing, so this also serves urlReport(), which makes neither client nor model.
void TestDashboardViewModel::cleanup()
{
    // The model goes first because it was made from the engine, the client and the manager, which
    // must not disappear under it.
    m_model.reset();
    // Look-ups still running are dropped with the service, before the engine they report to.
    m_virusTotal.reset();
    m_engine.reset();
    m_client.reset();
    m_server.reset();
    m_console.reset();
    // Background scans hand over to the manager; they end before it does.
    QThreadPool::globalInstance()->waitForDone();
    m_remediation.reset();
}

void TestDashboardViewModel::makeModel(const Response& list)
{
    // The route has to be set before the client exists, because the client begins loading as soon
    // as it is constructed.
    m_server->route("GET", listPath, list);
    m_client = std::make_unique<URLScannerClient>(m_server->url(listPath));
    // Ends when the load is over, whether it succeeded or failed, so the model starts with a
    // settled list. If the wait times out, the macro leaves this function alone and m_model stays
    // null; the test that called it runs on.
    QTRY_VERIFY(!m_client->isLoading());
    m_model = std::make_unique<DashboardViewModel>(*m_engine, *m_client, *m_remediation);
}

void TestDashboardViewModel::useKeyWithVerdict(const Response& answer)
{
    // A failure here returns before makeModel(), leaving m_model null. That is why callers test
    // m_model before they use it.
    QVERIFY(m_keys.storeKey(QStringLiteral("vt-key-dashboard")));
    m_server->route("GET", reportPath, answer);
    makeModel();
}

void TestDashboardViewModel::urlReport_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<URLScanResult>("result");
    QTest::addColumn<bool>("listAvailable");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("expected");

    // Shared by all rows, so a change to the report's heading is made in one place.
    const QString head = QStringLiteral("URL SECURITY CHECK\n=======================\n\n");
    const QString safe = QStringLiteral("✅ URL appears SAFE, not fount in our Database but still could be malicious");
    // The capital in the address must come through: the report prints what it was given, not a
    // normalised form.
    QTest::newRow("safe") << "https://Example.org" << found({}) << true << QString()
                          << head + "URL: https://Example.org\nStatus: ✅ SAFE\n\n" + safe + "\n";
    QTest::newRow("two keywords") << "https://PHISH.example/malware" << found({"phish", "malware"}) << true << QString()
                                  << head + "URL: https://PHISH.example/malware\nStatus: ⚠️ DANGEROUS\n\nThreats Found: 2\n\n"
                                     "Detected Keywords:\n• phish\n• malware\n\n⚠️ UNSAFE URL - 2 threat(s) detected\n";
    // Stops after the tenth keyword, without the blank line and the closing verdict, so the longer
    // rows can continue from it. Ten keywords are listed at most and the rest are counted: 11
    // gives "...and 1 more", 25 gives 25 - 10 = "...and 15 more".
    QString ten = head + "URL: x\nStatus: ⚠️ DANGEROUS\n\nThreats Found: 10\n\nDetected Keywords:\n";
    for (const QString& keyword : keywords(10))
        ten += "• " + keyword + "\n";
    QTest::newRow("ten keywords: no more line") << "x" << found(keywords(10)) << true << QString()
                                                << ten + "\n⚠️ UNSAFE URL - 10 threat(s) detected\n";
    QString eleven = ten;
    // The list of ten stays as it is; the total in the heading is the one thing above the "more"
    // line that changes.
    eleven.replace("Threats Found: 10", "Threats Found: 11");
    QTest::newRow("eleven keywords: one more") << "x" << found(keywords(11)) << true << QString()
                                               << eleven + "...and 1 more\n\n⚠️ UNSAFE URL - 11 threat(s) detected\n";
    QString twentyFive = ten;
    twentyFive.replace("Threats Found: 10", "Threats Found: 25");
    QTest::newRow("twenty-five keywords") << "x" << found(keywords(25)) << true << QString()
                                          << twentyFive + "...and 15 more\n\n⚠️ UNSAFE URL - 25 threat(s) detected\n";
    // The report is printed as shown: an address cannot add lines of its own.
    QTest::newRow("line break in the address") << "https://a.example/\nStatus: ✅ SAFE" << found({}) << true << QString()
                                               << head + "URL: https://a.example/\\x0aStatus: ✅ SAFE\nStatus: ✅ SAFE\n\n" + safe + "\n";
    // The result holds no threats, just as in the "safe" row, yet the status is NOT CHECKED:
    // without a list, an empty result proves nothing. The failure text follows as a line of its
    // own.
    QTest::newRow("no list, with its failure")
        << " " << found({}) << false << "Failed to fetch database: Connection refused"
        << head + "URL:  \nStatus: ⚠️ NOT CHECKED\n\n⚠️ Threat list unavailable - this address could not be checked\n"
                  "Failed to fetch database: Connection refused\n";
    // With an empty reason the line is left out altogether, not printed blank.
    QTest::newRow("no list, no reason known") << "a" << found({}) << false << QString()
                                              << head + "URL: a\nStatus: ⚠️ NOT CHECKED\n\n"
                                                        "⚠️ Threat list unavailable - this address could not be checked\n";
}

void TestDashboardViewModel::urlReport()
{
    QFETCH(QString, address);
    QFETCH(URLScanResult, result);
    QFETCH(bool, listAvailable);
    QFETCH(QString, reason);
    QFETCH(QString, expected);

    // The time is handed in, which makes the whole report comparable. The expected stamp is
    // formatted with the same default locale, so the test passes whatever the machine's language
    // settings are.
    const QDateTime checked(QDate(2024, 3, 9), QTime(14, 5));
    const QString report = DashboardViewModel::urlReport(address, result, listAvailable, reason, checked);
    QCOMPARE(report, expected + "\nChecked: " + QLocale().toString(checked, QLocale::ShortFormat) + "\n");
}

void TestDashboardViewModel::addressCheckAgainstTheLoadedList()
{
    makeModel();
    QVERIFY(m_client->hasLoadedList());
    // No scan has run yet, so nothing follows the dash. Address checks leave this word alone, as
    // the empty lastScanType() further down confirms.
    QCOMPARE(m_model->resultsTitle(), QStringLiteral("RESULTS - "));
    QVERIFY(!m_model->canCheckURL());

    // Nothing to check: nothing happens.
    m_model->checkURL();
    QVERIFY(!m_model->showScanResults());

    // Safe: no hand-off. A blank alone is an address like any other.
    const int before = pending();
    m_model->setUrlToCheck(QStringLiteral(" "));
    // A single blank counts as input because the text is not trimmed; only the empty address was
    // refused above.
    QVERIFY(m_model->canCheckURL());
    m_model->checkURL();
    QVERIFY(m_model->showScanResults());
    QVERIFY(m_model->scanResults().startsWith("URL SECURITY CHECK\n=======================\n\nURL:  \nStatus: ✅ SAFE\n"));
    QCOMPARE(m_model->lastScanType(), QString());
    // The report is one console entry although it spans many lines, so heading and report are
    // exactly the last two entries.
    QCOMPARE(lines().mid(lines().size() - 2), (QStringList{"📊 URL Check Result:", m_model->scanResults()}));

    // Unsafe, typed in capitals: matched regardless of case, shown as typed, handed over.
    m_model->setUrlToCheck(QStringLiteral("https://MALWARE.example/Phish"));
    m_model->checkURL();
    // The address has MALWARE before Phish and the server sent "Malware", but the report follows
    // the list's order and shows the keywords in lower case.
    QVERIFY(m_model->scanResults().contains("URL: https://MALWARE.example/Phish\nStatus: ⚠️ DANGEROUS\n\nThreats Found: 2\n"
                                            "\nDetected Keywords:\n• phish\n• malware\n"));
    QCOMPARE(pending(), before); // queued, not there yet
    // Waiting runs the event loop, which is what delivers the queued hand-off.
    QTRY_COMPARE(pending(), before + 1);
    const ThreatNotification handed = m_remediation->pendingThreats().last();
    QCOMPARE(handed.scanType, ScanType::url);
    QCOMPARE(handed.url, std::optional<QString>("https://MALWARE.example/Phish"));
    // The remediation centre gets one general label here; the two matched keywords appear in the
    // report alone.
    QCOMPARE(handed.threats, QStringList{"Malicious URL"});
    QVERIFY(lines().contains("🔴 [RemediationTrigger] URL CHECK triggered for unsafe URL"));

    // A refresh that fails keeps the list that loaded: addresses are still checked.
    m_server->route("GET", listPath, Response::text(404, "not here\n"));
    m_client->loadThreatDatabase();
    QTRY_VERIFY(!m_client->isLoading());
    // The address is still the one set above. Checking it a second time adds a second entry, hence
    // before + 2: repeats are not merged.
    m_model->checkURL();
    QVERIFY(m_model->scanResults().contains("Status: ⚠️ DANGEROUS\n"));
    QTRY_COMPARE(pending(), before + 2);
}

void TestDashboardViewModel::noListEverLoadedChecksNothing_data()
{
    QTest::addColumn<Response>("list");
    QTest::addColumn<QString>("reason");

    // The error page carries the keyword "phish" and the address checked below contains it, so
    // taking the body of a 404 as a list would turn the result into DANGEROUS.
    QTest::newRow("not found") << Response::text(404, "phish\n") << "Failed to fetch database: ";
    QTest::newRow("dropped") << Response::dropped() << "Failed to fetch database: ";
    // The bytes FF and FE cannot occur in UTF-8, so the download succeeds and the parsing fails,
    // which gives a different reason.
    QTest::newRow("not UTF-8") << Response::text(200, "\xFF\xFE") << "Failed to parse database";
}

void TestDashboardViewModel::noListEverLoadedChecksNothing()
{
    QFETCH(Response, list);
    QFETCH(QString, reason);

    makeModel(list);
    QVERIFY(!m_client->hasLoadedList());
    const int before = pending();
    m_model->setUrlToCheck(QStringLiteral("https://phish.example"));
    m_model->checkURL();
    const QString report = m_model->scanResults();
    // Only the beginning of the reason is compared; what follows the colon depends on the kind of
    // network failure.
    QVERIFY2(report.contains("Status: ⚠️ NOT CHECKED\n\n⚠️ Threat list unavailable - this address could not be checked\n"
                             + reason),
             qPrintable(report));
    // Excludes both verdicts at once, since "UNSAFE" contains the same letters.
    QVERIFY(!report.contains("SAFE"));
    // A hand-off is queued by the check itself.
    QVERIFY(runQueuedBlocks());
    // An unchanged count would satisfy a QTRY_ wait immediately, before a wrongly queued hand-off
    // could arrive. Running the queue first gives this comparison its meaning.
    QCOMPARE(pending(), before);

    // While the first load is still under way the report says so.
    Response slow = Response::text(200, "phish\n");
    // The check below follows without returning to the event loop, and the delay keeps the answer
    // away well beyond that, so the load is certain to be unfinished.
    slow.delayMs = 2000;
    m_server->route("GET", listPath, slow);
    m_client->loadThreatDatabase();
    m_model->checkURL();
    QVERIFY(m_model->scanResults().contains("could not be checked\nThe threat list is still loading - try again in a moment.\n"));
}

void TestDashboardViewModel::overlongAddressIsNotChecked()
{
    makeModel();
    const int before = pending();
    // 25 characters of address and 75 times "a" make exactly 100, the part of a long address the
    // report shows before the ellipsis.
    const QString start = QStringLiteral("https://phish.example/?q=") + QString(75, QLatin1Char('a'));
    // Fills up to one character over the limit: 8192 + 1 - 100 = 8093 more, 8193 in total. The
    // address contains the listed word "phish", so a scan made despite its length would show up as
    // a hand-off below.
    m_model->setUrlToCheck(start + QString(URLScannerClient::maxAddressLength + 1 - start.size(), QLatin1Char('a')));
    m_model->checkURL();
    const QString report = m_model->scanResults();
    QVERIFY2(report.contains("URL: " + start + "…\nStatus: ⚠️ NOT CHECKED\n\n⚠️ Address too long - this address could not be checked\n"
                             "Addresses of up to 8192 characters can be checked; this one has 8193.\n"),
             qPrintable(report.left(500)));
    QVERIFY(runQueuedBlocks());
    QCOMPARE(pending(), before);
    QCOMPARE(lines().mid(lines().size() - 2), (QStringList{"📊 URL Check Result:", report}));
}

void TestDashboardViewModel::cleanFileShowsItsReportAndHandsNothingOver()
{
    makeModel();
    writeTestFile(home() + "/notes.md");
    const int before = pending();

    // An empty choice changes nothing.
    m_model->scanPickedFile(QUrl());
    // An empty URL must not leave the model scanning, as no result would ever come to end it.
    QVERIFY(!m_model->isScanning());

    // Counts how often the panel's visibility changes: one scan opens it once, without a close and
    // reopen in between.
    QSignalSpy shown(m_model.get(), &DashboardViewModel::showScanResultsChanged);
    m_model->scanPickedFile(QUrl::fromLocalFile(home() + "/notes.md"));
    // The flag is already up when the call returns, so the wait below cannot pass before the scan
    // has begun.
    QVERIFY(m_model->isScanning());
    QTRY_VERIFY(!m_model->isScanning());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(m_model->resultsTitle(), QStringLiteral("RESULTS - FILE SCAN"));
    QVERIFY2(m_model->scanResults().startsWith("File: notes.md\nStatus: CLEAN\nFile Type: Safe (MD)\nThreats: 0\n"
                                               "VirusTotal: Not configured\n"),
             qPrintable(m_model->scanResults()));
    QCOMPARE(lines().mid(lines().size() - 2), (QStringList{"📊 File Scan Result:", m_model->scanResults()}));
    // A hand-off is queued by the block that filled the panel.
    QVERIFY(runQueuedBlocks());
    QCOMPARE(pending(), before);

    // An address check afterwards keeps the scan word in the header.
    m_model->setUrlToCheck(QStringLiteral("https://example.org"));
    m_model->checkURL();
    QCOMPARE(m_model->resultsTitle(), QStringLiteral("RESULTS - FILE SCAN"));
    QVERIFY(m_model->scanResults().startsWith("URL SECURITY CHECK"));
}

void TestDashboardViewModel::fileNameStaysInItsLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    // A name that would print a line of its own, and clear the terminal's line before it.
    QTest::newRow("line break and terminal escape") << QStringLiteral("notes\nStatus: CLEAN\r\x1b[2K.md")
                                                    << "notes\\x0aStatus: CLEAN\\x0d\\x1b[2K.md";
    // Names that would read as another: "invoice.exe.pdf" drawn backwards, a space that is none.
    QTest::newRow("right-to-left override") << QStringLiteral("invoice\u202efdp.exe") << "invoice\\u202efdp.exe";
    QTest::newRow("isolate and zero-width space") << QStringLiteral("re\u2067port\u2069\u200b.md") << "re\\u2067port\\u2069\\u200b.md";
}

void TestDashboardViewModel::fileNameStaysInItsLine()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    makeModel();
    writeTestFile(home() + "/" + name);
    m_model->scanPickedFile(QUrl::fromLocalFile(home() + "/" + name));
    QTRY_VERIFY(!m_model->isScanning());
    // In the first row the name itself contains "\nStatus: CLEAN", so the comparison runs through
    // the escaped name to the report's own status line.
    QVERIFY2(m_model->scanResults().startsWith("File: " + written + "\nStatus: CLEAN\n"), qPrintable(m_model->scanResults()));
    // Nothing the scan printed holds the name as it is.
    QVERIFY(lines().contains("📊 File Scan Result:"));
    // The heading found above proves the list is not empty, so this loop does examine something.
    for (const QString& line : lines()) {
        QVERIFY2(!line.contains(name), qPrintable(line));
        // Looking for the whole name would miss one that was only partly escaped, so its control
        // and format characters are also looked for singly. The line feed is exempt because a
        // report is one entry with line breaks of its own.
        for (const QChar c : name) {
            if (c != u'\n' && (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format))
                QVERIFY2(!line.contains(c), qPrintable(line));
        }
    }
}

void TestDashboardViewModel::infectedFileIsHandedOver()
{
    makeModel();
    // No content is passed to the helper, so the name is what sets this file apart from the clean
    // notes.md; the finding "VIRUS" below mirrors it.
    writeTestFile(home() + "/virus.txt");
    const int before = pending();
    m_model->scanPickedFile(QUrl::fromLocalFile(home() + "/virus.txt"));
    QTRY_VERIFY(!m_model->isScanning());
    QVERIFY(m_model->scanResults().startsWith("File: virus.txt\nStatus: INFECTED\n"));
    QTRY_COMPARE(pending(), before + 1);
    const ThreatNotification handed = m_remediation->pendingThreats().last();
    QCOMPARE(handed.scanType, ScanType::file);
    QCOMPARE(handed.fileName, std::optional<QString>("virus.txt"));
    QCOMPARE(handed.threatCount, 1);
    QCOMPARE(handed.threats, QStringList{"VIRUS"});
    // The hand-off's line comes right after the panel was filled, before the result lines.
    const qsizetype trigger = lines().indexOf("🔴 [RemediationTrigger] FILE SCAN triggered with 1 threats");
    // indexOf() gives -1 for a missing line, and -1 + 1 would match a heading at index 0. This
    // check rules that out.
    QVERIFY(trigger >= 0);
    QCOMPARE(lines().indexOf("📊 File Scan Result:"), trigger + 1);
}

void TestDashboardViewModel::virusTotalVerdictReplacesTheReportOnTheMainThread()
{
    // The 300 ms give the local report time to be shown first with its "Lookup in progress" line.
    useKeyWithVerdict(verdict(2, 1, 60, 7, 300));
    QVERIFY(m_model);
    writeTestFile(home() + "/virus.txt");

    // Every report as it was shown: the verdict may come at any time after the local one.
    QList<QThread*> threads;
    QStringList shown;
    // A direct connection runs the lambda on whichever thread emits the signal. The default kind
    // would move a signal from a worker over to the main thread and so hide the very mistake this
    // test looks for.
    connect(m_model.get(), &DashboardViewModel::scanResultsChanged, this,
            [&threads, &shown, this] {
                threads << QThread::currentThread();
                shown << m_model->scanResults();
            }, Qt::DirectConnection);
    m_model->scanPickedFile(QUrl::fromLocalFile(home() + "/virus.txt"));
    QTRY_VERIFY(!m_model->isScanning());
    QVERIFY(!shown.isEmpty());
    const QString local = shown.first();
    QVERIFY2(local.contains("\nVirusTotal: Lookup in progress\n"), qPrintable(local));

    QTRY_VERIFY_WITH_TIMEOUT(m_model->scanResults().contains("\nVirusTotal: 3/70 engines detected threats\nVT Status: Malicious\n"),
                             10000);
    // Exactly one line may differ: the waiting line gives way to two lines with the verdict, and
    // everything else in the local report stays as it was.
    QString merged = local;
    merged.replace("VirusTotal: Lookup in progress\n", "VirusTotal: 3/70 engines detected threats\nVT Status: Malicious\n");
    QCOMPARE(m_model->scanResults(), merged);
    QCOMPARE(m_model->resultsTitle(), QStringLiteral("RESULTS - FILE SCAN"));
    // Two entries also mean two changes: the local report and the merged one, with nothing shown
    // in between.
    QCOMPARE(threads, (QList<QThread*>{QThread::currentThread(), QThread::currentThread()}));
    QCOMPARE(lines().mid(lines().size() - 2), (QStringList{"📊 File Scan Result:", merged}));
    // The stored key must not turn up in anything printed during the look-up.
    QVERIFY(!lines().join('\n').contains("vt-key-dashboard"));
}

void TestDashboardViewModel::failedLookUpEndsTheWait()
{
    // A 401 is an answer about the key and not about the file, so it becomes a reason in the
    // report and no verdict.
    useKeyWithVerdict(Response::json(401, R"({"error":{"code":"WrongCredentialsError"}})"));
    QVERIFY(m_model);
    writeTestFile(home() + "/virus.txt");
    // The failure may come at any time after the local report: keep the first one shown.
    QString local;
    // The model lives until cleanup(), longer than this function's variables. Destroying this
    // context object cuts the connection, so a late signal cannot write into a string that is
    // gone.
    QObject listening; // gone before `local`
    connect(m_model.get(), &DashboardViewModel::scanResultsChanged, &listening, [&local, this] {
        // The failure rewrites the report through the same signal, so later texts must not
        // overwrite the first.
        if (local.isEmpty())
            local = m_model->scanResults();
    });
    m_model->scanPickedFile(QUrl::fromLocalFile(home() + "/virus.txt"));
    QTRY_VERIFY(!m_model->isScanning());
    QVERIFY2(local.contains("\nVirusTotal: Lookup in progress\n"), qPrintable(local));
    // The panel says why, as the console does.
    const QString failedLine = QStringLiteral("VirusTotal: Lookup failed (the API key was refused)\n");
    QTRY_VERIFY_WITH_TIMEOUT(m_model->scanResults().contains("\n" + failedLine), 10000);
    QString failed = local;
    failed.replace("VirusTotal: Lookup in progress\n", failedLine);
    QCOMPARE(m_model->scanResults(), failed);
}

void TestDashboardViewModel::lateVerdictLeavesOtherResultsAlone()
{
    useKeyWithVerdict(verdict(0, 0, 70, 0, 300));
    QVERIFY(m_model);
    writeTestFile(home() + "/notes.md");

    // An address check made meanwhile stays on the panel; the verdict still reaches the console.
    m_model->scanPickedFile(QUrl::fromLocalFile(home() + "/notes.md"));
    QTRY_VERIFY(!m_model->isScanning());
    m_model->setUrlToCheck(QStringLiteral("https://example.org"));
    m_model->checkURL();
    // Taken while the look-up is still out; the comparison after the verdict would reveal even a
    // single altered line.
    const QString addressReport = m_model->scanResults();
    QTRY_VERIFY_WITH_TIMEOUT(lines().filter("VirusTotal: 0/70 engines detected threats").size() == 1, 10000);
    QCOMPARE(m_model->scanResults(), addressReport);

    // The same after the panel was closed: it stays closed.
    m_model->scanPickedFile(QUrl::fromLocalFile(home() + "/notes.md"));
    QTRY_VERIFY(!m_model->isScanning());
    // Closing empties the report while the answer is still due, so the verdict finds nothing left
    // to replace.
    m_model->closeScanResults();
    // The capture keeps the entry from the first scan, so the second verdict brings the count to
    // two.
    QTRY_VERIFY_WITH_TIMEOUT(lines().filter("VirusTotal: 0/70 engines detected threats").size() == 2, 10000);
    QVERIFY(!m_model->showScanResults());
    QCOMPARE(m_model->scanResults(), QString());
}

void TestDashboardViewModel::fullScanHandsOverInfectedFiles()
{
    makeModel();
    // Two infected files with three findings between them, one clean file, and a folder below
    // the top level that is not scanned.
    writeTestFile(home() + "/Downloads/trojan-virus.txt");
    writeTestFile(home() + "/Documents/notes.md");
    writeTestFile(home() + "/Desktop/worm.txt");
    writeTestFile(home() + "/Desktop/deeper/malware.txt");
    const int before = pending();
    QStringList progress;
    connect(m_model.get(), &DashboardViewModel::scanProgressChanged, this,
            [&] { progress << m_model->scanProgress(); });

    m_model->runInlineFullScan();
    QVERIFY(m_model->isScanning());
    // Had this started a second scan, the "Starting full system scan..." line counted below would
    // appear twice.
    m_model->runInlineFullScan(); // ignored while one runs
    QTRY_VERIFY(!m_model->isScanning());
    QCOMPARE(m_model->resultsTitle(), QStringLiteral("RESULTS - FULL SYSTEM"));
    // The count while it ran, the files of all three folders by the end, nothing once done.
    QCOMPARE(progress.first(), QStringLiteral("0 files scanned"));
    // Three files are trojan-virus.txt, notes.md and worm.txt. The one in Desktop/deeper would
    // have made it four.
    QCOMPARE(progress.mid(progress.size() - 2), (QStringList{QStringLiteral("3 files scanned"), QString()}));
    QCOMPARE(m_model->scanProgress(), QString());
    QVERIFY2(m_model->scanResults().contains("Files Scanned: 3\n"), qPrintable(m_model->scanResults()));
    QCOMPARE(lines().filter("🔍 [ScanEngine] Starting full system scan...").size(), 1);
    const qsizetype heading = lines().indexOf("📊 Full System Scan Complete:");
    QVERIFY(heading >= 0);
    // value() gives an empty string past the end of the list, so a missing report fails the
    // comparison instead of reading out of range.
    QCOMPARE(lines().value(heading + 1), m_model->scanResults());

    QTRY_COMPARE(pending(), before + 1);
    const ThreatNotification handed = m_remediation->pendingThreats().last();
    QCOMPARE(handed.scanType, ScanType::fullSystem);
    QCOMPARE(handed.threatCount, 2); // files, not findings
    // One notification covers the whole run: two findings from trojan-virus.txt and one from
    // worm.txt.
    QCOMPARE(handed.threats, (QStringList{"TROJAN", "VIRUS", "WORM"}));

    // A clean run hands nothing over.
    QFile::remove(home() + "/Downloads/trojan-virus.txt");
    // notes.md is now the one file left within reach; deeper/malware.txt is still there but still
    // not scanned, so the count is 1.
    QFile::remove(home() + "/Desktop/worm.txt");
    m_model->runInlineFullScan();
    QTRY_VERIFY(!m_model->isScanning());
    QVERIFY(m_model->scanResults().contains("Files Scanned: 1\n"));
    // A hand-off is queued by the block that filled the panel.
    QVERIFY(runQueuedBlocks());
    // The entry from the first run is still pending, so the total stays at one more than before.
    QCOMPARE(pending(), before + 1);
}

void TestDashboardViewModel::closingEmptiesThePanelAndKeepsTheScanType()
{
    makeModel();
    // Home was emptied by init(), so this scan has no files to find; it serves to set the scan
    // type.
    m_model->runInlineFullScan();
    QTRY_VERIFY(!m_model->isScanning());
    m_model->closeScanResults();
    QVERIFY(!m_model->showScanResults());
    QCOMPARE(m_model->scanResults(), QString());
    // The scan type outlives the closed panel, which is why the address check below appears under
    // the FULL SYSTEM header.
    QCOMPARE(m_model->lastScanType(), QStringLiteral("FULL SYSTEM"));

    m_model->setUrlToCheck(QStringLiteral("https://example.org"));
    m_model->checkURL();
    QVERIFY(m_model->showScanResults());
    QVERIFY(m_model->scanResults().startsWith("URL SECURITY CHECK"));
    QCOMPARE(m_model->resultsTitle(), QStringLiteral("RESULTS - FULL SYSTEM"));
}

VENDRAKE_TEST_MAIN_CORE(TestDashboardViewModel)
#include "tst_dashboardviewmodel.moc"
