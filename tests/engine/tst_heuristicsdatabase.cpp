/*
 * Pins the content of the heuristic rule table, the look-up of file names in it and the program
 * that generates it. The table tests read rules() and compare ids, severities, names and patterns
 * with fixed figures, so an edit to the rules has to be matched here. The look-up tests feed names
 * to checkFile() and compare the ids of the rows it returns, first with hand-picked lists and then
 * with a plain walk over the table. The generator tests run the real program on small tables and
 * check its exit code, its error text and the header it writes.
 */
#include "TestMain.h"

#include "engine/Heuristicsdatabase.h"
#include "platform/Console.h"

#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Keeps the order of the rows and any repeats, since both are part of what the tests compare.
QList<int> idsOf(const QList<HeuristicRule>& rows)
{
    QList<int> ids;
    for (const HeuristicRule& row : rows)
        ids << int(row.id);
    return ids;
}

// Both ends are included: idRange(1, 3) gives 1, 2, 3.
QList<int> idRange(int first, int last)
{
    QList<int> ids;
    for (int id = first; id <= last; ++id)
        ids << id;
    return ids;
}

// The reference meaning of a look-up: every row, in table order, whose pattern occurs in the
// lower-cased name.
QList<int> rowByRowWalk(const QList<HeuristicRule>& table, const QString& name)
{
    // Only the name is lowered, which suffices because everyRowIsWellFormed() holds all patterns
    // to lower case. A row counts once, however often its pattern occurs in the name.
    const QString lowered = name.toLower();
    QList<int> ids;
    for (const HeuristicRule& row : table) {
        if (lowered.contains(row.pattern))
            ids << int(row.id);
    }
    return ids;
}

} // namespace

class TestHeuristicsDatabase : public QObject {
    Q_OBJECT

private slots:
    void rowsAreLaidOutInFiveRunsOfIds();
    void severityCounts();
    void everyRowIsWellFormed();
    void rowsBelowHigh();
    void sharedNamesAndPatterns();
    void checkFile_data();
    void checkFile();
    void lookUpAgreesWithRowByRowWalk();
    void generatorChecksTheRuns_data();
    void generatorChecksTheRuns();

private:
    HeuristicsDatabase m_database;
};

void TestHeuristicsDatabase::rowsAreLaidOutInFiveRunsOfIds()
{
    const QList<HeuristicRule> rows = m_database.rules();
    // The five runs hold 899 + 399 + 299 + 299 + 200 = 2096 rows. Runs overlap, so the table has
    // more rows than rules.
    QCOMPARE(rows.size(), 2096);
    QCOMPARE(idsOf(rows), idRange(1, 899) + idRange(701, 1099) + idRange(901, 1199) + idRange(1101, 1399)
                              + idRange(1201, 1400));

    QMap<int, QList<HeuristicRule>> byId;
    for (const HeuristicRule& row : rows)
        byId[int(row.id)] << row;
    // The keys of a QMap come out sorted and without repeats, so this proves that the ids run from
    // 1 to 1400 without a gap.
    QCOMPARE(byId.keys(), idRange(1, 1400));
    // These are the overlaps of neighbouring runs: 199 + 199 + 99 + 199 = 696 ids. With the 1400
    // distinct ids that makes the 2096 rows again.
    const QList<int> repeated = idRange(701, 899) + idRange(901, 1099) + idRange(1101, 1199) + idRange(1201, 1399);
    QCOMPARE(repeated.size(), 696);
    for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
        const bool twice = repeated.contains(it.key());
        QCOMPARE(it.value().size(), twice ? 2 : 1);
        // Both rows of a repeated id must be equal in content, so that it does not matter which of
        // them is used to look up a rule.
        if (twice)
            QVERIFY2(it.value().first() == it.value().last(), qPrintable(QString::number(it.key())));
    }
}

void TestHeuristicsDatabase::severityCounts()
{
    QMap<QString, int> perRow;
    QMap<QString, int> perRule;
    QSet<qint64> seen;
    for (const HeuristicRule& row : m_database.rules()) {
        ++perRow[row.severity];
        // A repeated id adds to perRow both times but to perRule only the first time.
        if (!seen.contains(row.id)) {
            seen.insert(row.id);
            ++perRule[row.severity];
        }
    }
    // The rows add up to 2096 and the rules to 1400. The difference, 587 CRITICAL, 108 HIGH and 1
    // critical, is the 696 repeated ids. Keys are case-sensitive, so "critical" has an entry of
    // its own.
    const QMap<QString, int> expectedRows {{"CRITICAL", 1738}, {"HIGH", 343}, {"MEDIUM", 11}, {"LOW", 2}, {"critical", 2}};
    const QMap<QString, int> expectedRules {{"CRITICAL", 1151}, {"HIGH", 235}, {"MEDIUM", 11}, {"LOW", 2}, {"critical", 1}};
    QCOMPARE(perRow, expectedRows);
    QCOMPARE(perRule, expectedRules);
}

void TestHeuristicsDatabase::everyRowIsWellFormed()
{
    static const QRegularExpression upperName(QStringLiteral("^[A-Z0-9_]+$"));
    for (const HeuristicRule& row : m_database.rules()) {
        const QString where = QString::number(row.id);
        QVERIFY2(upperName.match(QString(row.name)).hasMatch(), qPrintable(where));
        // The look-up lowers the file name but not the pattern, so a capital in a pattern could
        // never match. An empty pattern would occur in every name.
        QVERIFY2(!row.pattern.isEmpty() && QString(row.pattern) == QString(row.pattern).toLower(), qPrintable(where));
        QVERIFY2(!row.description.isEmpty() && row.description.size() <= 53, qPrintable(where));
    }
}

void TestHeuristicsDatabase::rowsBelowHigh()
{
    QList<QStringList> found;
    for (const HeuristicRule& row : m_database.rules()) {
        // An exact comparison, so the lower-case "critical" passes this filter and ends up in the
        // list.
        if (row.severity != QLatin1StringView("CRITICAL") && row.severity != QLatin1StringView("HIGH"))
            found << QStringList {QString::number(row.id), row.name, row.pattern, row.severity};
    }
    // Rows in table order. Id 1083 lies in both the run 701-1099 and the run 901-1199, which is
    // why it is listed twice.
    const QList<QStringList> expected {
        {"6", "ADWARE_BLOCKER", "adware", "MEDIUM"},
        {"13", "SUSPICIOUS_BEHAVIOR", ".exe", "MEDIUM"},
        {"14", "SCRIPT_INJECTION", ".bat", "MEDIUM"},
        {"16", "SUSPICIOUS_DOWNLOAD", ".zip", "LOW"},
        {"17", "UNKNOWN_BINARY", ".dll", "MEDIUM"},
        {"19", "PHISHING_DOMAIN", "login-verify", "MEDIUM"},
        {"24", "NETWORK_SCANNER", "nmap", "MEDIUM"},
        {"26", "JS_OBFUSCATION", "eval(function", "MEDIUM"},
        {"28", "STEGANOGRAPHY_KEY", "hidden_data.jpg", "LOW"},
        {"30", "MALICIOUS_PDF", ".pdf", "MEDIUM"},
        {"589", "UPX_PACKED", "upx_packed", "MEDIUM"},
        {"591", "SMARTASSEMBLY_OBF", "smartassembly", "MEDIUM"},
        {"592", "DOTFUSCATOR_OBF", "dotfuscator", "MEDIUM"},
        // Lower case: compared exactly, this severity counts as none of the four.
        {"1083", "MARBLE_FRAMEWORK", "marble", "critical"},
        {"1083", "MARBLE_FRAMEWORK", "marble", "critical"},
    };
    QCOMPARE(found, expected);
    const HeuristicRule marble = m_database.checkFile(QStringLiteral("marble")).first();
    QCOMPARE(QString(marble.description), QStringLiteral("Marble obfuscation framework"));
}

void TestHeuristicsDatabase::sharedNamesAndPatterns()
{
    QMap<QString, QList<HeuristicRule>> byName;
    QMap<QString, QList<int>> byPattern;
    QSet<qint64> seen;
    for (const HeuristicRule& row : m_database.rules()) {
        // Repeated rows are skipped; otherwise each of the 696 repeated ids would look like two
        // rules sharing a name and a pattern.
        if (seen.contains(row.id))
            continue;
        seen.insert(row.id);
        byName[row.name] << row;
        byPattern[row.pattern] << int(row.id);
    }
    int sharedNames = 0;
    int sharedNamesWithOtherPatterns = 0;
    for (const QList<HeuristicRule>& rules : byName) {
        // A name stands for two rules at most, which lets the code below compare just the first
        // and the last.
        QVERIFY(rules.size() <= 2);
        if (rules.size() == 2) {
            ++sharedNames;
            // The comparison adds 1 when the patterns differ and 0 when they are equal.
            sharedNamesWithOtherPatterns += rules.first().pattern != rules.last().pattern;
        }
    }
    QCOMPARE(sharedNames, 22);
    // Of the 22 shared names, 14 cover two patterns and 8 repeat the same one. A name therefore
    // does not identify a rule; the id does.
    QCOMPARE(sharedNamesWithOtherPatterns, 14);
    QCOMPARE(idsOf(byName.value(QStringLiteral("CLOP_RANSOMWARE"))), (QList<int> {42, 1223}));
    // Rules of one name may differ in severity too, so the severity has to be taken from the
    // matching row and not looked up by name.
    QCOMPARE(byName.value(QStringLiteral("XMRIG_MINER")).first().severity, QLatin1StringView("HIGH"));
    QCOMPARE(byName.value(QStringLiteral("XMRIG_MINER")).last().severity, QLatin1StringView("CRITICAL"));

    QMap<QString, QList<int>> shared;
    for (auto it = byPattern.cbegin(); it != byPattern.cend(); ++it) {
        // Ids were added in table order, so each list is ascending.
        if (it.value().size() > 1)
            shared.insert(it.key(), it.value());
    }
    const QMap<QString, QList<int>> expected {
        {"darkside", {39, 305, 361}}, {".locked", {107, 322, 934}}, {"cryptonight", {22, 188}},
        {"avaddon", {48, 1228}}, {"egregor", {49, 1232}}, {"lokibot", {63, 226}}, {"flubot", {66, 1205}},
        {"xenomorph", {67, 1210}}, {"sharkbot", {68, 1206}}, {"teabot", {69, 1204}}, {"brata", {70, 1213}},
        {".encrypted", {106, 933}}, {".aesir", {113, 324}}, {".wallet", {119, 929}}, {".cryp1", {120, 936}},
        {"process_hollowing", {172, 1197}}, {"com_hijacking", {185, 1177}}, {"asyncrat", {230, 359}},
    };
    QCOMPARE(shared, expected);
    QStringList darksideNames;
    for (const int id : expected.value(QStringLiteral("darkside")))
        darksideNames << m_database.rules().at(id - 1).name;
    // Taking row id - 1 works because the first run starts at id 1 and goes to 899 without a gap.
    // Beyond that run, position and id no longer go together.
    QCOMPARE(darksideNames, (QStringList {"DARKSIDE_RANSOMWARE", "DARKSIDE_FILELESS", "DARKSIDE_TOOL"}));
}

void TestHeuristicsDatabase::checkFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QList<int>>("ids");
    QTest::newRow("extension and a family inside a word") << "Archive.zip" << QList<int> {16, 43};
    QTest::newRow("play inside display") << "display.png" << QList<int> {209};
    QTest::newRow("play inside playlist") << "My Playlist.m3u" << QList<int> {209};
    // The ids follow the table and not the name: "conti" stands at the front of the name, yet its
    // rule 38 comes after rule 30 for ".pdf".
    QTest::newRow("conti inside continue") << "Continue Reading.pdf" << QList<int> {30, 38};
    QTest::newRow("upper-case name") << "SETUP.EXE" << QList<int> {13};
    QTest::newRow("lower-case critical, twice") << "marble_texture.png" << QList<int> {1083, 1083};
    // Both ids lie in the runs 1-899 and 701-1099. The result goes through the first run and then
    // the second, so it is 710, 733, 710, 733 and not each id twice in a row.
    QTest::newRow("repeated ids come back in table order") << "ursa-gapz" << QList<int> {710, 733, 710, 733};
    QTest::newRow("one pattern, three rules") << "darkside" << QList<int> {39, 305, 361};
    QTest::newRow("overlapping patterns") << "invoke-mimikatz.ps1" << QList<int> {18, 156};
    // U+212A is outside ASCII but lower-cases to a plain k, so lowering only ASCII letters would
    // miss rule 137.
    QTest::newRow("Kelvin sign lower-cases to k") << "\u212Aeygen.exe" << QList<int> {13, 137};
    QTest::newRow("photo") << "photo.jpg" << QList<int> {};
    QTest::newRow("notes") << "notes.txt" << QList<int> {};
    QTest::newRow("empty name") << "" << QList<int> {};
}

void TestHeuristicsDatabase::checkFile()
{
    QFETCH(QString, fileName);
    QFETCH(QList<int>, ids);
    ConsoleCapture capture;
    QCOMPARE(idsOf(m_database.checkFile(fileName)), ids);
    // The scan that asks prints what the table found (see tst_scanengine).
    QVERIFY(capture.lines().isEmpty());
}

void TestHeuristicsDatabase::lookUpAgreesWithRowByRowWalk()
{
    // Names stitched from patterns, pieces of patterns, case changes and characters outside
    // ASCII: the one-pass look-up must give exactly the rows, and the order, of a walk over
    // the table that tests each row on its own.
    const QList<HeuristicRule> table = m_database.rules();
    // The empty string is there twice, so patterns often touch and can form new matches across the
    // join. The other pieces include characters that take two UTF-16 units or turn into different
    // ones when lower-cased, which would upset a look-up that relies on fixed positions.
    const QStringList glue {"", "", "_", ".", " ", "-", "x", "é", "İ", "\u212A", "😀", "ß", "\u0130NVOICE"};
    // The fixed seed makes every run test the same 3000 names, so a failure can be repeated.
    QRandomGenerator random(20240611);
    ConsoleCapture capture;
    for (int round = 0; round < 3000; ++round) {
        QString name;
        // The upper bound is excluded: one to five pieces.
        const int pieces = int(random.bounded(1, 6));
        for (int piece = 0; piece < pieces; ++piece) {
            QString pattern = table.at(random.bounded(table.size())).pattern;
            // One pattern in three is cut to a length between 1 and its full size, giving near
            // misses as well as shorter patterns that match by themselves. bounded() needs a size
            // above 0, which holds because no pattern is empty.
            if (random.bounded(3) == 0)
                pattern.truncate(random.bounded(pattern.size()) + 1);
            if (random.bounded(2) == 0)
                pattern = pattern.toUpper();
            name += glue.at(random.bounded(glue.size())) + pattern;
        }
        // Compares the lists as they are, so a missing row, an extra one or a different order all
        // fail.
        QCOMPARE(idsOf(m_database.checkFile(name)), rowByRowWalk(table, name));
        capture.clear();
    }
}

void TestHeuristicsDatabase::generatorChecksTheRuns_data()
{
    // A five-rule table under each first line; an empty error means the table is accepted.
    QTest::addColumn<QByteArray>("runs");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<QByteArrayList>("layout");
    // The runs hold 3 + 4 = 7 rows for 5 rules, since ids 2 and 3 are in both.
    QTest::newRow("overlapping runs") << QByteArray("# runs: 1-3 2-5") << QByteArray()
                                      << QByteArrayList {"ruleCount = 5;", "runs {{{1, 3}, {2, 5}}};", "rowCount = 7;"};
    // Refused tables get an empty layout because the test returns before it looks at the header.
    const auto refused = [](const char* name, const char* runs, const char* error) {
        QTest::newRow(name) << QByteArray(runs) << QByteArray(error) << QByteArrayList();
    };
    // Taken together, the refusals demand that each run starts no later than one past the highest
    // id so far, goes beyond that id and stays within the table, and that the last run ends at the
    // last rule. After 1-2 the next run may start at 3 at the latest, so 4-5 skips id 3.
    refused("a run skips an id", "# runs: 1-2 4-5", "the run 4-5 skips id 3");
    refused("the first run starts late", "# runs: 3-5", "the run 3-5 skips ids 1-2");
    refused("a run brings no new rule", "# runs: 1-5 2-3", "the run 2-3 brings no new rule");
    refused("a run past the last rule", "# runs: 1-3 2-6", "the run 2-6 goes past the last rule, id 5");
    refused("the runs stop short", "# runs: 1-3 2-4", "the runs end at id 4, but the rules go on to id 5");
    refused("a run backwards", "# runs: 1-3 5-2", "the run \"5-2\" is not two ids");
    refused("no runs", "# runs: ", "no runs of ids are given");
    // Here the column line stands where the runs belong, so the file written below has it twice.
    refused("no runs line", "id,name,pattern,severity,description", "the first line must lay out the rows");
}

void TestHeuristicsDatabase::generatorChecksTheRuns()
{
    QFETCH(QByteArray, runs);
    QFETCH(QByteArray, error);
    QFETCH(QByteArrayList, layout);
    QTemporaryDir dir;
    QFile table(dir.filePath("rules.csv"));
    QVERIFY(table.open(QIODevice::WriteOnly));
    table.write(runs + "\nid,name,pattern,severity,description\n");
    for (int id = 1; id <= 5; ++id) {
        const QByteArray number = QByteArray::number(id);
        table.write(number + ",RULE_" + number + ",pattern" + number + ",HIGH,A rule\n");
    }
    // Closing flushes the table to disk before the other process opens it.
    table.close();

    QProcess generator;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // In a build with AddressSanitizer, leaks found at exit would change the exit code this test
    // checks. The entry replaces any ASAN_OPTIONS inherited from the environment.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    generator.setProcessEnvironment(environment);
    generator.start(QStringLiteral(HEURISTIC_TABLE_GENERATOR),
                    {table.fileName(), dir.filePath("table.cpp"), dir.filePath("layout.h")});
    // Also false when the program could not be started, in which case errorString() gives the
    // reason.
    QVERIFY2(generator.waitForFinished(60'000), qPrintable(generator.errorString()));
    const QByteArray errors = generator.readAllStandardError();
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(generator.exitStatus(), QProcess::NormalExit);
    if (!error.isEmpty()) {
        // Exactly 1, so that a generator that fails in some other way is not mistaken for one that
        // refused the table.
        QCOMPARE(generator.exitCode(), 1);
        // The build log names the line at fault: the first, where the runs are.
        QVERIFY2(errors.startsWith(table.fileName().toUtf8() + ":1: " + error), errors.constData());
        return;
    }
    QVERIFY2(generator.exitCode() == 0, errors.constData());
    QFile header(dir.filePath("layout.h"));
    QVERIFY(header.open(QIODevice::ReadOnly));
    const QByteArray written = header.readAll();
    // Looks for fragments only, so the rest of the header may change freely.
    for (const QByteArray& expected : layout)
        QVERIFY2(written.contains(expected), expected.constData());
}

VENDRAKE_TEST_MAIN_CORE(TestHeuristicsDatabase)
#include "tst_heuristicsdatabase.moc"
