#include "tools/wireless/model/SpeedTestViewModel.h"

#include "platform/AppConfig.h"
#include "platform/Console.h"
#include "platform/MainThread.h"
#include "platform/Published.h"
#include "platform/TimeSource.h"
#include "tools/wireless/model/HttpAnswer.h"

#include <QNetworkReply>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int probeCount = 5;
constexpr int filesRead = 2;
// The live figure is published once per 100 KiB, not per byte.
constexpr qint64 liveFigureBytes = 100 * 1024;
constexpr qint64 uploadBytes = 1000000;

QString twoDecimals(double value)
{
    return QString::asprintf("%.2f", value);
}

QString wholeNumber(double value)
{
    return QString::asprintf("%.0f", value);
}

} // namespace

SpeedTestEndpoints SpeedTestEndpoints::fromConfig(const AppConfig& config)
{
    SpeedTestEndpoints endpoints;
    endpoints.latencyURL = config.speedTestLatencyURL;
    endpoints.fileURLs = config.speedTestFileURLs;
    endpoints.uploadURL = config.speedTestUploadURL;
    return endpoints;
}

// One run of the three steps, each going on only from the end of a request of its own. It
// belongs to the model; Stop cancels it, which abandons the request under way and leaves the run
// nothing that could publish or send again.
class SpeedTestViewModel::Run : public QObject {
public:
    explicit Run(SpeedTestViewModel& model)
        : QObject(&model)
        , m_model(model)
    {
    }

    void start()
    {
        step(QStringLiteral("Testing ping..."));
        progress(0.1);
        // The five probes share one deadline: a peer answering slowly, or without end, ends
        // the step there, with the probe under way counted as failed.
        const int limitMs = m_model.m_endpoints.latencyTimeLimitMs;
        m_model.m_clock.after(limitMs, this, [this, limitMs] {
            if (std::exchange(m_latencyOver, true))
                return;
            if (m_request)
                m_request->overrun(BoundedReply::deadlinePassed(limitMs));
        });
        probe(0);
    }

    // Abandons the request under way; from here on the run publishes nothing and starts
    // nothing, also when Stop came from inside one of its own publications.
    void cancel()
    {
        m_cancelled = true;
        if (m_request)
            m_request->abandon();
        deleteLater();
    }

private:
    // Each publication of the run, dropped once it is cancelled.
    void progress(double value)
    {
        if (!m_cancelled)
            m_model.setProgress(value);
    }
    void step(const QString& text)
    {
        if (!m_cancelled)
            m_model.setCurrentTest(text);
    }

    BoundedReply* send(const QUrl& url, const QByteArray& method, int deadlineMs, const QByteArray& body = {}, const QByteArray& contentType = {})
    {
        QNetworkRequest request(url);
        if (!contentType.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        m_request = BoundedReply::send(m_model.m_network, request, method, body, m_model.m_clock,
            {m_model.m_endpoints.requestTimeoutMs, deadlineMs}, this);
        return m_request;
    }

    QDateTime now() const { return m_model.m_clock.now(); }
    qint64 msecsSince(const QDateTime& start) const { return start.msecsTo(now()); }

    void failedStep(const QString& step, const QString& why)
    {
        if (m_cancelled)
            return;
        m_failures.append(QStringLiteral("%1 failed: %2").arg(step, why));
        m_model.setErrorMessage(m_failures.join(QLatin1Char('\n')));
    }

    void probe(int index)
    {
        if (m_cancelled)
            return;
        if (index == probeCount || m_latencyOver) {
            latencyMeasured();
            return;
        }
        const QDateTime start = now();
        BoundedReply* request = send(m_model.m_endpoints.latencyURL, "GET", 0);
        request->onEnded([this, start, index](const BoundedReply& answer) {
            if (answer.status() == 200) {
                m_latencies.append(double(msecsSince(start)));
            } else {
                m_lastFailure = answer.failure();
                if (answer.status() == 0)
                    console(QStringLiteral("Ping test error: ") + m_lastFailure);
            }
            progress(0.1 + (index + 1) / double(probeCount) * 0.1);
            probe(index + 1);
        });
    }

    void latencyMeasured()
    {
        if (m_cancelled)
            return;
        m_latencyOver = true;
        if (const std::optional<Latency> latency = latencyOf(m_latencies))
            m_model.setLatency(wholeNumber(latency->mean), wholeNumber(latency->jitter));
        else
            failedStep(QStringLiteral("Ping test"), m_lastFailure);
        m_lastFailure.clear();
        step(QStringLiteral("Testing download..."));
        progress(0.3);
        download(0);
    }

    void download(int position)
    {
        if (m_cancelled)
            return;
        const QList<QUrl>& files = m_model.m_endpoints.fileURLs;
        if (position >= std::min<qsizetype>(filesRead, files.size())) {
            downloadMeasured();
            return;
        }
        const QUrl url = files.at(position);
        if (!url.isValid()) {
            download(position + 1);
            return;
        }
        const QDateTime start = now();
        const int limitMs = m_model.m_endpoints.fileTimeLimitMs;
        // The file is cut once more than its time has passed: its deadline, also when no byte
        // comes, and a look at the clock after each piece.
        BoundedReply* request = send(url, "GET", limitMs + 1);
        request->onReceived([this, request, start, position, limitMs](qint64) {
            // An error page is not a speed: its bytes are read and dropped, and the file fails.
            if (!isSuccess(*request))
                return;
            const qint64 elapsedMs = msecsSince(start);
            if (request->bytes() / liveFigureBytes > m_counted / liveFigureBytes && elapsedMs > 0) {
                if (!m_cancelled)
                    m_model.setDownload(megabitsPerSecond(request->bytes() / liveFigureBytes * liveFigureBytes, elapsedMs / 1000.0));
                progress(0.3 + position * 0.5 * 0.3);
            }
            m_counted = request->bytes();
            if (elapsedMs > limitMs)
                request->overrun(QString());
        });
        request->onEnded([this, start, position](const BoundedReply& answer) {
            const qint64 elapsedMs = msecsSince(start);
            if (!answer.overran() && !isSuccess(answer)) {
                m_lastFailure = answer.failure();
                console(QStringLiteral("Download test error: ") + m_lastFailure);
            } else if (elapsedMs > 0) {
                m_best = std::max(m_best, megabitsPerSecond(m_counted, elapsedMs / 1000.0));
            }
            m_counted = 0;
            download(position + 1);
        });
    }

    static bool isSuccess(const BoundedReply& answer) { return answer.status() >= 200 && answer.status() < 300; }

    void downloadMeasured()
    {
        if (m_cancelled)
            return;
        m_model.setDownload(m_best);
        progress(0.6);
        if (m_best == 0 && !m_lastFailure.isEmpty())
            failedStep(QStringLiteral("Download test"), m_lastFailure);
        upload();
    }

    void upload()
    {
        if (m_cancelled)
            return;
        step(QStringLiteral("Testing upload..."));
        progress(0.7);
        const QUrl url = m_model.m_endpoints.uploadURL;
        if (!url.isValid()) {
            finish();
            return;
        }
        const QDateTime start = now();
        BoundedReply* request = send(url, "POST", m_model.m_endpoints.uploadTimeoutMs, QByteArray(uploadBytes, '\0'),
            QByteArrayLiteral("application/octet-stream"));
        request->onEnded([this, start](const BoundedReply& answer) {
            const qint64 elapsedMs = msecsSince(start);
            if (answer.status() == 200) {
                if (elapsedMs > 0 && !m_cancelled)
                    m_model.setUpload(megabitsPerSecond(uploadBytes, elapsedMs / 1000.0));
            } else {
                // No stand-in figure: an upload that did not happen has no speed.
                if (answer.status() == 0)
                    console(QStringLiteral("Upload test error: ") + answer.failure());
                failedStep(QStringLiteral("Upload test"), answer.failure());
            }
            progress(0.9);
            finish();
        });
    }

    void finish()
    {
        if (m_cancelled)
            return;
        m_model.m_run = nullptr;
        m_model.setTesting(false);
        step(QStringLiteral("Complete"));
        progress(1.0);
        deleteLater();
    }

    SpeedTestViewModel& m_model;
    // The request under way; it goes by itself once it has ended.
    QPointer<BoundedReply> m_request;
    // The latency step has ended, by its probes or by its time.
    bool m_latencyOver = false;
    QList<double> m_latencies;
    // Bytes of the file under way that count: those of a successful answer.
    qint64 m_counted = 0;
    double m_best = 0;
    QString m_lastFailure;
    QStringList m_failures;
    bool m_cancelled = false;
};

SpeedTestViewModel::SpeedTestViewModel(SpeedTestEndpoints endpoints, QObject* parent)
    : SpeedTestViewModel(std::move(endpoints), TimeSource::system(), parent)
{
}

SpeedTestViewModel::SpeedTestViewModel(SpeedTestEndpoints endpoints, TimeSource& clock, QObject* parent)
    : QObject(parent)
    , m_endpoints(std::move(endpoints))
    , m_clock(clock)
{
}

SpeedTestViewModel::~SpeedTestViewModel()
{
    // Only the request goes: a model on its way out publishes nothing to whoever still listens.
    if (Run* run = m_run)
        run->cancel();
}

void SpeedTestViewModel::startTest()
{
    if (m_isTesting)
        return;
    setTesting(true);
    setErrorMessage(QString());
    setProgress(0);
    setDownload(0);
    setUpload(0);
    setLatency(QStringLiteral("0"), QStringLiteral("0"));
    auto* run = new Run(*this);
    m_run = run;
    // The run starts from the main loop: until then the last run's step name stays. It is the
    // context: a run cancelled meanwhile is gone, and so is this call.
    onMain(run, [run] { run->start(); });
}

void SpeedTestViewModel::stopTest()
{
    if (Run* run = m_run)
        run->cancel();
    m_run = nullptr;
    setTesting(false);
    setCurrentTest(QStringLiteral("Stopped"));
    setProgress(0);
}

std::optional<SpeedTestViewModel::Latency> SpeedTestViewModel::latencyOf(const QList<double>& milliseconds)
{
    if (milliseconds.isEmpty())
        return std::nullopt;
    Latency latency;
    for (double ms : milliseconds)
        latency.mean += ms;
    latency.mean /= milliseconds.size();
    if (milliseconds.size() > 1) {
        for (qsizetype i = 1; i < milliseconds.size(); ++i)
            latency.jitter += std::abs(milliseconds.at(i) - milliseconds.at(i - 1));
        latency.jitter /= milliseconds.size() - 1;
    }
    return latency;
}

double SpeedTestViewModel::megabitsPerSecond(qint64 bytes, double seconds)
{
    return bytes * 8 / (seconds * 1000000);
}

void SpeedTestViewModel::setDownload(double mbps)
{
    publish(this, m_downloadSpeedMbps, mbps, &SpeedTestViewModel::downloadSpeedMbpsChanged);
    publish(this, m_downloadSpeed, twoDecimals(mbps), &SpeedTestViewModel::downloadSpeedChanged);
}

void SpeedTestViewModel::setUpload(double mbps)
{
    publish(this, m_uploadSpeedMbps, mbps, &SpeedTestViewModel::uploadSpeedMbpsChanged);
    publish(this, m_uploadSpeed, twoDecimals(mbps), &SpeedTestViewModel::uploadSpeedChanged);
}

void SpeedTestViewModel::setLatency(const QString& ping, const QString& jitter)
{
    publish(this, m_ping, ping, &SpeedTestViewModel::pingChanged);
    publish(this, m_jitter, jitter, &SpeedTestViewModel::jitterChanged);
}

void SpeedTestViewModel::setTesting(bool testing)
{
    publish(this, m_isTesting, testing, &SpeedTestViewModel::isTestingChanged);
}

void SpeedTestViewModel::setProgress(double progress)
{
    publish(this, m_testProgress, progress, &SpeedTestViewModel::testProgressChanged);
}

void SpeedTestViewModel::setCurrentTest(const QString& text)
{
    publish(this, m_currentTest, text, &SpeedTestViewModel::currentTestChanged);
}

void SpeedTestViewModel::setErrorMessage(const QString& text)
{
    publish(this, m_errorMessage, text, &SpeedTestViewModel::errorMessageChanged);
}
