/*
 * Rates a file by fixed word lists and a few measurements of its content. The main rating collects
 * points under named indicators and, side by side, a list of threat names: first from the content,
 * if there is any, then from the file name. A whitelisted name replaces the outcome at the end;
 * otherwise the points are summed, capped at 100 and turned into a level. The order of the API
 * list ties two steps together: the constructor builds the search set in that order, and the bits
 * of a search result are read back by it.
 */
#include "engine/AdvancedThreatAnalyzer.h"

#include "engine/ScannedFile.h"

#include <QLatin1StringView>

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>

namespace {

// What a test looks for, and the threat it stands for. Threat names are UTF-16 text of the
// program's own, so that the findings made of them, one per file that has them, copy nothing.
using Pair = std::pair<QLatin1StringView, QStringView>;
using namespace Qt::StringLiterals;

// The string points at the given text without owning or copying it, so pass only text that lives
// as long as the program, such as the literals in these tables. A local buffer would leave the
// findings dangling.
QString programText(QStringView text)
{
    return QString::fromRawData(text.data(), text.size());
}

// API names that executables import for injection, hooking and spawning, with the threat each
// stands for.
constexpr std::array<Pair, 10> suspiciousApis {{
    {"VirtualAlloc"_L1, u"MEMORY_INJECTION"},
    {"CreateRemoteThread"_L1, u"CODE_INJECTION"},
    {"WriteProcessMemory"_L1, u"PROCESS_MANIPULATION"},
    {"SetWindowsHookEx"_L1, u"HOOKING"},
    {"CreateProcess"_L1, u"PROCESS_SPAWNING"},
    {"WinExec"_L1, u"LEGACY_EXECUTION"},
    {"ShellExecute"_L1, u"SHELL_COMMAND"},
    {"RegOpenKey"_L1, u"REGISTRY_ACCESS"},
    {"GetProcAddress"_L1, u"DYNAMIC_IMPORT"},
    {"LoadLibrary"_L1, u"RUNTIME_LOADING"},
}};
// A search result is one 64-bit mask with a bit per literal, so the list cannot grow past what one
// set holds.
static_assert(suspiciousApis.size() <= LiteralSet::capacity, "the APIs are searched as one literal set");

// Fragments of risky names, written upper case because they are looked for in the upper-cased
// name: the test ignores case.
constexpr std::array<Pair, 13> riskyNameFragments {{
    {"DECRYPT"_L1, u"RANSOM_NOTE"},
    {"README"_L1, u"RANSOM_NOTE"},
    {"_HELP_"_L1, u"RANSOM_NOTE"},
    {"!!!"_L1, u"RANSOM_NOTE"},
    {"PAYMENT"_L1, u"RANSOM_NOTE"},
    {"RECOVER"_L1, u"RANSOM_NOTE"},
    {".SCR"_L1, u"SCREENSAVER_EXECUTABLE"},
    {".VBS"_L1, u"SCRIPT_EXECUTABLE"},
    {".BAT"_L1, u"BATCH_EXECUTABLE"},
    {".CMD"_L1, u"COMMAND_EXECUTABLE"},
    {".PS1"_L1, u"POWERSHELL_SCRIPT"},
    {".MSI"_L1, u"INSTALLER_PACKAGE"},
    {".INF"_L1, u"SETUP_SCRIPT"},
}};

constexpr std::array<QLatin1StringView, 6> executableExtensions {
    "exe"_L1, "bat"_L1, "scr"_L1, "vbs"_L1, "com"_L1, "pif"_L1};

// Extensions whose content the analyzer distrusts whatever it holds.
constexpr std::array<QLatin1StringView, 3> mismatchExtensions {"exe"_L1, "bat"_L1, "ps1"_L1};

// Family names, compared as they stand, each with "KNOWN_MALWARE_" and its name in upper case.
constexpr std::array<Pair, 10> malwareSignatures {{
    {"WannaCry"_L1, u"KNOWN_MALWARE_WANNACRY"}, {"NotPetya"_L1, u"KNOWN_MALWARE_NOTPETYA"},
    {"CryptoLocker"_L1, u"KNOWN_MALWARE_CRYPTOLOCKER"}, {"Ryuk"_L1, u"KNOWN_MALWARE_RYUK"},
    {"Emotet"_L1, u"KNOWN_MALWARE_EMOTET"}, {"TrickBot"_L1, u"KNOWN_MALWARE_TRICKBOT"},
    {"Zeus"_L1, u"KNOWN_MALWARE_ZEUS"}, {"Mirai"_L1, u"KNOWN_MALWARE_MIRAI"},
    {"Conficker"_L1, u"KNOWN_MALWARE_CONFICKER"}, {"Stuxnet"_L1, u"KNOWN_MALWARE_STUXNET"}}};

constexpr std::array<QLatin1StringView, 16> ransomwareExtensions {
    ".encrypted"_L1, ".locked"_L1, ".crypto"_L1, ".cerber"_L1, ".locky"_L1, ".zepto"_L1,
    ".odin"_L1, ".thor"_L1, ".aaa"_L1, ".abc"_L1, ".xyz"_L1, ".zzz"_L1,
    ".micro"_L1, ".enc"_L1, ".crypt"_L1, ".crypted"_L1};

// Only ever tested against a file name, which holds no slash: the last two never clear a file.
constexpr std::array<QLatin1StringView, 8> whitelistPatterns {
    "System32"_L1, "SysWOW64"_L1, "Program Files"_L1, "Windows"_L1,
    "CoreServices"_L1, "System"_L1, "usr/bin"_L1, "usr/sbin"_L1};

// Compares whole words and minds case, so callers lower-case the text first.
template <std::size_t N>
bool isOneOf(const QString& text, const std::array<QLatin1StringView, N>& words)
{
    return std::find(words.begin(), words.end(), text) != words.end();
}

bool checkMimeMismatch(const QString& fileName)
{
    return isOneOf(pathExtension(fileName).toLower(), mismatchExtensions);
}

struct FilenameRisk {
    QStringList threats;
    int score = 0;
};

// For "README.txt.bat" the points are 5 for README, 5 for .BAT and 15 for two dots with an
// executable extension: 25 in all, which is also the cap. A further "~" would add a threat name
// but no points.
FilenameRisk assessFilenameRisk(const QString& fileName)
{
    FilenameRisk risk;
    if (fileName.contains(u'~') || fileName.contains(u'$')) {
        risk.threats << QStringLiteral("ALTERNATE_DATA_STREAM");
        risk.score = 10;
    }
    const QString upper = fileName.toUpper();
    // Each fragment counts once, wherever it stands in the name, and two fragments of the same
    // threat list that threat twice.
    for (const auto& [fragment, threat] : riskyNameFragments) {
        if (upper.contains(fragment)) {
            risk.score += 5;
            risk.threats << programText(threat);
        }
    }
    // Three or more parts between the dots: two dots or more.
    if (fileName.count(u'.') >= 2 && isOneOf(pathExtension(fileName).toLower(), executableExtensions)) {
        risk.score += 15;
        risk.threats << QStringLiteral("DOUBLE_EXTENSION_EXECUTABLE");
    }
    risk.score = std::min(risk.score, 25);
    return risk;
}

QString riskLevelFor(double score)
{
    // The bounds are inclusive and tested from the top, so 75 is CRITICAL and 74 is HIGH.
    if (score >= 75)
        return QStringLiteral("CRITICAL");
    if (score >= 50)
        return QStringLiteral("HIGH");
    if (score >= 25)
        return QStringLiteral("MEDIUM");
    if (score > 0)
        return QStringLiteral("LOW");
    return QStringLiteral("CLEAN");
}

} // namespace

QStringList ThreatKnowledgeBase::matchKnownPatterns(const QString& fileName) const
{
    QStringList threats;
    for (const auto& [signature, threat] : malwareSignatures) {
        if (fileName.contains(signature))
            threats << programText(threat);
    }
    const QString lower = fileName.toLower();
    for (const QLatin1StringView extension : ransomwareExtensions) {
        if (lower.endsWith(extension)) {
            threats << QStringLiteral("RANSOMWARE_EXTENSION");
            // Each extension holds a single dot, at its start, so a name can end in at most one of
            // them and further tests would find nothing.
            break;
        }
    }
    return threats;
}

bool ThreatKnowledgeBase::matchesWhitelist(const QString& fileName) const
{
    return std::any_of(whitelistPatterns.begin(), whitelistPatterns.end(),
                       [&](QLatin1StringView pattern) { return fileName.contains(pattern); });
}

AdvancedThreatAnalyzer::AdvancedThreatAnalyzer()
{
    QList<QByteArray> apis;
    // Bit i of a later search stands for the literal at index i, so the set must be filled in the
    // table's order.
    for (const auto& api : suspiciousApis)
        apis << QByteArray(api.first.data(), api.first.size());
    m_suspiciousApis = LiteralSet(apis);
}

AdvancedAnalysisResult AdvancedThreatAnalyzer::analyzeFile(const QString& path) const
{
    return analyzeFile(ScannedFile::open(path));
}

// For an unpacked "invoice.pdf.exe" without suspicious imports, 30 points for the extension and 15
// for the name make 45: MEDIUM, with two threats and so a confidence of 20.
AdvancedAnalysisResult AdvancedThreatAnalyzer::analyzeFile(const ScannedFile& file) const
{
    const QString& name = file.fileName();
    AdvancedAnalysisResult result;
    if (file.hasContent()) {
        const BinaryAnalysisResult binary = analyzeBinary(file);
        result.executableHeader = binary.executableHeader;
        // Both entries come from the one packed test, so packed content alone brings 60 points,
        // enough for HIGH. They are present as 0 for other content and absent for a file without
        // content.
        result.indicators.insert(QStringLiteral("entropy"), binary.isPacked ? 35 : 0);
        result.indicators.insert(QStringLiteral("packedDetection"), binary.isPacked ? 25 : 0);
        if (binary.isPacked)
            result.threats << QStringLiteral("PACKED_EXECUTABLE");
        if (!binary.suspiciousImports.isEmpty()) {
            // Four names reach the limit of 20 points; further ones are still listed as threats.
            result.indicators.insert(QStringLiteral("suspiciousImports"),
                                     std::min<qsizetype>(20, 5 * binary.suspiciousImports.size()));
            result.threats << binary.suspiciousImports;
        }
    }
    if (checkMimeMismatch(name)) {
        result.indicators.insert(QStringLiteral("mimeMismatch"), 30);
        result.threats << QStringLiteral("MIME_TYPE_MISMATCH");
    }
    const FilenameRisk nameRisk = assessFilenameRisk(name);
    result.indicators.insert(QStringLiteral("filenameRisk"), nameRisk.score);
    result.threats << nameRisk.threats;
    const QStringList known = m_knowledgeBase.matchKnownPatterns(name);
    result.indicators.insert(QStringLiteral("knownPatterns"), 8 * known.size());
    result.threats << known;

    // Comes after the tests because it overwrites score, level and threats whatever they found.
    // The indicators and executableHeader stay as gathered, so here the indicators need not add up
    // to the score.
    if (m_knowledgeBase.matchesWhitelist(name)) {
        result.riskScore = 0;
        result.riskLevel = QStringLiteral("CLEAN");
        result.threats = QStringList {QStringLiteral("WHITELISTED")};
        result.confidence = 99;
        result.whitelisted = true;
        return result;
    }

    // Every entry of the map counts as points, so a value stored there merely for information
    // would raise the score.
    const double total = std::accumulate(result.indicators.cbegin(), result.indicators.cend(), 0.0);
    result.riskScore = std::min(total, 100.0);
    result.riskLevel = riskLevelFor(result.riskScore);
    result.confidence = std::min<double>(95, 10.0 * double(result.threats.size()));
    return result;
}

BinaryAnalysisResult AdvancedThreatAnalyzer::analyzeBinary(const ScannedFile& file) const
{
    BinaryAnalysisResult binary;
    binary.entropy = file.entropy();
    binary.isPacked = binary.entropy > 7.5;
    binary.executableHeader = file.contentSize() > 64 && file.leadingBytes().startsWith("MZ");
    if (binary.executableHeader)
        binary.suspiciousImports = findSuspiciousImports(file);
    return binary;
}

QStringList AdvancedThreatAnalyzer::findSuspiciousImports(const ScannedFile& file) const
{
    QStringList threats;
    if (!file.isValidUtf8())
        return threats;
    const quint64 found = file.findLiterals(m_suspiciousApis);
    // Threats come out in table order, not by their place in the file. The 1 is widened before the
    // shift so that the mask has the full 64 bits.
    for (std::size_t i = 0; i < suspiciousApis.size(); ++i) {
        if (found & (quint64(1) << i))
            threats << programText(suspiciousApis[i].second);
    }
    return threats;
}
