#include "engine/ScanEngine.h"

#include "engine/InOrderWork.h"
#include "engine/ScannedFile.h"
#include "platform/Console.h"
#include "platform/DirectoryListing.h"
#include "platform/Uuid.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Static text, never freed: a string over it copies nothing and counts no references, however
// many findings of how many scanning threads share it.
QString programText(QStringView text)
{
    return QString::fromRawData(text.data(), text.size());
}

// The name patterns: a word, the finding it makes and that finding's description.
struct NamePattern {
    QStringView word;
    QStringView finding;
    QStringView description;
};
constexpr NamePattern namePatterns[] = {
    {u"malware", u"MALWARE", u"Potential malware detected in filename"},
    {u"trojan", u"TROJAN", u"Potential trojan detected in filename"},
    {u"virus", u"VIRUS", u"Potential virus detected in filename"},
    {u"ransomware", u"RANSOMWARE", u"Potential ransomware detected in filename"},
    {u"spyware", u"SPYWARE", u"Potential spyware detected in filename"},
    {u"adware", u"ADWARE", u"Potential adware detected in filename"},
    {u"worm", u"WORM", u"Potential worm detected in filename"},
    {u"backdoor", u"BACKDOOR", u"Potential backdoor detected in filename"},
    {u"rootkit", u"ROOTKIT", u"Potential rootkit detected in filename"},
    {u"botnet", u"BOTNET", u"Potential botnet detected in filename"},
    {u"cryptolocker", u"CRYPTOLOCKER", u"Potential cryptolocker detected in filename"},
    {u"wannacry", u"WANNACRY", u"Potential wannacry detected in filename"},
};

// The description of an analyser finding, made once per scanning thread and threat name: the
// analyser's names come from its own few tables, and a scan of many files meets them again and
// again.
const QString& advancedDescription(const QString& threat)
{
    thread_local QHash<QString, QString> made;
    auto found = made.constFind(threat);
    if (found == made.cend())
        found = made.insert(threat, QStringLiteral("Advanced analysis detected: ") + threat);
    return *found;
}

template <typename Text>
bool isHighOrCritical(const Text& severity)
{
    return severity == QLatin1String("HIGH") || severity == QLatin1String("CRITICAL");
}

// Letters, marks and numbers of any script make up a name's words.
bool isWordCharacter(char32_t codePoint)
{
    const QChar::Category category = QChar::category(codePoint);
    return category <= QChar::Number_Other
        || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other);
}

// The words of a lower-cased name: its maximal runs of word characters.
QList<QStringView> nameWords(QStringView name)
{
    QList<QStringView> words;
    qsizetype start = -1;
    for (qsizetype i = 0; i < name.size();) {
        char32_t codePoint = name[i].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(codePoint) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(name[i], name[i + 1]);
            width = 2;
        }
        if (isWordCharacter(codePoint)) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            words.append(name.mid(start, i - start));
            start = -1;
        }
        i += width;
    }
    if (start >= 0)
        words.append(name.mid(start));
    return words;
}

// The bytes of a local file URL's path. Percent-encoded bytes that are not UTF-8 stay what they
// are, where decoding the path to text first would turn them into replacement characters.
QByteArray nativePathOf(const QUrl& url)
{
    if (!url.isLocalFile() || !url.host().isEmpty())
        return QFile::encodeName(url.toLocalFile());
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

// Of a file whose content no layer reads: whether it opened as a regular file. Its bytes, which
// were not asked for, are no part of it.
ScanReport::ContentRead openedOf(const ScannedFile& file)
{
    ScanReport::ContentRead read;
    if (!file.hasContent()) {
        read.scanned = false;
        read.whyNotScanned = file.errorString();
    }
    return read;
}

ScanReport::ContentRead contentReadOf(const ScannedFile& file)
{
    ScanReport::ContentRead read;
    if (!file.hasContent() || file.changedWhileRead()) {
        read.scanned = false;
        read.whyNotScanned = file.errorString();
    } else if (file.isCut()) {
        read.setCut(file.contentSize(), file.fileSize());
    }
    return read;
}

// The content layers print nothing themselves: the scan says what each does and found, in the
// words, order and moments a scan of one file has always printed them (a layer's first line
// before it runs, so that one reading a large file shows what it is at).
void printHeuristics(const QList<HeuristicRule>& rows)
{
    if (rows.isEmpty()) {
        console(QStringLiteral("✅ [HeuristicsDatabase] File passed all heuristic checks"));
        return;
    }
    console(QStringLiteral("⚠️  [HeuristicsDatabase] Found ") + QString::number(rows.size())
            + QStringLiteral(" matching threat rules"));
    for (const HeuristicRule& row : rows)
        console(QStringLiteral("   - Rule #") + QString::number(row.id) + QStringLiteral(": ") + row.name
                + QStringLiteral(" (Severity: ") + row.severity + QLatin1Char(')'));
}

void printAnalysis(const AdvancedAnalysisResult& analysis)
{
    if (analysis.executableHeader)
        console(QStringLiteral("🔍 [BinaryAnalysis] PE executable detected"));
    // A cleared name ends the analysis before its verdict is printed.
    if (!analysis.whitelisted)
        console(QStringLiteral("🔬 [AdvancedAnalyzer] Analysis complete - Risk: ") + analysis.riskLevel
                + QStringLiteral(" (") + QString::number(analysis.riskScore, 'f', 1) + QStringLiteral("/100)"));
}

void printRuleMatches(const QList<RuleMatch>& matches)
{
    if (matches.isEmpty())
        return;
    // "HIGH" whatever the others' severities, once none is critical.
    const bool anyCritical = std::any_of(matches.cbegin(), matches.cend(),
                                         [](const RuleMatch& match) { return match.rule.severity == ScanWords::critical; });
    console(QStringLiteral("⚠️  [RuleEngine] ") + QString::number(matches.size()) + QStringLiteral(" rules matched - ")
            + (anyCritical ? ScanWords::critical : ScanWords::high) + QStringLiteral(" PRIORITY"));
}

// A folder scan's records, added to the scan's list. Merged VirusTotal records replace their
// local record from the network thread while the folder is scanned, hence the lock. Files are
// scanned ahead of the order their records join the list in, so a verdict may come before its
// record: it is kept and takes the record's place when that joins. Once the folder is done,
// verdicts change nothing the caller holds.
class RecordList {
public:
    explicit RecordList(QList<ScanResultData>& records)
        : m_records(&records)
        , m_first(records.size())
    {
    }

    void append(ScanResultData* records, qsizetype count)
    {
        QMutexLocker lock(&m_lock);
        for (ScanResultData* record = records; record != records + count; ++record) {
            const auto early = m_early.isEmpty() ? m_early.cend() : m_early.constFind(record->id);
            if (early != m_early.cend()) {
                m_records->append(*early);
                m_early.erase(early);
            } else {
                m_records->append(std::move(*record));
            }
        }
    }

    // A record that completes one of the list (a verdict, or a look-up's end without one).
    void replace(const ScanResultData& record)
    {
        QMutexLocker lock(&m_lock);
        if (!m_records)
            return;
        // Verdicts tend to arrive soon after their file was scanned: look from the end.
        for (qsizetype i = m_records->size() - 1; i >= m_first; --i) {
            if (m_records->at(i).id == record.id) {
                (*m_records)[i] = record;
                return;
            }
        }
        m_early.insert(record.id, record);
    }

    void finish()
    {
        QMutexLocker lock(&m_lock);
        m_records = nullptr;
        m_early.clear();
    }

private:
    QMutex m_lock;
    QList<ScanResultData>* m_records;
    const qsizetype m_first;
    QHash<QString, ScanResultData> m_early;
};

// The files of a run of a folder scan, made by the worker that scanned them: their records,
// their console lines as they will be written, and where each file's lines end.
struct ScannedRun {
    std::vector<ScanResultData> records;
    std::vector<bool> notScanned;
    std::vector<qsizetype> linesEnd;
    QByteArray lines;

    void clear()
    {
        records.clear();
        notScanned.clear();
        linesEnd.clear();
        // Keeps the buffer for the next run.
        lines.resize(0);
    }
};

// How far the workers of a folder scan may run ahead of the file whose record and lines come
// next, per worker: a file in flight holds its record and lines, a kilobyte or so (its bytes
// are let go of once scanned), and room for this many keeps every worker busy past a large
// file or a worker the machine holds up.
constexpr qsizetype scanAheadPerWorker = 128;

MappedFile::Expect expectationOf(DirectoryNames::Kind kind)
{
    switch (kind) {
    case DirectoryNames::Kind::regularFile:
        return MappedFile::Expect::regularFile;
    case DirectoryNames::Kind::special:
        return MappedFile::Expect::notRegular;
    case DirectoryNames::Kind::directory:
    case DirectoryNames::Kind::other:
        break;
    }
    return MappedFile::Expect::anything;
}

} // namespace

QUrl nativeFileURL(const QByteArray& nativePath)
{
    return QUrl(QStringLiteral("file://") + QString::fromLatin1(nativePath.toPercentEncoding("/")), QUrl::StrictMode);
}

struct ScanEngine::Findings {
    QList<ThreatDetected> threats;
    // One layer name per finding made, dropped duplicates included.
    QStringList layers;

    void add(const QString& layer, const QString& name, const QString& severity, const QString& description)
    {
        // UTC: the local time zone is worked out (and its file checked) on every local-time call,
        // under a process-wide lock; screens convert when they show a time.
        threats.append(ThreatDetected{uuidText(), name, severity, description, QDateTime::currentDateTimeUtc()});
        layers.append(layer);
    }
};

ScanEngine::ScanEngine(VirusTotalService& virusTotal, qint64 maxScanBytes)
    : m_virusTotal(virusTotal)
    , m_maxScanBytes(maxScanBytes)
    , m_scanWorkers(QThread::idealThreadCount())
{
    console(QStringLiteral("📋 [RuleEngine] Loaded ") + QString::number(m_ruleEngine.rules().size())
            + QStringLiteral(" threat detection rules"));
    console(QStringLiteral("✅ [ScanEngine] Initialized with smart multi-layer detection"));
}

const QStringList& ScanEngine::threatPatterns()
{
    static const QStringList patterns = [] {
        QStringList words;
        for (const NamePattern& pattern : namePatterns)
            words << programText(pattern.word);
        return words;
    }();
    return patterns;
}

const QStringList& ScanEngine::safeExtensions()
{
    static const QStringList extensions{
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),  QStringLiteral("gif"),
        QStringLiteral("bmp"),  QStringLiteral("webp"), QStringLiteral("svg"),  QStringLiteral("ico"),
        QStringLiteral("mp4"),  QStringLiteral("mov"),  QStringLiteral("avi"),  QStringLiteral("mkv"),
        QStringLiteral("mp3"),  QStringLiteral("wav"),  QStringLiteral("flac"), QStringLiteral("pdf"),
        QStringLiteral("txt"),  QStringLiteral("md"),   QStringLiteral("doc"),  QStringLiteral("docx"),
        QStringLiteral("xls"),  QStringLiteral("xlsx"), QStringLiteral("ppt"),  QStringLiteral("pptx"),
        QStringLiteral("zip"),  QStringLiteral("rar"),  QStringLiteral("7z"),   QStringLiteral("tar"),
        QStringLiteral("gz"),
    };
    return extensions;
}

ScanResultData ScanEngine::scanFile(const QUrl& fileURL, VirusTotalUse virusTotal, const UpdateCallback& onUpdate,
                                    const UpdateCallback& onLookupFailed)
{
    const ScanSettings settings{virusTotal, m_virusTotal.isConfigured(), true, {}};
    const QString path = fileURL.toLocalFile();
    const QString fileName = fileNameOf(path);
    return scanPath(FileToScan{nativePathOf(fileURL), SharedText(path.left(path.size() - fileName.size())), fileName},
                    settings, onUpdate, onLookupFailed)
        .record;
}

ScanResultData ScanEngine::scanOpenedFile(OpenedRegularFile opened, const QByteArray& nativePath, VirusTotalUse virusTotal)
{
    const ScanSettings settings{virusTotal, m_virusTotal.isConfigured(), true, {}};
    const QString path = QFile::decodeName(nativePath);
    const QString fileName = fileNameOf(path);
    const ScanResultData record =
        scanPath(FileToScan{nativePath, SharedText(path.left(path.size() - fileName.size())), fileName,
                            MappedFile::Expect::anything, &opened},
                 settings, {}, {})
            .record;
    // Taken by the scan's one opening when it got that far; closed here otherwise.
    closeOpened(opened);
    return record;
}

ScanEngine::ScannedPath ScanEngine::scanPath(const FileToScan& target, const ScanSettings& settings,
                                             const UpdateCallback& onUpdate, const UpdateCallback& onLookupFailed)
{
    QElapsedTimer timer;
    timer.start();
    const SharedText& folder = target.folder;
    const QString& fileName = target.fileName;
    const bool safeType = !ScanReport::safeExtensionOf(fileName).isEmpty();
    Findings findings;

    const QString lowerName = fileName.toLower();
    const QList<QStringView> words = nameWords(lowerName);
    for (const NamePattern& pattern : namePatterns) {
        if (words.contains(pattern.word))
            findings.add(ScanWords::patternLayer, programText(pattern.finding), ScanWords::high,
                         programText(pattern.description));
    }

    const bool keyStored = settings.keyStored;
    const VirusTotalUse virusTotal = settings.virusTotal;
    const bool lookUpDue = keyStored && virusTotal != VirusTotalUse::Off;
    const bool layersRead = !safeType && m_useEnhancedDetection;
    // The file is opened once, for every layer that reads it and for the VirusTotal hash. A file
    // whose content nothing reads is opened all the same, without reading a byte: one that cannot
    // be opened, or is no regular file, was not scanned, whatever its name says.
    // With a look-up due, the hash is of the very bytes the layers read.
    ScannedFile file = openFile(target, layersRead || lookUpDue ? m_maxScanBytes : 0, lookUpDue);
    ScanReport::ContentRead content = openedOf(file);
    if (!safeType) {
        console(QStringLiteral("🔍 [HeuristicsDatabase] Checking file: ") + consoleName(fileName));
        const QList<HeuristicRule> rows = m_heuristicsDB.checkFile(fileName);
        printHeuristics(rows);
        for (const HeuristicRule& rule : rows) {
            if (isHighOrCritical(rule.severity))
                findings.add(ScanWords::heuristicLayer, HeuristicsDatabase::nameText(rule),
                             rule.severity == ScanWords::high ? ScanWords::high : ScanWords::critical,
                             HeuristicsDatabase::descriptionText(rule));
        }
        if (layersRead) {
            addContentFindings(file, findings);
            content = contentReadOf(file);
        }
    }

    QList<ThreatDetected> threats = removeDuplicateThreats(findings.threats);
    if (safeType) {
        const bool onlyLowSeverity = std::all_of(threats.cbegin(), threats.cend(), [](const ThreatDetected& threat) {
            return threat.severity == ScanWords::medium || threat.severity == ScanWords::low;
        });
        if (onlyLowSeverity) {
            console(QStringLiteral("ℹ️ [ScanEngine] Clearing low-severity threats for safe file type: ") + consoleName(fileName));
            threats.clear();
        }
    }
    const double duration = double(timer.nsecsElapsed()) / 1e9;
    const QString& status = threats.isEmpty() ? ScanWords::clean : ScanWords::infected;
    ScannedPath scanned;
    scanned.contentNotScanned = !content.scanned;

    if (lookUpDue) {
        console(QStringLiteral("🔍 [ScanEngine] Including VirusTotal scan for: ") + consoleName(fileName));
        scanned.record = buildResult(folder, fileName, threats, duration, status, findings.layers, std::nullopt,
                                     ScanReport::VirusTotalState::lookupInProgress, QString(), content);
        if (settings.reportIsNewest)
            setLastReport(scanned.record);
        if (onUpdate)
            onUpdate(scanned.record);
        // Every way the look-up ends rebuilds the same record with what VirusTotal said.
        const auto settle = [this, folder, fileName, threats, duration, status, layers = findings.layers, content,
                             id = scanned.record.id, onUpdate,
                             onLookupFailed](const std::optional<VirusTotalResult>& result, ScanReport::VirusTotalState state,
                                             const QString& failure = QString()) {
            const UpdateCallback& deliver = result ? onUpdate : onLookupFailed;
            if (!deliver)
                return;
            const ScanResultData record = buildResult(folder, fileName, threats, duration, status, layers, result,
                                                      state, id, content, QString(), failure);
            setLastReport(record);
            deliver(record);
        };
        const auto completion = [settle](const VirusTotalAnswer& answer) {
            const std::optional<VirusTotalResult>& result = answer.result;
            if (!result) {
                console(QStringLiteral("⚠️ [ScanEngine] VirusTotal scan failed or timed out"));
                return settle(std::nullopt, ScanReport::VirusTotalState::lookupFailed, answer.failure);
            }
            console(QStringLiteral("✅ [ScanEngine] VirusTotal results received: %1/%2")
                        .arg(result->detections)
                        .arg(result->totalEngines));
            settle(result, ScanReport::VirusTotalState::keyStored);
        };
        if (virusTotal == VirusTotalUse::LookUpAndUpload) {
            m_virusTotal.checkFileHash(file, completion,
                                       [settle] { settle(std::nullopt, ScanReport::VirusTotalState::changedBeforeUpload); });
        } else {
            // A scan that outruns VirusTotal waits here for its look-ups, unless it is stopped.
            const ScanCancellation& cancellation = settings.cancellation;
            m_virusTotal.lookUpFileHash(
                file, completion, [settle] { settle(std::nullopt, ScanReport::VirusTotalState::notUploaded); },
                [this, &cancellation] { return cancellation.isCancelled() || m_stopAll.isCancelled(); });
        }
        return scanned;
    }

    if (!keyStored)
        console(QStringLiteral("ℹ️ [ScanEngine] No VirusTotal API key - using smart multi-layer heuristics"));
    scanned.record = buildResult(folder, fileName, threats, duration, status, findings.layers, std::nullopt,
                                 keyStored ? ScanReport::VirusTotalState::keyStored
                                           : ScanReport::VirusTotalState::notConfigured,
                                 QString(), content);
    if (settings.reportIsNewest)
        setLastReport(scanned.record);
    if (onUpdate)
        onUpdate(scanned.record);
    return scanned;
}

ScannedFile ScanEngine::openFile(const FileToScan& target, qint64 limit, bool hashAlong) const
{
    ScannedFile file = target.opened
        ? ScannedFile::open(std::exchange(*target.opened, OpenedRegularFile()), target.nativePath, *target.folder,
                            target.fileName, limit)
        : ScannedFile::open(target.nativePath, *target.folder, target.fileName, limit, target.expect);
    file.searchTogether(&m_contentLiterals);
    if (hashAlong)
        VirusTotalService::hashAlong(file);
    return file;
}

void ScanEngine::addContentFindings(const ScannedFile& file, Findings& findings) const
{
    console(QStringLiteral("🔬 [AdvancedAnalyzer] Starting comprehensive threat analysis: ") + consoleName(file.fileName()));
    const AdvancedAnalysisResult analysis = m_advancedAnalyzer.analyzeFile(file);
    printAnalysis(analysis);
    // A score that is not a number fails the comparison, as it should.
    if (analysis.riskScore >= 50.0 && isHighOrCritical(analysis.riskLevel)) {
        for (const QString& threat : analysis.threats)
            findings.add(ScanWords::advancedLayer, threat, analysis.riskLevel, advancedDescription(threat));
    }
    console(QStringLiteral("🔍 [RuleEngine] Matching ") + QString::number(m_ruleEngine.rules().size())
            + QStringLiteral(" rules against: ") + consoleName(file.fileName()));
    const QList<RuleMatch> matches = m_ruleEngine.matchRules(file);
    printRuleMatches(matches);
    for (const RuleMatch& match : matches) {
        if (match.confidence >= 0.7 && isHighOrCritical(match.rule.severity))
            findings.add(ScanWords::ruleEngineLayer, match.rule.name, match.rule.severity, match.rule.description);
    }
}

ScanResultData ScanEngine::makeScanResult(const QUrl& fileURL, const QString& fileName,
                                          const QList<ThreatDetected>& findings, double duration, const QString& status,
                                          const QStringList& layers, const std::optional<VirusTotalResult>& virusTotal,
                                          const QString& id)
{
    const ScanReport::VirusTotalState state = m_virusTotal.isConfigured() ? ScanReport::VirusTotalState::keyStored
                                                                          : ScanReport::VirusTotalState::notConfigured;
    const QString path = fileURL.toLocalFile();
    const QString pathName = fileNameOf(path);
    // The name given need not be the path's own.
    const ScanResultData record =
        buildResult(SharedText(path.left(path.size() - pathName.size())), fileName, findings, duration, status, layers,
                    virusTotal, state, id, {}, fileName == pathName ? QString() : path);
    setLastReport(record);
    return record;
}

ScanResultData ScanEngine::buildResult(const SharedText& folder, const QString& fileName,
                                       const QList<ThreatDetected>& findings, double duration, const QString& status,
                                       const QStringList& layers, const std::optional<VirusTotalResult>& virusTotal,
                                       ScanReport::VirusTotalState state, const QString& id,
                                       const ScanReport::ContentRead& content, const QString& wholePath,
                                       const QString& virusTotalFailure) const
{
    ScanResultData record;
    record.id = id.isEmpty() ? uuidText() : id;
    record.fileName = fileName;
    if (wholePath.isEmpty())
        record.setFolder(folder);
    else
        record.setFilePath(wholePath);
    record.threatCount = findings.size();
    record.threats = findings;
    record.scanTime = QDateTime::currentDateTimeUtc();
    record.duration = duration;
    record.setStatus(status);
    record.content = content;
    if (virusTotal) {
        record.setVirusTotalFigures(virusTotal->detections, virusTotal->totalEngines);
        record.virusTotalStatus = virusTotal->status;
        state = ScanReport::VirusTotalState::verdict;
    }
    record.reportFromFields(layers, state, virusTotalFailure);
    return record;
}

QList<ThreatDetected> ScanEngine::removeDuplicateThreats(const QList<ThreatDetected>& threats)
{
    QList<ThreatDetected> kept;
    // The record keeps this list for the rest of the scan: no room to grow.
    kept.reserve(threats.size());
    QSet<QString> seen;
    for (const ThreatDetected& threat : threats) {
        const QString name = threat.name.toLower();
        if (seen.contains(name))
            continue;
        seen.insert(name);
        kept.append(threat);
    }
    return kept;
}

void ScanEngine::setScanWorkers(int workers)
{
    m_scanWorkers.store(qMax(1, workers), std::memory_order_relaxed);
}

ScanOutcome ScanEngine::scanDirectory(const QString& folderPath, VirusTotalUse virusTotal, const ScanControl& control)
{
    QList<ScanResultData> records;
    ScanOutcome outcome = scanFolder(folderPath, virusTotal, control, records);
    outcome.results = std::move(records);
    return outcome;
}

ScanOutcome ScanEngine::scanFolder(const QString& folderPath, VirusTotalUse virusTotal, const ScanControl& control,
                                   QList<ScanResultData>& results)
{
    ScanOutcome outcome;
    console(QStringLiteral("📁 [ScanEngine] Scanning directory: ") + consoleName(folderPath));
    if (!QFileInfo::exists(folderPath)) {
        console(QStringLiteral("⚠️ [ScanEngine] Directory does not exist: ") + consoleName(folderPath));
        return outcome;
    }
    const DirectoryNames listing = listDirectoryNames(folderPath);
    // Shared with the update callbacks, which may outlive this call.
    auto records = std::make_shared<RecordList>(results);
    const qsizetype firstRecord = results.size();
    if (!listing.ok) {
        console(QStringLiteral("❌ [ScanEngine] Error scanning directory: ") + consoleName(listing.errorString));
        outcome.resultMessage = QStringLiteral("Error scanning directory: ") + listing.errorString;
        setLastResultMessage(outcome.resultMessage);
    } else {
        console(QStringLiteral("📋 [ScanEngine] Found %1 items in directory").arg(listing.size()));
        // A local record reaches the update callback before it is in the list, so only a record
        // with VirusTotal's verdict can have one to replace: the others need no search.
        const UpdateCallback replaceVerdict = [records](const ScanResultData& record) {
            if (record.virusTotalStatus)
                records->replace(record);
        };
        const UpdateCallback replaceLookUpEnd = [records](const ScanResultData& record) { records->replace(record); };
        // Names are opened by the bytes the folder gave: decoded names may name no file.
        QByteArray nativeFolder = QFile::encodeName(folderPath);
        if (!nativeFolder.endsWith('/'))
            nativeFolder += '/';
        // Every record of the folder shares this text.
        const SharedText prefix(folderPath.endsWith(QLatin1Char('/')) ? folderPath : folderPath + QLatin1Char('/'));
        std::vector<qsizetype> files;
        for (qsizetype i = 0; i < listing.size(); ++i) {
            if (listing.kind(i) != DirectoryNames::Kind::directory)
                files.push_back(i);
        }
        const qsizetype fileCount = qsizetype(files.size());
        results.reserve(results.size() + fileCount);
        const auto stop = [this, &control] { return stopRequested(control); };
        const ScanSettings settings{virusTotal, m_virusTotal.isConfigured(), false, control.cancellation};

        // On a worker: the file's record and its lines, as they will be written.
        const auto scan = [&](qsizetype index, ScannedRun& run) {
            const qsizetype entry = files[size_t(index)];
            const char* nativeName = listing.nativeName(entry);
            QByteArray nativePath = nativeFolder;
            nativePath.append(nativeName, listing.nativeNameSize(entry));
            const FileToScan file{std::move(nativePath), prefix, QFile::decodeName(nativeName),
                                  expectationOf(listing.kind(entry))};
            {
                ConsoleHold hold(run.lines);
                ScannedPath scanned = scanPath(file, settings, replaceVerdict, replaceLookUpEnd);
                console(QStringLiteral("  ✓ Scanned: ") + consoleName(file.fileName) + QStringLiteral(" - ")
                        + scanned.record.status());
                run.records.push_back(std::move(scanned.record));
                run.notScanned.push_back(scanned.contentNotScanned);
            }
            run.linesEnd.push_back(run.lines.size());
        };

        // On this thread, in listing order: what was delivered since the last time is written
        // out, its records join the list and the shared fields hear of it, a run at a time, or
        // a file at a time for a caller who hears of each.
        const auto deliver = [&](qsizetype, qsizetype done, ScannedRun& run) {
            qsizetype written = 0;
            const auto writeOut = [&](qsizetype upTo) {
                if (upTo == written)
                    return;
                const qsizetype from = written == 0 ? 0 : run.linesEnd[size_t(written - 1)];
                writeHeldLines(QByteArrayView(run.lines).sliced(from, run.linesEnd[size_t(upTo - 1)] - from));
                const ScanResultData& last = run.records[size_t(upTo - 1)];
                {
                    QMutexLocker lock(&m_fieldsLock);
                    m_filesScanned += upTo - written;
                    m_currentFile = last.fileName;
                    m_lastReport = last;
                }
                records->append(run.records.data() + written, upTo - written);
                written = upTo;
            };
            qsizetype delivered = 0;
            for (; delivered < done && !stop(); ++delivered) {
                const ScanResultData& record = run.records[size_t(delivered)];
                ++outcome.filesScanned;
                outcome.filesNotScanned += run.notScanned[size_t(delivered)] ? 1 : 0;
                outcome.threatsFound += record.threatCount >= 1 ? 1 : 0;
                if (control.onProgress) {
                    const QString name = record.fileName;
                    writeOut(delivered + 1);
                    control.onProgress(outcome.filesScanned, name);
                }
            }
            writeOut(delivered);
            return delivered == done;
        };
        forEachInOrder<ScannedRun>(fileCount, scanWorkers(), scanAheadPerWorker * scanWorkers(), stop, scan, deliver);
        outcome.cancelled = stop() && outcome.filesScanned < fileCount;
    }
    records->finish();
    console(QStringLiteral("✅ [ScanEngine] Directory scan complete: %1 files scanned").arg(results.size() - firstRecord));
    return outcome;
}

ScanOutcome ScanEngine::fullSystemScan(VirusTotalUse virusTotal, const ScanControl& control)
{
    {
        QMutexLocker lock(&m_fieldsLock);
        ++m_fullScansRunning;
        m_filesScanned = 0;
        m_threatsFound = 0;
    }
    QElapsedTimer timer;
    timer.start();
    console(QStringLiteral("🔍 [ScanEngine] Starting full system scan..."));

    // The user's own folders, so that localised names ("Téléchargements") are found.
    const QStandardPaths::StandardLocation locations[] = {
        QStandardPaths::DownloadLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DesktopLocation};
    ScanOutcome outcome;
    // The caller hears the count of the whole scan, not of the folder.
    ScanControl folderControl{control.cancellation, {}};
    if (control.onProgress) {
        folderControl.onProgress = [&outcome, &control](qint64 inFolder, const QString& currentFile) {
            control.onProgress(outcome.filesScanned + inFolder, currentFile);
        };
    }
    for (const QStandardPaths::StandardLocation location : locations) {
        if (stopRequested(control)) {
            outcome.cancelled = true;
            break;
        }
        const QString folder = QStandardPaths::writableLocation(location);
        console(QStringLiteral("📂 [ScanEngine] Scanning path: ") + consoleName(folder));
        // The folders' records go into one list, which grows in place as they come.
        const ScanOutcome part = scanFolder(folder, virusTotal, folderControl, outcome.results);
        outcome.filesScanned += part.filesScanned;
        outcome.filesNotScanned += part.filesNotScanned;
        outcome.threatsFound += part.threatsFound;
        outcome.cancelled = part.cancelled;
        QMutexLocker lock(&m_fieldsLock);
        m_threatsFound += part.threatsFound;
    }
    {
        QMutexLocker lock(&m_fieldsLock);
        --m_fullScansRunning;
    }
    const double duration = double(timer.nsecsElapsed()) / 1e9;

    outcome.resultMessage = ScanReport::fullSystem(outcome.filesScanned, outcome.threatsFound, duration,
                                                   virusTotal != VirusTotalUse::Off, m_virusTotal.isConfigured(),
                                                   unreadFilesOf(outcome.results));
    setLastResultMessage(outcome.resultMessage);
    if (outcome.cancelled)
        console(QStringLiteral("⏹️ [ScanEngine] Scan stopped before its end"));
    console(QStringLiteral("📊 [ScanEngine] Scan complete: %1 files, %2 threats")
                .arg(outcome.filesScanned)
                .arg(outcome.threatsFound));
    return outcome;
}

void ScanEngine::setLastResultMessage(const QString& message)
{
    QMutexLocker lock(&m_fieldsLock);
    m_lastReport = message;
}

void ScanEngine::setLastReport(const ScanResultData& record)
{
    QMutexLocker lock(&m_fieldsLock);
    m_lastReport = record;
}

bool ScanEngine::isScanning() const
{
    QMutexLocker lock(&m_fieldsLock);
    return m_fullScansRunning > 0;
}

QString ScanEngine::currentFile() const
{
    QMutexLocker lock(&m_fieldsLock);
    return m_currentFile;
}

qint64 ScanEngine::filesScanned() const
{
    QMutexLocker lock(&m_fieldsLock);
    return m_filesScanned;
}

qint64 ScanEngine::threatsFound() const
{
    QMutexLocker lock(&m_fieldsLock);
    return m_threatsFound;
}

QString ScanEngine::lastResultMessage() const
{
    std::variant<QString, ScanResultData> last;
    {
        QMutexLocker lock(&m_fieldsLock);
        last = m_lastReport;
    }
    // Built outside the lock: a record's report is made when asked for.
    if (const ScanResultData* record = std::get_if<ScanResultData>(&last))
        return record->resultMessage();
    return std::get<QString>(last);
}
