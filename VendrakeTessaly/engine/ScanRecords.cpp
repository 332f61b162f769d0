#include "engine/ScanRecords.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace {

// Times travel as ISO 8601 in UTC with milliseconds.
QJsonValue timeValue(const QDateTime& time)
{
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
    if (!(std::abs(number) <= exactLimit) || std::trunc(number) != number)
        return std::nullopt;
    return qint64(number);
}

// An optional key: absent is fine, present with the wrong type is not.
template <typename T, typename Read>
bool readOptional(const QJsonObject& object, const char* key, std::optional<T>& out, Read read)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    out = read(value);
    return out.has_value();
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

QJsonObject ScanResultData::toJson() const
{
    QJsonArray threatArray;
    for (const ThreatDetected& threat : threats)
        threatArray.append(threat.toJson());
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("fileName"), fileName},
        {QStringLiteral("filePath"), filePath},
        {QStringLiteral("threatCount"), threatCount},
        {QStringLiteral("threats"), threatArray},
        {QStringLiteral("scanTime"), timeValue(scanTime)},
        {QStringLiteral("duration"), duration},
        {QStringLiteral("status"), status},
        {QStringLiteral("resultMessage"), resultMessage},
    };
    if (virusTotalDetections)
        object.insert(QStringLiteral("virusTotalDetections"), *virusTotalDetections);
    if (virusTotalTotalEngines)
        object.insert(QStringLiteral("virusTotalTotalEngines"), *virusTotalTotalEngines);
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
    for (const QJsonValue& value : threats.toArray()) {
        const auto threat = value.isObject() ? ThreatDetected::fromJson(value.toObject()) : std::nullopt;
        if (!threat)
            return std::nullopt;
        record.threats.append(*threat);
    }
    if (!readOptional(object, "virusTotalDetections", record.virusTotalDetections, integerFrom)
        || !readOptional(object, "virusTotalTotalEngines", record.virusTotalTotalEngines, integerFrom)
        || !readOptional(object, "virusTotalStatus", record.virusTotalStatus, textFrom))
        return std::nullopt;
    record.id = *id;
    record.fileName = *fileName;
    record.filePath = *filePath;
    record.threatCount = *threatCount;
    record.scanTime = *scanTime;
    record.duration = duration.toDouble();
    record.status = *status;
    record.resultMessage = *resultMessage;
    return record;
}

InfectedFindings infectedFindings(const QList<ScanResultData>& results)
{
    InfectedFindings infected;
    for (const ScanResultData& result : results) {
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
    if (!result.content.scanned)
        return FileVerdict::notScanned;
    return result.content.cut ? FileVerdict::partlyScanned : FileVerdict::clean;
}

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
