/*
 * Checks the rule engine's verdicts on file names and contents, from single filename conditions up
 * to whole scans running in parallel. initTestCase builds the one const engine that the later
 * tests read through m_engine; Qt Test runs it before them. The match tests write a small file
 * with make, open it as a ScannedFile, pass it to matchRules and compare the text that describe
 * makes of the result. The expected strings spell out rule order, condition order and wording, so
 * a change to the built-in rules has to be repeated here.
 */
#include "TestMain.h"

#include "engine/AdvancedThreatAnalyzer.h"
#include "engine/Heuristicsdatabase.h"
#include "engine/ScannedFile.h"
#include "engine/ShannonEntropy.h"
#include "engine/YARAStyleRuleEngine.h"
#include "platform/Console.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Valid UTF-8 spread over ~236 byte values: an entropy near 7.9, above the shellcode range's 7.2.
QByteArray highEntropyText()
{
    // Sixteen rounds of 230 bytes give 3680: per round 128 ASCII bytes, 30 two-byte sequences and
    // 14 three-byte ones. The text has to be valid UTF-8 because signatures in other content do
    // not count, as a row of matchRules_data shows, and the shellcode rows append a signature to
    // it.
    QByteArray bytes;
    int continuation = 0;
    // The counter carries on across sequences and rounds. With 58 continuation bytes a round, 928
    // in all, each of the 64 values comes up 14 or 15 times, which keeps the distribution flat and
    // the entropy high.
    const auto next = [&] { return char(0x80 + continuation++ % 64); };
    for (int round = 0; round < 16; ++round) {
        for (int ascii = 0; ascii < 0x80; ++ascii)
            bytes.append(char(ascii));
        // 0xC0 and 0xC1 are left out because they could only start overlong forms, which UTF-8
        // forbids.
        for (int lead = 0xC2; lead <= 0xDF; ++lead)
            bytes.append(char(lead)).append(next());
        // 0xE0 and 0xED take only part of the continuation range as their second byte (0xA0 and
        // up, 0x9F and down). The running counter does not respect that, so neither lead byte is
        // used.
        for (int lead = 0xE1; lead <= 0xEF; ++lead) {
            if (lead != 0xED)
                bytes.append(char(lead)).append(next()).append(next());
        }
    }
    return bytes;
}

// The size is that of the whole result, not of the padding, and must not be below the text's. The
// 33 bytes of API names padded to 49999 get 49966 spaces.
QByteArray padded(const QByteArray& text, qint64 size)
{
    return text + QByteArray(size - text.size(), ' ');
}

// One line per match: "rule_id matched/total: detail; detail".
QStringList describe(const QList<RuleMatch>& matches)
{
    // Matches and their details keep the engine's order, so comparing the lines also checks that
    // order.
    QStringList lines;
    for (const RuleMatch& match : matches) {
        lines << QStringLiteral("%1 %2/%3: %4")
                     .arg(match.rule.id)
                     .arg(match.matchedConditions)
                     .arg(match.totalConditions)
                     .arg(match.details.join(QStringLiteral("; ")));
    }
    return lines;
}

// The name meets the first two conditions and the content the last two, so the rule passes half of
// its six only when both are read.
const QString ransomwareDetails = QStringLiteral(
    "Extension in: encrypted, locked, crypto, cerber, locky, zepto; "
    "Filename matches: (?i)(decrypt|restore|help|pay|bitcoin|ransom); Contains: BITCOIN; Contains: WALLET");

} // namespace

// The engine and the analyzer are const and shared by the tests, while the files a test writes
// live under m_dir, which QTemporaryDir removes when the object goes.
class TestYARAStyleRuleEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void builtInRules();
    void matchRules_data();
    void matchRules();
    void confidenceIsTheShareOfTheRules();
    void filenamePattern_data();
    void filenamePattern();
    void wordPatternsMatchAsTheRegularExpressionDoes();
    void layersServeManyThreadsAtOnce();

private:
    QString make(const QString& name, const QString& kind, const QByteArray& content);
    QTemporaryDir m_dir;
    // What the engine's constructor printed, kept for builtInRules because the engine is built
    // only once.
    QStringList m_loadLines;
    // Held by pointer so that construction can wait until initTestCase has a capture in place.
    std::unique_ptr<const YARAStyleRuleEngine> m_engine;
    const AdvancedThreatAnalyzer m_analyzer;
};

void TestYARAStyleRuleEngine::initTestCase()
{
    // The capture has to exist before the engine does, or lines printed by the constructor would
    // be lost to builtInRules.
    ConsoleCapture capture;
    m_engine = std::make_unique<const YARAStyleRuleEngine>();
    m_loadLines = capture.lines();
}

QString TestYARAStyleRuleEngine::make(const QString& name, const QString& kind, const QByteArray& content)
{
    // Each data row gets a folder of its own, since rows reuse names such as "sample.bin" with
    // different content. The hash turns function name and row tag into plain digits, so the colons
    // and spaces of the tags stay out of the path. Two calls with the same name within one row
    // would share a file.
    const QString folder = QString::number(qHash(QTest::currentTestFunction() + QString(QTest::currentDataTag())));
    QDir(m_dir.path()).mkpath(folder);
    const QString path = m_dir.filePath(folder + u'/' + name);
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A scan that opened it that way would hang the test.
    if (kind == "fifo") {
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
    } else if (kind == "file") {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }
    // Any other kind, such as "missing", creates nothing: the folder exists but the path leads to
    // no file.
    return path;
}

void TestYARAStyleRuleEngine::builtInRules()
{
    // The scan engine that makes the rule engine prints how many rules it loaded.
    QCOMPARE(m_loadLines, QStringList {});
    QCOMPARE(m_engine->rules().size(), 10);
    QStringList seen;
    // One line per rule pins its severity, confidence, category and number of conditions as well
    // as its place in the list. The "several rules" row expects its matches in this same order.
    for (const ThreatRule& rule : m_engine->rules()) {
        seen << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(rule.id, rule.severity, QString::number(rule.confidence), rule.category)
                    .arg(rule.conditions.size());
    }
    const QStringList expected {
        "ransomware_generic CRITICAL 0.95 ransomware 6", "trojan_banker CRITICAL 0.88 trojan 5",
        "worm_self_replicating HIGH 0.85 malware 5",     "rootkit_kernel CRITICAL 0.92 malware 5",
        "trojan_backdoor CRITICAL 0.9 trojan 4",         "trojan_spyware HIGH 0.87 trojan 4",
        "exploit_shellcode CRITICAL 0.93 exploit 4",     "exploit_java HIGH 0.86 exploit 4",
        "pup_adware MEDIUM 0.75 pup 3",                  "pup_bundleware LOW 0.7 pup 2",
    };
    QCOMPARE(seen, expected);
}

// Most rows sit close to the limit that a rule is reported only when more than half of its
// conditions are met: 4 of 6, 3 of 5, 3 of 4 and 2 of 3 pass, while 3 of 6 and 2 of 4 do not.
void TestYARAStyleRuleEngine::matchRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("matches");

    const QByteArray shellcode = "\t\t\t\t" + highEntropyText() + "VirtualAlloc";
    // Guards the fixture itself: if its entropy slipped to 7.2 or below, the shellcode rows would
    // fail for a reason that has nothing to do with the rule.
    QVERIFY(shannonEntropy(shellcode) > 7.2);
    const QByteArray apis = "ZwSetInformationFile NtLoadDriver";

    QTest::newRow("ransom note with signatures: 4 of 6")
        << "decrypt_me.encrypted" << "file" << QByteArray("send BITCOIN to this WALLET") << QStringList {"ransomware_generic 4/6: " + ransomwareDetails};
    QTest::newRow("3 of 6 is not more than half")
        << "pay.encrypted" << "file" << QByteArray("BITCOIN") << QStringList {};
    // 0xFF never occurs in UTF-8. The same name and words as in the first row now give no match,
    // because only the two name conditions are left, 2 of 6.
    QTest::newRow("signatures in content that is not UTF-8")
        << "decrypt_me.encrypted" << "file" << QByteArray("send BITCOIN to this WALLET \xFF") << QStringList {};
    QTest::newRow("unreadable: name and extension only")
        << "decrypt_mass_file_encryption.encrypted" << "missing" << QByteArray() << QStringList {};
    QTest::newRow("FIFO: never waits") << "decrypt_mass_file_encryption.encrypted" << "fifo" << QByteArray() << QStringList {};
    // SetWindowsHookEx is also a condition of the spyware rule, but alone it makes 1 of 4 there,
    // so only the bundleware rule is reported.
    QTest::newRow("bundleware: 2 of 2") << "setup.pkg" << "file" << QByteArray("SetWindowsHookEx")
                                        << QStringList {"pup_bundleware 2/2: Filename matches: (?i)(bundle|installer|setup); "
                                                        "API call: SetWindowsHookEx"};
    QTest::newRow("spyware: 3 of 4") << "keylogger.txt" << "file" << QByteArray("SetWindowsHookEx GetAsyncKeyState")
                                     << QStringList {"trojan_spyware 3/4: Filename matches: (?i)(keylog|monitor|spy|screen); "
                                                     "API call: SetWindowsHookEx; API call: GetAsyncKeyState"};
    QTest::newRow("spyware: 2 of 4 is not enough") << "keylogger.txt" << "file" << QByteArray("SetWindowsHookEx") << QStringList {};
    // The content holds nothing but API names, so the behavior condition is met by the file name:
    // "self_replication" counts as SELF_REPLICATION.
    QTest::newRow("worm at its ceiling of 4 of 5")
        << "self_replication.exe" << "file" << QByteArray("CreateProcessA CreateProcessW")
        << QStringList {"worm_self_replicating 4/5: Behavior: SELF_REPLICATION; API call: CreateProcessA; "
                        "API call: CreateProcessW; Extension in: exe, scr, vbs"};
    QTest::newRow("backdoor at its ceiling of 3 of 4")
        << "remote_command_and_control.bin" << "file" << QByteArray("CreateProcessA")
        << QStringList {"trojan_backdoor 3/4: Filename matches: (?i)(backdoor|remote|access|control); "
                        "Behavior: COMMAND_AND_CONTROL; API call: CreateProcessA"};
    // The four leading tabs supply the binary pattern, and the appended API name is found because
    // the text before it is valid UTF-8.
    QTest::newRow("shellcode: 3 of 4") << "sample.bin" << "file" << shellcode
                                       << QStringList {"exploit_shellcode 3/4: Entropy 7.2-8.0; Contains: VirtualAlloc; "
                                                       "Binary pattern: 909090"};
    QTest::newRow("shellcode: all 4") << "sample.bin" << "file" << shellcode + " RtlMoveMemory"
                                      << QStringList {"exploit_shellcode 4/4: Entropy 7.2-8.0; Contains: VirtualAlloc; "
                                                      "Binary pattern: 909090; API call: RtlMoveMemory"};
    // The pattern is sought in the hex digits without regard to byte borders. Four tabs read
    // 09090909, and 909090 starts at the second digit, although no byte is 0x90. Entropy is too
    // low in this short text, which leaves 3 of 4.
    QTest::newRow("nop pattern found at an odd digit") << "sample.bin" << "file" << QByteArray("\t\t\t\tVirtualAlloc RtlMoveMemory")
                                                       << QStringList {"exploit_shellcode 3/4: Contains: VirtualAlloc; "
                                                                       "Binary pattern: 909090; API call: RtlMoveMemory"};
    QTest::newRow("nop pattern beyond the first 512 bytes") << "sample.bin" << "file"
                                                            << QByteArray(512, 'a') + "\x90\x90\x90 VirtualAlloc RtlMoveMemory"
                                                            << QStringList {};
    QTest::newRow("java: all 4") << "arbitrary_code_execution.jar" << "file" << QByteArray("URLClassLoader Runtime.exec()")
                                 << QStringList {"exploit_java 4/4: Extension in: jar, class, jad; Contains: URLClassLoader; "
                                                 "Contains: Runtime.exec(); Behavior: ARBITRARY_CODE_EXECUTION"};
    QTest::newRow("adware name alone: 1 of 3") << "ADVERT.txt" << "file" << QByteArray() << QStringList {};
    // The file is empty, so both conditions come from the name. The row before it has the word but
    // no behavior and stays at 1 of 3.
    QTest::newRow("adware at its ceiling of 2 of 3")
        << "ADVERT_browser_hijack.txt" << "file" << QByteArray()
        << QStringList {"pup_adware 2/3: Filename matches: (?i)(ad|pop|banner|advertis); Behavior: BROWSER_HIJACK"};
    // The two API names alone make 2 of 5, so the size condition decides these four rows. They
    // show that both ends of the range, 50000 and 5000000, belong to it.
    QTest::newRow("size just below the rootkit range") << "driver.sys" << "file" << padded(apis, 49999) << QStringList {};
    const QString rootkit = "rootkit_kernel 3/5: API call: ZwSetInformationFile; API call: NtLoadDriver; Size 50000-5000000 bytes";
    QTest::newRow("smallest rootkit size") << "driver.sys" << "file" << padded(apis, 50000) << QStringList {rootkit};
    QTest::newRow("largest rootkit size") << "driver.sys" << "file" << padded(apis, 5000000) << QStringList {rootkit};
    QTest::newRow("size just above the rootkit range") << "driver.sys" << "file" << padded(apis, 5000001) << QStringList {};
    QTest::newRow("several rules") << "setup_keylogger.exe" << "file"
                                   << QByteArray("SetWindowsHookEx GetAsyncKeyState CreateProcessA CreateProcessW")
                                   << QStringList {"worm_self_replicating 3/5: API call: CreateProcessA; API call: CreateProcessW; "
                                                   "Extension in: exe, scr, vbs",
                                                   "trojan_spyware 3/4: Filename matches: (?i)(keylog|monitor|spy|screen); "
                                                   "API call: SetWindowsHookEx; API call: GetAsyncKeyState",
                                                   "pup_bundleware 2/2: Filename matches: (?i)(bundle|installer|setup); "
                                                   "API call: SetWindowsHookEx"};
}

void TestYARAStyleRuleEngine::matchRules()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, matches);
    // Set up before the file is opened, so that output from opening it and from matching would
    // both be caught.
    ConsoleCapture capture;
    const ScannedFile file = ScannedFile::open(make(name, kind, content));
    QCOMPARE(describe(m_engine->matchRules(file)), matches);
    // The scan that asks prints what matched (see tst_scanengine).
    QVERIFY(capture.lines().isEmpty());
}

// Confidence is the share of conditions met times the rule's own confidence: 2/2 of 0.7, 4/6 of
// 0.95 and 3/4 of 0.87. The first is compared with == because QCOMPARE allows doubles a small
// tolerance and would accept a value just under 0.7.
void TestYARAStyleRuleEngine::confidenceIsTheShareOfTheRules()
{
    ConsoleCapture capture;
    // Unless exactly one rule matches, a default RuleMatch comes back, so a second match cannot
    // slip by unnoticed behind the first.
    const auto only = [&](const QString& name, const QByteArray& content) {
        const QList<RuleMatch> matches = m_engine->matchRules(
            ScannedFile::open(make(name, "file", content)));
        return matches.size() == 1 ? matches.first() : RuleMatch {};
    };
    // Exactly 0.7: the scan keeps matches of 0.7 or more, so this one must not fall below.
    QVERIFY(only("setup.pkg", "SetWindowsHookEx").confidence == 0.7);
    // About 0.633: matchRules returns the match although it lies under 0.7, so that limit is not
    // applied by the engine.
    QCOMPARE(only("decrypt_me.encrypted", "BITCOIN WALLET").confidence, 4.0 / 6.0 * 0.95);
    QCOMPARE(only("keylogger.txt", "SetWindowsHookEx GetAsyncKeyState").confidence, 0.6525);
}

void TestYARAStyleRuleEngine::filenamePattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("matches");
    QTest::newRow("anywhere, any case") << "(?i)(ad|pop|banner|advertis)" << "my_ADVERT.txt" << true;
    QTest::newRow("no match") << "(?i)(keylog|monitor|spy|screen)" << "holiday.jpg" << false;
    // The open bracket makes this an invalid expression. It is then looked for literally, bracket
    // included and in its exact case, which the next two rows confirm.
    QTest::newRow("does not compile: plain text") << "decrypt[" << "how_to_decrypt[1].txt" << true;
    QTest::newRow("does not compile: case counts") << "decrypt[" << "DECRYPT[1].txt" << false;
    QTest::newRow("does not compile: never a pattern") << "decrypt[" << "decrypt1.txt" << false;
    // Catastrophic backtracking ends at the matcher's limits instead of hanging the scan.
    QTest::newRow("hostile pattern on a long name") << "^(a+)+$" << QString(5000, u'a') + u'!' << false;
}

void TestYARAStyleRuleEngine::filenamePattern()
{
    QFETCH(QString, pattern);
    QFETCH(QString, fileName);
    QFETCH(bool, matches);
    QCOMPARE(RuleCondition::filenamePattern(pattern).matchesFileName(fileName), matches);
}

// The built-in name patterns are case-insensitive choices of words, looked for without the
// regular expression engine: over names stitched from their words, case changes and the
// characters that fold unusually, they must match exactly where the regular expression does.
void TestYARAStyleRuleEngine::wordPatternsMatchAsTheRegularExpressionDoes()
{
    QStringList patterns;
    for (const ThreatRule& rule : m_engine->rules()) {
        for (const RuleCondition& condition : rule.conditions) {
            if (condition.kind() == RuleCondition::Kind::filenamePattern)
                patterns << condition.text();
        }
    }
    // Keeps the loop below from passing on an empty or shortened list, should the rules or their
    // condition kinds change.
    QCOMPARE(patterns.size(), 5);
    // After the 21 words of the patterns come separators, letters whose case mapping is irregular,
    // a character outside the BMP and two lone surrogates, which make the name invalid UTF-16.
    const QStringList pieces {"decrypt", "Restore", "HELP", "pay", "bitcoin", "ransom", "backdoor", "remote", "access",
                              "control", "keylog", "monitor", "spy", "screen", "ad", "pop", "banner", "advertis",
                              "bundle", "installer", "setup", "_", ".", " ", "x", "é", "ß", "ss", "İ", "ı", "\u212A",
                              "\u017F", "\u1E9E", "😀", "Ａ", QString(QChar(0xD800)), QString(QChar(0xDC00))};
    // A fixed seed gives the same 10000 names on every run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    for (const QString& pattern : patterns) {
        const RuleCondition condition = RuleCondition::filenamePattern(pattern);
        QRegularExpression regex(pattern);
        for (int round = 0; round < 2000; ++round) {
            QString name;
            // The upper bound is exclusive: a name has one to four pieces.
            for (int piece = int(random.bounded(1, 5)); piece > 0; --piece) {
                QString text = pieces.at(random.bounded(pieces.size()));
                if (random.bounded(3) == 0)
                    text = text.toUpper();
                // Dropping one unit yields near misses such as "decryt", which must not match. The
                // size check keeps the piece from becoming empty, and half of the emoji is again a
                // lone surrogate.
                if (random.bounded(4) == 0 && text.size() > 1)
                    text.remove(random.bounded(text.size()), 1);
                name += text;
            }
            // The long s and the Kelvin sign stand in for s and k.
            if (random.bounded(4) == 0)
                name.replace(u's', QChar(0x017F));
            // Under (?i) the regular expression takes U+212A for k and U+017F for s, so "keylog"
            // still matches after the swap. A plain ASCII comparison would miss it.
            if (random.bounded(4) == 0)
                name.replace(u'k', QChar(0x212A));
            QVERIFY2(condition.matchesFileName(name) == regex.match(name).hasMatch(),
                     qPrintable(pattern + " on " + name));
        }
    }
}

void TestYARAStyleRuleEngine::layersServeManyThreadsAtOnce()
{
    // The shared layers keep no state per scan: many scans at once give each the answers it
    // would get alone.
    const QList<std::pair<QString, QByteArray>> fixtures {
        {"decrypt_me.encrypted", "BITCOIN WALLET"},
        {"tool.exe", "MZ" + QByteArray(100, ' ') + "VirtualAlloc WinExec SetWindowsHookEx"},
        {"Archive.zip", highEntropyText()},
        {"sample.bin", "\t\t\t\t" + highEntropyText() + "VirtualAlloc"},
        {"notes.txt", "nothing here"},
        {"WindowsUpdate.exe", QByteArray(3000, '\x90')},
    };
    // Flattens the answers of all three layers into one list, in fixture order, so that a single
    // comparison covers a whole scan. The contents come from memory and no file is written.
    const auto scanAll = [&](const HeuristicsDatabase& heuristics) {
        QStringList outcome;
        for (const auto& [name, content] : fixtures) {
            const ScannedFile file = ScannedFile::fromBytes(QStringLiteral("/scan/") + name, content, content.size());
            for (const HeuristicRule& row : heuristics.checkFile(name))
                outcome << QString::number(row.id);
            const AdvancedAnalysisResult analysis = m_analyzer.analyzeFile(file);
            outcome << analysis.riskLevel << analysis.threats << describe(m_engine->matchRules(file));
        }
        return outcome;
    };
    ConsoleCapture capture;
    const HeuristicsDatabase heuristics;
    // The reference is taken on this thread before any worker starts.
    const QStringList alone = scanAll(heuristics);
    QList<int> rounds(64);
    // The 64 numbers only set how often scanAll runs. The workers hand back their lists and the
    // comparison happens on the test's own thread, because QCOMPARE returns from the function it
    // stands in.
    const QList<QStringList> together = QtConcurrent::blockingMapped(rounds, [&](int) { return scanAll(heuristics); });
    for (const QStringList& outcome : together)
        QCOMPARE(outcome, alone);
}

VENDRAKE_TEST_MAIN_CORE(TestYARAStyleRuleEngine)
#include "tst_yarastyleruleengine.moc"
