/*
 * Converts findings and scan records to JSON and back, and packs a record's status, report layers
 * and rare facts into small fields. Setters that touch the rare facts copy them out, change the
 * copy and hand it to setRare, which drops the storage once nothing is left in it. A report is
 * either a text the record was given or one composed from its fields when read; JSON stores the
 * finished text, so a record read back keeps that text. Reading refuses a whole record when a
 * required part is missing or malformed. The last functions judge and tally finished records.
 */
#include "engine/ScanRecords.h"

#include "engine/ScanReport.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Times travel as ISO 8601 in UTC with milliseconds.
QJsonValue timeValue(const QDateTime& time)
{
    // An invalid time becomes an empty text here, which timeFrom refuses, so a record without a
    // valid time can be written but not read back.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

std::optional<QDateTime> timeFrom(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

std::optional<QString> textFrom(const QJsonValue& value)
{
    // The type is tested first because toString() answers a number or a missing key with an empty
    // text, which would then pass as a real value.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> integerFrom(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Whole numbers that a JSON double carries exactly.
    constexpr double exactLimit = 9007199254740992.0; // 2^53
    const double number = value.toDouble();
    // Written as a negated comparison so that NaN, which fails every comparison, is refused too.
    // The range is tested before the cast below, as converting a double that qint64 cannot hold is
    // undefined. 3.0 passes as 3; 2.5 truncates to 2 and is refused.
    if (!(std::abs(number) <= exactLimit) || std::trunc(number) != number)
        return std::nullopt;
    return qint64(number);
}

// An optional key: absent is fine, present with the wrong type is not.
template <typename T, typename Read>
bool readOptional(const QJsonObject& object, const char* key, std::optional<T>& out, Read read)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // A JSON null counts as absent. `out` is left as the caller made it, so true does not mean
    // that a value was read.
    if (value.isUndefined() || value.isNull())
        return true;
    // A wrong type leaves `out` empty, and that emptiness is what reports the failure.
    out = read(value);
    return out.has_value();
}

// The layers a report may name, by their place in a record's list of them.
const QString* const knownLayers[] = {&ScanWords::patternLayer, &ScanWords::heuristicLayer, &ScanWords::advancedLayer,
                                      &ScanWords::ruleEngineLayer};
// Three bits hold 0 to 7, enough for the four places plus the 0 that ends a list. Four names take
// 12 of the list's 16 bits; a sixth layer would no longer fit a quint16.
constexpr int layerBits = 3;
constexpr int layerMask = (1 << layerBits) - 1;

// Each layer once, in the order of its first finding; none when a name is none of the four.
std::optional<quint16> layerList(const QStringList& layers)
{
    // Packs the first name into the lowest bits. PATTERN, RULE_ENGINE, PATTERN gives 1, then 4 <<
    // 3 = 32, and skips the repeat: 33. An empty list gives 0, which is a valid result and differs
    // from none.
    quint16 list = 0;
    int count = 0;
    quint16 seen = 0;
    for (const QString& layer : layers) {
        const auto known = std::find_if(std::begin(knownLayers), std::end(knownLayers),
                                        [&](const QString* name) { return *name == layer; });
        if (known == std::end(knownLayers))
            return std::nullopt;
        const int index = int(known - std::begin(knownLayers));
        // One bit per known layer marks it as listed. Without this skip, a file with many findings
        // would shift names past the 16 bits.
        if (seen & (1 << index))
            continue;
        seen |= quint16(1 << index);
        // The place is stored plus one, since a stored 0 would read as the end of the list.
        // `count` moves on only for names really added, so the list has no gaps.
        list |= quint16((index + 1) << (layerBits * count++));
    }
    return list;
}

// Undoes layerList, lowest bits first: 33 & 7 = 1 names PATTERN, then 33 >> 3 = 4 names
// RULE_ENGINE, and the next shift leaves 0. The order of names is part of these values, so
// reordering knownLayers changes what a packed list means.
QStringList layerNames(quint16 list)
{
    QStringList names;
    for (; list != 0; list >>= layerBits)
        names << *knownLayers[(list & layerMask) - 1];
    return names;
}

} // namespace

QJsonObject ThreatDetected::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("severity"), severity},
        {QStringLiteral("description"), description},
        {QStringLiteral("detectedAt"), timeValue(detectedAt)},
    };
}

std::optional<ThreatDetected> ThreatDetected::fromJson(const QJsonObject& object)
{
    const auto id = textFrom(object.value(QLatin1String("id")));
    const auto name = textFrom(object.value(QLatin1String("name")));
    const auto severity = textFrom(object.value(QLatin1String("severity")));
    const auto description = textFrom(object.value(QLatin1String("description")));
    const auto detectedAt = timeFrom(object.value(QLatin1String("detectedAt")));
    if (!id || !name || !severity || !description || !detectedAt)
        return std::nullopt;
    return ThreatDetected{*id, *name, *severity, *description, *detectedAt};
}

// With a shared folder the path is joined on each call, so changing fileName afterwards changes
// the path as well. After setFilePath the two are independent.
QString ScanResultData::filePath() const
{
    const QString path = m_path ? *m_path : QString();
    return m_pathIsFolder ? path + fileName : path;
}

void ScanResultData::setFilePath(const QString& path)
{
    m_path = path;
    m_pathIsFolder = false;
}

void ScanResultData::setFolder(const SharedText& folderPrefix)
{
    m_path = folderPrefix;
    m_pathIsFolder = true;
}

void ScanResultData::setRare(const Rare& rare)
{
    // Field by field rather than against an empty Rare, which some optimisers take for a value
    // read before it is made.
    const bool empty = rare.status.isEmpty() && !rare.report && !rare.detections && !rare.totalEngines
        && rare.virusTotalFailure.isEmpty();
    // A new holder replaces the old one instead of being edited, so copies of this record that
    // share the old one keep their facts. A field added to Rare must join the test above, or a
    // record holding that field alone would lose it here.
    m_rare = empty ? SharedOptional<Rare>() : SharedOptional<Rare>(rare);
}

QString ScanResultData::status() const
{
    switch (m_status) {
    case Status::clean:
        return ScanWords::clean;
    case Status::infected:
        return ScanWords::infected;
    case Status::given:
        break;
    }
    // Any other wording, including the empty status of a new record, comes from the rare facts.
    return rare().status;
}

void ScanResultData::setStatus(const QString& status)
{
    Rare kept = rare();
    // Cleared before the choice, so a custom wording set earlier does not linger and keep the rare
    // storage alive under CLEAN or INFECTED.
    kept.status.clear();
    if (status == ScanWords::clean) {
        m_status = Status::clean;
    } else if (status == ScanWords::infected) {
        m_status = Status::infected;
    } else {
        m_status = Status::given;
        kept.status = status;
    }
    setRare(kept);
}

std::optional<qint64> ScanResultData::virusTotalDetections() const
{
    return rare().detections;
}

std::optional<qint64> ScanResultData::virusTotalTotalEngines() const
{
    return rare().totalEngines;
}

void ScanResultData::setVirusTotalFigures(std::optional<qint64> detections, std::optional<qint64> totalEngines)
{
    Rare kept = rare();
    kept.detections = detections;
    kept.totalEngines = totalEngines;
    setRare(kept);
}

QString ScanResultData::resultMessage() const
{
    // A given text wins until reportFromFields is called. A record that has neither answers with
    // an empty text.
    if (!m_reportFromFields)
        return rare().report.value_or(QString());
    return report(layerNames(m_layers));
}

// Takes the layers as an argument because reportFromFields also calls it with names that m_layers
// cannot hold. The rest is read from the record as it stands at the call, so fields changed later
// change a report composed later.
QString ScanResultData::report(const QStringList& layers) const
{
    // Figures reach the report only in the verdict state; in the others it is told the state
    // alone. A missing count is passed on as 0.
    std::optional<VirusTotalResult> verdict;
    if (m_virusTotal == VirusTotalState::verdict) {
        const Rare figures = rare();
        verdict = VirusTotalResult{figures.detections.value_or(0), figures.totalEngines.value_or(0),
                                   virusTotalStatus ? *virusTotalStatus : QString()};
    }
    return ScanReport::singleFile(fileName, ScanReport::safeExtensionOf(filePath()), threats, duration, status(),
                                  layers, verdict, m_virusTotal, content, rare().virusTotalFailure);
}

QString ScanResultData::virusTotalFailure() const
{
    return rare().virusTotalFailure;
}

void ScanResultData::setResultMessage(const QString& report)
{
    m_reportFromFields = false;
    Rare kept = rare();
    // An empty report is stored as absent, which reads back the same and lets an ordinary record
    // go without rare storage.
    kept.report = report.isEmpty() ? std::nullopt : std::optional<QString>(report);
    setRare(kept);
}

void ScanResultData::reportFromFields(const QStringList& layers, VirusTotalState virusTotal,
                                      const QString& virusTotalFailure)
{
    m_virusTotal = virusTotal;
    // An unknown name yields no list. The text is then composed at once from the current fields
    // and kept, so in that case threats, status, duration and path must be set before this call.
    const std::optional<quint16> list = layerList(layers);
    m_layers = list.value_or(0);
    m_reportFromFields = true;
    Rare kept = rare();
    // Drops a text given earlier, which would otherwise stay in memory unread.
    kept.report.reset();
    // The reason is kept for a failed look-up alone, so one left from an earlier state cannot turn
    // up in a later report.
    kept.virusTotalFailure = virusTotal == VirusTotalState::lookupFailed ? virusTotalFailure : QString();
    setRare(kept);
    // Layers the report cannot name from its list: the text is made now and kept.
    if (!list)
        setResultMessage(report(layers));
}

// Compares what the accessors answer, not how it is stored: folder "/a/" with name "b" equals the
// whole path "/a/b", and a composed report equals the same text given. The report comes last
// because comparing it may mean building it twice. `content` takes part although JSON omits it, so
// a record of a cut file differs from its reloaded copy.
bool operator==(const ScanResultData& a, const ScanResultData& b)
{
    return a.id == b.id && a.fileName == b.fileName && a.threatCount == b.threatCount && a.threats == b.threats
        && a.scanTime == b.scanTime && a.duration == b.duration && a.virusTotalDetections() == b.virusTotalDetections()
        && a.virusTotalTotalEngines() == b.virusTotalTotalEngines() && a.virusTotalStatus == b.virusTotalStatus
        && a.content == b.content && a.filePath() == b.filePath() && a.status() == b.status()
        && a.resultMessage() == b.resultMessage();
}

QJsonObject ScanResultData::toJson() const
{
    QJsonArray threatArray;
    for (const ThreatDetected& threat : threats)
        threatArray.append(threat.toJson());
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("fileName"), fileName},
        {QStringLiteral("filePath"), filePath()},
        {QStringLiteral("threatCount"), threatCount},
        {QStringLiteral("threats"), threatArray},
        {QStringLiteral("scanTime"), timeValue(scanTime)},
        {QStringLiteral("duration"), duration},
        {QStringLiteral("status"), status()},
        {QStringLiteral("resultMessage"), resultMessage()},
    };
    // Copied once for both figures, since each accessor would copy the rare facts again.
    const Rare figures = rare();
    if (figures.detections)
        object.insert(QStringLiteral("virusTotalDetections"), *figures.detections);
    if (figures.totalEngines)
        object.insert(QStringLiteral("virusTotalTotalEngines"), *figures.totalEngines);
    if (virusTotalStatus)
        object.insert(QStringLiteral("virusTotalStatus"), *virusTotalStatus);
    return object;
}

std::optional<ScanResultData> ScanResultData::fromJson(const QJsonObject& object)
{
    ScanResultData record;
    const auto id = textFrom(object.value(QLatin1String("id")));
    const auto fileName = textFrom(object.value(QLatin1String("fileName")));
    const auto filePath = textFrom(object.value(QLatin1String("filePath")));
    const auto threatCount = integerFrom(object.value(QLatin1String("threatCount")));
    const QJsonValue threats = object.value(QLatin1String("threats"));
    const auto scanTime = timeFrom(object.value(QLatin1String("scanTime")));
    const QJsonValue duration = object.value(QLatin1String("duration"));
    const auto status = textFrom(object.value(QLatin1String("status")));
    const auto resultMessage = textFrom(object.value(QLatin1String("resultMessage")));
    if (!id || !fileName || !filePath || !threatCount || !threats.isArray() || !scanTime || !duration.isDouble()
        || !status || !resultMessage)
        return std::nullopt;
    // One unreadable finding refuses the whole record, so a record never comes back with part of
    // its findings.
    for (const QJsonValue& value : threats.toArray()) {
        const auto threat = value.isObject() ? ThreatDetected::fromJson(value.toObject()) : std::nullopt;
        if (!threat)
            return std::nullopt;
        record.threats.append(*threat);
    }
    std::optional<qint64> detections;
    std::optional<qint64> totalEngines;
    std::optional<QString> verdict;
    if (!readOptional(object, "virusTotalDetections", detections, integerFrom)
        || !readOptional(object, "virusTotalTotalEngines", totalEngines, integerFrom)
        || !readOptional(object, "virusTotalStatus", verdict, textFrom))
        return std::nullopt;
    record.id = *id;
    record.fileName = *fileName;
    // The folder sharing of a scan is not restored: each record read back holds its own whole
    // path.
    record.setFilePath(*filePath);
    record.threatCount = *threatCount;
    record.scanTime = *scanTime;
    record.duration = duration.toDouble();
    // These setters may run in any order, as each keeps the rare facts the others stored.
    record.setStatus(*status);
    record.setResultMessage(*resultMessage);
    record.setVirusTotalFigures(detections, totalEngines);
    record.virusTotalStatus = verdict;
    return record;
}

InfectedFindings infectedFindings(const QList<ScanResultData>& results)
{
    InfectedFindings infected;
    for (const ScanResultData& result : results) {
        // The count decides, not the list. Records with 3, 0 and 1 findings give 2 files and 4
        // threats.
        if (result.threatCount < 1)
            continue;
        ++infected.files;
        infected.threats += result.threats;
    }
    return infected;
}

FileVerdict verdictOf(const ScanResultData& result)
{
    if (result.threatCount >= 1)
        return FileVerdict::threats;
    // Tested before `cut`, so a file that was not read at all is never reported as partly scanned.
    if (!result.content.scanned)
        return FileVerdict::notScanned;
    return result.content.cut ? FileVerdict::partlyScanned : FileVerdict::clean;
}

// Findings play no part here: a file judged by its name but not read counts as notScanned, though
// verdictOf calls it threats. A file adds to one counter at most.
void UnreadFiles::add(const ScanResultData& result)
{
    if (!result.content.scanned)
        ++notScanned;
    else if (result.content.cut)
        ++partlyScanned;
}

UnreadFiles unreadFilesOf(const QList<ScanResultData>& results)
{
    UnreadFiles unread;
    for (const ScanResultData& result : results)
        unread.add(result);
    return unread;
}
