/*
 * Checks what AdvancedThreatAnalyzer::analyzeFile() makes of a file from its name and its bytes.
 * Each data row gives a file name and a kind of content; make() turns the two into a real file
 * below a temporary directory, and the result is compared field by field with the row. One test
 * pins the indicators, score, level, threats and confidence. The other pins the two flags a report
 * is built from and that the analysis prints nothing. Expected values are exact, so a change of
 * any weight, cap or order of threats in the analyser shows up here.
 */
#include "TestMain.h"

#include "engine/AdvancedThreatAnalyzer.h"
#include "platform/Console.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using Indicators = QMap<QString, double>;

namespace {

// Every byte value equally often: entropy 8, far above the packed threshold of 7.5.
QByteArray highEntropy()
{
    // 37 is odd, so value * 37 runs through all 256 remainders once per round, and adding the
    // round only shifts them. Sixteen rounds give 4096 bytes with each value present 16 times.
    QByteArray bytes;
    for (int round = 0; round < 16; ++round) {
        for (int value = 0; value < 256; ++value)
            bytes.append(char((value * 37 + round) % 256));
    }
    return bytes;
}

// The text is longer than 64 bytes on purpose: the same start on exactly 64 bytes is not taken for
// an executable header. It names five imports, and the row that uses it expects five import
// threats.
QByteArray peWithImports()
{
    return "MZ this program cannot be run in DOS mode. imports: VirtualAlloc WinExec ShellExecuteW "
           "GetProcAddress LoadLibraryA";
}

QByteArray fixture(const QString& kind)
{
    if (kind == "empty")
        return {};
    if (kind == "text")
        return "short text content\n";
    if (kind == "high entropy")
        return highEntropy();
    if (kind == "pe imports")
        return peWithImports();
    if (kind == "pe binary") // the same names, but not UTF-8 as a whole
        return peWithImports() + "\xFF\xFE";
    // Padded to exactly 64 bytes. Two import names are in it, so a result without
    // suspiciousImports comes from the length and not from a lack of names.
    if (kind == "pe of 64 bytes")
        return QByteArray("MZ VirtualAlloc WinExec").leftJustified(64, ' ');
    // An unknown kind gives the same empty content as "empty", so a new kind needs its own branch
    // above. "missing" and "fifo" are dealt with in make() and do not get here.
    return {};
}

} // namespace

class TestAdvancedThreatAnalyzer : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: the one ending in _data fills the rows, then its namesake
    // runs once for each row.
    void analyzeFile_data();
    void analyzeFile();
    void factsForTheReport_data();
    void factsForTheReport();

private:
    // Writes the fixture; "missing" leaves no file and "fifo" makes a FIFO without a writer.
    QString make(const QString& name, const QString& kind);
    // The directory and the files in it last as long as the test object, so a path from make()
    // stays valid for the whole test.
    QTemporaryDir m_dir;
    // One const analyser serves all rows, so no result may depend on the files analysed before it.
    const AdvancedThreatAnalyzer m_analyzer;
};

QString TestAdvancedThreatAnalyzer::make(const QString& name, const QString& kind)
{
    // Each row gets a directory named after its tag, because several rows use the same file name,
    // such as tool.exe, with different content. The tag exists only while a data row runs, so
    // make() must be called from a data-driven test.
    QDir(m_dir.path()).mkpath(QTest::currentDataTag());
    const QString path = m_dir.filePath(QStringLiteral("%1/%2").arg(QTest::currentDataTag(), name));
    // Opening a FIFO for reading normally blocks until a writer turns up, and none does here. An
    // analyser that opened it that way would hang the test.
    if (kind == "fifo") {
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
    } else if (kind != "missing") {
        // The file object closes at the end of this block, which flushes the bytes before the path
        // is handed to the analyser.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(fixture(kind));
    }
    return path;
}

void TestAdvancedThreatAnalyzer::analyzeFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Indicators>("indicators");
    QTest::addColumn<double>("score");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QStringList>("threats");
    QTest::addColumn<double>("confidence");

    // A file that was read has the entropy and packedDetection keys even when they are 0. One that
    // could not be read lacks them, as in nameOnly, and the map comparison tells the two apart.
    const Indicators plain {{"entropy", 0}, {"packedDetection", 0}, {"filenameRisk", 0}, {"knownPatterns", 0}};
    const Indicators packed {{"entropy", 35}, {"packedDetection", 25}, {"filenameRisk", 0}, {"knownPatterns", 0}};
    const Indicators nameOnly {{"filenameRisk", 0}, {"knownPatterns", 0}};
    // Works on its own copy of the base map. Inserting a map overwrites keys already there, so a
    // filenameRisk of 0 in plain becomes 15 instead of standing beside it.
    const auto with = [](Indicators indicators, const Indicators& more) {
        indicators.insert(more);
        return indicators;
    };

    QTest::newRow("empty file") << "notes.txt" << "empty" << plain << 0.0 << "CLEAN" << QStringList {} << 0.0;
    QTest::newRow("missing file: name only") << "notes.txt" << "missing" << nameOnly << 0.0 << "CLEAN" << QStringList {} << 0.0;
    QTest::newRow("FIFO: name only, never waits") << "notes.txt" << "fifo" << nameOnly << 0.0 << "CLEAN" << QStringList {} << 0.0;
    // 35 for entropy and 25 for packing make 60. Both indicators yield a single threat, and
    // confidence grows by 10 per threat in these rows until its cap.
    QTest::newRow("packed photo") << "photo.jpg" << "high entropy" << packed << 60.0 << "HIGH"
                                  << QStringList {"PACKED_EXECUTABLE"} << 10.0;
    QTest::newRow("double extension") << "invoice.pdf.exe" << "text" << with(plain, {{"mimeMismatch", 30}, {"filenameRisk", 15}})
                                      << 45.0 << "MEDIUM" << QStringList {"MIME_TYPE_MISMATCH", "DOUBLE_EXTENSION_EXECUTABLE"}
                                      << 20.0;
    QTest::newRow("batch file") << "setup.bat" << "text" << with(plain, {{"mimeMismatch", 30}, {"filenameRisk", 5}}) << 35.0
                                << "MEDIUM" << QStringList {"MIME_TYPE_MISMATCH", "BATCH_EXECUTABLE"} << 20.0;
    QTest::newRow("known family, exact case") << "WannaCry.exe" << "text" << with(plain, {{"mimeMismatch", 30}, {"knownPatterns", 8}})
                                              << 38.0 << "MEDIUM" << QStringList {"MIME_TYPE_MISMATCH", "KNOWN_MALWARE_WANNACRY"}
                                              << 20.0;
    // The same name in lower case loses the 8 points and the family threat: 30 instead of 38.
    QTest::newRow("known family, other case") << "wannacry.exe" << "text" << with(plain, {{"mimeMismatch", 30}}) << 30.0
                                              << "MEDIUM" << QStringList {"MIME_TYPE_MISMATCH"} << 10.0;
    // README and DECRYPT count as one ransom note each, hence the repeated threat. The score is 35
    // + 25 + 10 + 8 = 78.
    QTest::newRow("ransom note with ransomware extension")
        << "README_DECRYPT.txt.locked" << "high entropy" << with(packed, {{"filenameRisk", 10}, {"knownPatterns", 8}}) << 78.0
        << "CRITICAL" << QStringList {"PACKED_EXECUTABLE", "RANSOM_NOTE", "RANSOM_NOTE", "RANSOMWARE_EXTENSION"} << 40.0;
    QTest::newRow("alternate data stream") << "~$report.docx" << "text" << with(plain, {{"filenameRisk", 10}}) << 10.0 << "LOW"
                                           << QStringList {"ALTERNATE_DATA_STREAM"} << 10.0;
    // Whitelisting sets the score to 0, the level to CLEAN, the threats to one entry and the
    // confidence to 99, above the usual cap. The indicators still show what was measured, here 90
    // points' worth.
    QTest::newRow("whitelisted, indicators kept") << "WindowsUpdate.exe" << "high entropy" << with(packed, {{"mimeMismatch", 30}})
                                                  << 0.0 << "CLEAN" << QStringList {"WHITELISTED"} << 99.0;
    QTest::newRow("executable with suspicious imports")
        << "tool.exe" << "pe imports" << with(plain, {{"suspiciousImports", 20}, {"mimeMismatch", 30}}) << 50.0 << "HIGH"
        << QStringList {"MEMORY_INJECTION", "LEGACY_EXECUTION", "SHELL_COMMAND", "DYNAMIC_IMPORT", "RUNTIME_LOADING",
                        "MIME_TYPE_MISMATCH"}
        << 60.0;
    // The import names are in the file, but two bytes that are not UTF-8 keep them from counting,
    // so only the 30 points for the extension remain.
    QTest::newRow("executable that is not UTF-8") << "tool.exe" << "pe binary" << with(plain, {{"mimeMismatch", 30}}) << 30.0
                                                  << "MEDIUM" << QStringList {"MIME_TYPE_MISMATCH"} << 10.0;
    QTest::newRow("executable header on 64 bytes only") << "tool.exe" << "pe of 64 bytes" << with(plain, {{"mimeMismatch", 30}})
                                                        << 30.0 << "MEDIUM" << QStringList {"MIME_TYPE_MISMATCH"} << 10.0;
    // The leading tilde is worth 10 and the double extension 15, as their own rows show, so these
    // two reach 25 already. The six ransom words still add a threat each: nine threats, confidence
    // 90.
    QTest::newRow("name points capped at 25")
        << "~DECRYPT README _HELP_ !!! PAYMENT RECOVER.pdf.exe" << "text"
        << with(plain, {{"mimeMismatch", 30}, {"filenameRisk", 25}}) << 55.0 << "HIGH"
        << QStringList {"MIME_TYPE_MISMATCH", "ALTERNATE_DATA_STREAM", "RANSOM_NOTE", "RANSOM_NOTE", "RANSOM_NOTE",
                        "RANSOM_NOTE", "RANSOM_NOTE", "RANSOM_NOTE", "DOUBLE_EXTENSION_EXECUTABLE"}
        << 90.0;
    // The indicators add up to 35 + 25 + 30 + 25 + 8 = 123 and are cut to 100. Eleven threats
    // would give 110 and are cut to 95. The lower-case words show that ransom words, unlike family
    // names, match in either case.
    QTest::newRow("total capped at 100, confidence at 95")
        << "~decrypt readme _help_ !!! payment recover Ryuk.txt.exe" << "high entropy"
        << with(packed, {{"mimeMismatch", 30}, {"filenameRisk", 25}, {"knownPatterns", 8}}) << 100.0 << "CRITICAL"
        << QStringList {"PACKED_EXECUTABLE", "MIME_TYPE_MISMATCH", "ALTERNATE_DATA_STREAM", "RANSOM_NOTE", "RANSOM_NOTE",
                        "RANSOM_NOTE", "RANSOM_NOTE", "RANSOM_NOTE", "RANSOM_NOTE", "DOUBLE_EXTENSION_EXECUTABLE",
                        "KNOWN_MALWARE_RYUK"}
        << 95.0;
}

void TestAdvancedThreatAnalyzer::analyzeFile()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(Indicators, indicators);
    QFETCH(double, score);
    QFETCH(QString, level);
    QFETCH(QStringList, threats);
    QFETCH(double, confidence);

    ConsoleCapture capture;
    const AdvancedAnalysisResult result = m_analyzer.analyzeFile(make(name, kind));
    // Map equality covers the keys too: an indicator that is absent differs from one that is 0.
    QCOMPARE(result.indicators, indicators);
    QCOMPARE(result.riskScore, score);
    QCOMPARE(result.riskLevel, level);
    // Order and repeats count in this comparison, so the analyser's checks must keep running in
    // the same sequence.
    QCOMPARE(result.threats, threats);
    QCOMPARE(result.confidence, confidence);
}

void TestAdvancedThreatAnalyzer::factsForTheReport_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("executableHeader");
    QTest::addColumn<bool>("whitelisted");
    QTest::newRow("executable") << "tool.exe" << "pe imports" << true << false;
    QTest::newRow("executable header on 64 bytes only") << "tool.exe" << "pe of 64 bytes" << false << false;
    QTest::newRow("unreadable") << "notes.txt" << "missing" << false << false;
    // The two flags are independent: being whitelisted does not hide that the file has an
    // executable header.
    QTest::newRow("whitelisted executable") << "WindowsUpdate.exe" << "pe imports" << true << true;
    QTest::newRow("whitelisted") << "WindowsUpdate.exe" << "high entropy" << false << true;
}

// The analyser prints nothing; the scan says what it met (see tst_scanengine), from these facts.
void TestAdvancedThreatAnalyzer::factsForTheReport()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, executableHeader);
    QFETCH(bool, whitelisted);
    const QString path = make(name, kind);
    // Must be set up before the analysis, or lines printed by it would go unnoticed.
    ConsoleCapture capture;
    const AdvancedAnalysisResult result = m_analyzer.analyzeFile(path);
    QCOMPARE(result.executableHeader, executableHeader);
    QCOMPARE(result.whitelisted, whitelisted);
    QVERIFY(capture.lines().isEmpty());
}

VENDRAKE_TEST_MAIN_CORE(TestAdvancedThreatAnalyzer)
#include "tst_advancedthreatanalyzer.moc"
