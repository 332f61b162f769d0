/*
 * Probes a list of web addresses with HEAD requests and grades the answers. A Test object sends
 * the probes one by one, each started from the end of the one before, and collects round-trip
 * times and a count of losses. At the end these go through measurementOf() and rate(), two
 * functions without side effects, and publish() puts the outcome into the model. The Test then
 * deletes itself.
 */
#include "tools/wireless/model/ConnectionQualityViewModel.h"

#include "platform/TimeSource.h"
#include "platform/Uuid.h"
#include "tools/wireless/model/HttpAnswer.h"

#include <QNetworkRequest>

#include <algorithm>
#include <cmath>

namespace {

// Also part of the divisor of the loss share in measurementOf().
constexpr int probesPerTarget = 2;

const QString good = QStringLiteral("successGreen");
const QString warning = QStringLiteral("warningAmber");
const QString bad = QStringLiteral("dangerRed");

QualityMetric metric(const QString& name, const QString& value, const QString& status, const QString& color)
{
    // Every row gets an id of its own, so rows of two tests do not share one.
    return {uuidText(), name, value, status, color};
}

// Without an answer there is no figure to grade: the row says so instead of showing a 0 that
// would read as an excellent connection.
QualityMetric noResponse(const QString& name)
{
    return metric(name, QStringLiteral("N/A"), QStringLiteral("❌ No Response"), bad);
}

} // namespace

// One test: the probes strictly one after the other, then the rating. It belongs to the model;
// a model released mid-test takes its test and the request under way with it.
class ConnectionQualityViewModel::Test : public QObject {
public:
    explicit Test(ConnectionQualityViewModel& model)
        : QObject(&model)
        , m_model(model)
        , m_targets(model.m_targets)
    {
    }

    // Steps through targets and attempts: with two targets the order is (0, 0), (0, 1), (1, 0),
    // (1, 1).
    void probe(qsizetype target, int attempt)
    {
        // An unusable address sends nothing and adds no failure.
        while (target < m_targets.size() && !m_targets.at(target).isValid())
            ++target;
        // With no usable target at all this is reached on the first call, and the result is
        // published before runQualityTest() returns.
        if (target >= m_targets.size()) {
            m_model.publish(rate(measurementOf(m_samples, m_failures, int(m_targets.size()))));
            // Deferred, because this usually runs inside the end handler of the last probe, which
            // belongs to this object.
            deleteLater();
            return;
        }
        const QDateTime start = m_model.m_clock.now();
        // The probe's time bounds the whole exchange, redirects included, and also a peer that
        // keeps it going one byte at a time.
        const int timeoutMs = m_model.m_probeTimeoutMs;
        BoundedReply* request = BoundedReply::send(m_model.m_network, QNetworkRequest(m_targets.at(target)), "HEAD", {},
            m_model.m_clock, {timeoutMs, timeoutMs}, this);
        request->onEnded([this, start, target, attempt](const BoundedReply& answer) {
            // Exactly 200: a redirect counts by the answer it leads to, any other status is lost.
            if (answer.status() == 200)
                m_samples.append(double(start.msecsTo(m_model.m_clock.now())));
            else
                ++m_failures;
            if (attempt + 1 < probesPerTarget)
                probe(target, attempt + 1);
            else
                probe(target + 1, 0);
        });
    }

private:
    ConnectionQualityViewModel& m_model;
    // A copy, so the indexes stay valid if the model is given other targets during the test.
    const QList<QUrl> m_targets;
    QList<double> m_samples;
    int m_failures = 0;
};

ConnectionQualityViewModel::ConnectionQualityViewModel(QList<QUrl> targets, int probeTimeoutMs, QObject* parent)
    : ConnectionQualityViewModel(std::move(targets), TimeSource::system(), probeTimeoutMs, parent)
{
}

// The clock is kept as a reference and must outlive the model.
ConnectionQualityViewModel::ConnectionQualityViewModel(QList<QUrl> targets, TimeSource& clock, int probeTimeoutMs, QObject* parent)
    : QObject(parent)
    , m_targets(std::move(targets))
    , m_clock(clock)
    , m_probeTimeoutMs(probeTimeoutMs)
{
    // The score line is built from score and rating together, so a change of either has to
    // announce it; a result that changes both announces it twice.
    connect(this, &ConnectionQualityViewModel::qualityScoreChanged, this, &ConnectionQualityViewModel::scoreLineChanged);
    connect(this, &ConnectionQualityViewModel::qualityRatingChanged, this, &ConnectionQualityViewModel::scoreLineChanged);
}

ConnectionQualityViewModel::~ConnectionQualityViewModel() = default;

// A score of 90 gives "4.5", while starsOf() divides whole numbers and lights 4 stars.
QString ConnectionQualityViewModel::scoreLineOf(int score, const QString& rating)
{
    return QString::asprintf("%.1f", score / 20.0) + QStringLiteral(" - ") + rating;
}

void ConnectionQualityViewModel::runQualityTest()
{
    setTesting(true);
    m_metrics.clear();
    setScore(0);
    (new Test(*this))->probe(0, 0);
}

// Jitter here is the mean distance from the average, so the order of samples does not matter.
// Samples of 40, 60, 80 and 100 ms average 70 and deviate by 30, 10, 10 and 30, which makes 20.
// With three targets and two failures the loss is 2 / 6.
QualityMeasurement ConnectionQualityViewModel::measurementOf(const QList<double>& samplesMs, int failures, int targetCount)
{
    // The empty result has neither latency nor jitter and a loss of 1. Returning here also avoids
    // dividing by zero samples.
    if (samplesMs.isEmpty())
        return {};
    double sum = 0;
    for (double sample : samplesMs)
        sum += sample;
    const double average = sum / samplesMs.size();
    double deviations = 0;
    for (double sample : samplesMs)
        deviations += std::abs(sample - average);
    // Every target counts in the divisor, also one whose address was unusable.
    return {average, deviations / samplesMs.size(), double(failures) / (probesPerTarget * targetCount)};
}

// Latency sets the starting score, then jitter and loss take points off. For 100 ms, 35 ms jitter
// and one probe in six lost: 100, less 10 for jitter, less 40 for a loss of 16.67 %, leaves 50, a
// "Fair Connection".
QualityRating ConnectionQualityViewModel::rate(const QualityMeasurement& m)
{
    QualityRating result;
    int score = 0;
    const bool answered = m.latencyMs.has_value();

    if (answered) {
        const double latency = *m.latencyMs;
        const QString value = QString::asprintf("%.0f ms", latency);
        if (latency < 60) {
            result.metrics.append(metric(QStringLiteral("Latency"), value, QStringLiteral("✅ Excellent"), good));
            score = 100;
        } else if (latency < 150) {
            result.metrics.append(metric(QStringLiteral("Latency"), value, QStringLiteral("✅ Good"), good));
            score = 100;
        } else if (latency < 300) {
            result.metrics.append(metric(QStringLiteral("Latency"), value, QStringLiteral("✅ Fair"), warning));
            score = 90;
        } else {
            result.metrics.append(metric(QStringLiteral("Latency"), value, QStringLiteral("✅ Poor"), bad));
            score = 70;
        }

        const double jitter = m.jitterMs.value_or(0);
        const QString jitterValue = QString::asprintf("%.0f ms", jitter);
        if (jitter < 20)
            result.metrics.append(metric(QStringLiteral("Jitter"), jitterValue, QStringLiteral("✅ Stable"), good));
        else if (jitter < 50)
            result.metrics.append(metric(QStringLiteral("Jitter"), jitterValue, QStringLiteral("✅ Acceptable"), warning));
        else
            result.metrics.append(metric(QStringLiteral("Jitter"), jitterValue, QStringLiteral("✅ Unstable"), warning));
        // These limits differ from those of the row above: 25 ms reads "Acceptable" at no cost, 35
        // ms reads the same but costs 10. The two deductions add up, so 120 ms costs 30.
        if (jitter > 30)
            score -= 10;
        if (jitter > 100)
            score -= 20;
    } else {
        result.metrics.append(noResponse(QStringLiteral("Latency")));
        result.metrics.append(noResponse(QStringLiteral("Jitter")));
    }

    const double lossPercent = m.loss * 100;
    // Cut off, not rounded: 16.67 is shown as 16.
    const QString truncated = QString::number(qint64(lossPercent));
    // An exact comparison works because no failures give exactly 0.
    if (lossPercent == 0) {
        result.metrics.append(metric(QStringLiteral("Packet Loss"), QStringLiteral("None"), QStringLiteral("✅ Perfect"), good));
    } else if (lossPercent <= 15) {
        // One lost probe of eight is 12.5 % and lands here as "Low (12%)"; one of six is already
        // high.
        result.metrics.append(metric(QStringLiteral("Packet Loss"), QStringLiteral("Low (%1%)").arg(truncated), QStringLiteral("⚠️ Detected"), warning));
        score -= 10;
    } else {
        result.metrics.append(metric(QStringLiteral("Packet Loss"), QStringLiteral("High (%1%)").arg(truncated), QStringLiteral("⚠️ Detected"), bad));
        score -= 40;
    }

    // Half a point goes per millisecond of jitter and one per percent of loss: 20 ms without loss
    // gives 90 %. This fills its row only and does not enter the score.
    const double stability = std::max(0.0, 100 - 0.5 * m.jitterMs.value_or(0) - lossPercent);
    const QString stabilityValue = QString::asprintf("%.0f%%", stability);
    if (stability > 80)
        result.metrics.append(metric(QStringLiteral("Stability"), stabilityValue, QStringLiteral("✅ Stable"), good));
    else
        result.metrics.append(metric(QStringLiteral("Stability"), stabilityValue, QStringLiteral("⚠️ Fluctuating"), stability > 60 ? warning : bad));

    // Needed when nothing was answered: the score starts at 0 there and a total loss takes it to
    // -40.
    result.score = std::max(0, score);
    if (result.score >= 90)
        result.rating = QStringLiteral("Excellent Connection");
    else if (result.score >= 70)
        result.rating = QStringLiteral("Good Connection");
    else if (result.score >= 50)
        result.rating = QStringLiteral("Fair Connection");
    else
        result.rating = QStringLiteral("Poor Connection");
    return result;
}

// isTesting drops last, so whoever waits for it finds rows, score and rating already in place.
void ConnectionQualityViewModel::publish(const QualityRating& rating)
{
    m_metrics.reset(rating.metrics);
    setScore(rating.score);
    if (m_qualityRating != rating.rating) {
        m_qualityRating = rating.rating;
        emit qualityRatingChanged();
    }
    setTesting(false);
}

void ConnectionQualityViewModel::setTesting(bool testing)
{
    if (m_isTesting == testing)
        return;
    m_isTesting = testing;
    emit isTestingChanged();
}

// The signal also serves the lit stars, which can be announced without changing, as from 80 to 90.
void ConnectionQualityViewModel::setScore(int score)
{
    if (m_qualityScore == score)
        return;
    m_qualityScore = score;
    emit qualityScoreChanged();
}
