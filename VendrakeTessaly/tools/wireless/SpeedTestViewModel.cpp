/*
 * Measures latency, download and upload speed over HTTP in one asynchronous chain and publishes
 * the figures through setters that signal real changes. startTest() clears the last results and
 * creates a Run, whose methods hand over to each other from the handlers of the replies: five
 * probes, then up to two files, then one upload. A failed step adds a line to the error message
 * and the chain goes on. The model's m_run points at the run under way; finish() and stopTest()
 * clear it, and the run deletes itself later, because both can be reached from inside its own
 * calls.
 */
#include "tools/wireless/SpeedTestViewModel.h"

#include "platform/AppConfig.h"
#include "platform/Console.h"
#include "platform/MainThread.h"
#include "platform/TimeSource.h"
#include "tools/wireless/HttpAnswer.h"

#include <QNetworkReply>

#include <algorithm>
#include <cmath>

namespace {

// Also the divisor of the progress within the ping step, so changing it keeps that step between
// 0.1 and 0.2.
constexpr int probeCount = 5;
constexpr int filesRead = 2;
// The live figure is published once per 100 KiB, not per byte.
constexpr qint64 liveFigureBytes = 100 * 1024;
// Serves both as the size of the body sent and as the amount the rate is computed from: one second
// for it makes 8 Mbit/s.
constexpr qint64 uploadBytes = 1000000;

QString twoDecimals(double value)
{
    return QString::asprintf("%.2f", value);
}

QString wholeNumber(double value)
{
    return QString::asprintf("%.0f", value);
}

// A published field changes, and says so, only when its value does.
template <typename T>
void assign(SpeedTestViewModel& model, T& field, const T& value, void (SpeedTestViewModel::*changed)())
{
    if (field == value)
        return;
    // Stored before the signal goes out, so a listener that reads the property back sees the new
    // value.
    field = value;
    emit(model.*changed)();
}

} // namespace

// Fills in the three addresses alone; the time limits keep the values a new SpeedTestEndpoints
// starts with.
SpeedTestEndpoints SpeedTestEndpoints::fromConfig(const AppConfig& config)
{
    SpeedTestEndpoints endpoints;
    endpoints.latencyURL = config.speedTestLatencyURL;
    endpoints.fileURLs = config.speedTestFileURLs;
    endpoints.uploadURL = config.speedTestUploadURL;
    return endpoints;
}

// One run of the three steps, each going on only from a reply of its own. It belongs to the
// model; Stop cancels it, which abandons the request under way and leaves the run nothing that
// could publish or send again.
class SpeedTestViewModel::Run : public QObject {
public:
    explicit Run(SpeedTestViewModel& model)
        : QObject(&model)
        , m_model(model)
    {
    }

    void start() { probe(0); }

    // Abandons the request under way; from here on the run publishes nothing and starts
    // nothing, also when Stop came from inside one of its own publications.
    void cancel()
    {
        // Set before anything else, so that a method of this run still on the call stack finds it
        // when control returns there.
        m_cancelled = true;
        // The replies are found as children because send() makes the run their parent.
        for (QNetworkReply* reply : findChildren<QNetworkReply*>()) {
            // abort() emits finished, and with the handler still connected that would count as a
            // failed request and start the next one.
            reply->disconnect(this);
            reply->abort();
        }
        // Not a plain delete: Stop may come from a listener of a signal this run is just
        // publishing, and the run's method continues after it.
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

    QNetworkReply* send(const QNetworkRequest& request, const QByteArray& method, const QByteArray& body = {})
    {
        QNetworkReply* reply = m_model.m_network.sendCustomRequest(request, method, body);
        // A reply starts out as a child of the network manager. Taking it over lets cancel() find
        // it and lets it die with the run.
        reply->setParent(this);
        return reply;
    }

    QNetworkRequest request(const QUrl& url, int timeoutMs) const
    {
        QNetworkRequest request(url);
        // Qt's transfer timeout limits the time without any bytes moving, not the total, which is
        // why downloads need a time limit of their own.
        request.setTransferTimeout(timeoutMs);
        return request;
    }

    // Can be 0 for a very quick exchange, so callers that divide by it check first.
    qint64 msecsSince(const QDateTime& start) const { return start.msecsTo(m_model.m_clock.now()); }

    void failedStep(const QString& step, const QString& why)
    {
        if (m_cancelled)
            return;
        // Failures of several steps pile up, one per line, such as "Ping test failed: HTTP 404 Not
        // Found", and the whole text is published again each time.
        m_failures.append(QStringLiteral("%1 failed: %2").arg(step, why));
        m_model.setErrorMessage(m_failures.join(QLatin1Char('\n')));
    }

    // Sends probe number index and calls itself with the next number when the reply finishes,
    // whether it succeeded or not. A lost probe is not repeated; it merely leaves one sample
    // fewer. Reaching probeCount ends the step.
    void probe(int index)
    {
        if (m_cancelled)
            return;
        if (index == 0) {
            step(QStringLiteral("Testing ping..."));
            progress(0.1);
        }
        if (index == probeCount) {
            latencyMeasured();
            return;
        }
        const QDateTime start = m_model.m_clock.now();
        QNetworkReply* reply = send(request(m_model.m_endpoints.latencyURL, m_model.m_endpoints.requestTimeoutMs), "GET");
        connect(reply, &QNetworkReply::finished, this, [this, reply, start, index] {
            reply->deleteLater();
            // Exactly 200 is asked for here and for the upload, while a download accepts any 2xx
            // status.
            if (HttpAnswer::status(*reply) == 200 && reply->error() == QNetworkReply::NoError) {
                m_latencies.append(double(msecsSince(start)));
            } else {
                // Overwritten by each lost probe, and shown to the user only if no probe at all
                // succeeded.
                m_lastFailure = HttpAnswer::failure(*reply);
                if (HttpAnswer::status(*reply) == 0)
                    console(QStringLiteral("Ping test error: ") + m_lastFailure);
            }
            // Runs from 0.12 after the first probe to 0.2 after the fifth.
            progress(0.1 + (index + 1) / double(probeCount) * 0.1);
            probe(index + 1);
        });
    }

    void latencyMeasured()
    {
        if (m_cancelled)
            return;
        // One answered probe is enough for a figure; the step fails only when the list of samples
        // is empty.
        if (const std::optional<Latency> latency = latencyOf(m_latencies))
            m_model.setLatency(wholeNumber(latency->mean), wholeNumber(latency->jitter));
        else
            failedStep(QStringLiteral("Ping test"), m_lastFailure);
        // downloadMeasured() reads the same field, and a leftover ping failure would be reported
        // there as a download failure.
        m_lastFailure.clear();
        step(QStringLiteral("Testing download..."));
        progress(0.3);
        download(0);
    }

    // Reads the file at this position, then moves to the next through fileEnded. The best rate of
    // the files counts, not their average.
    void download(int position)
    {
        if (m_cancelled)
            return;
        const QList<QUrl>& files = m_model.m_endpoints.fileURLs;
        // With an empty list this goes straight to the result, leaving the best rate at 0.
        if (position >= std::min<qsizetype>(filesRead, files.size())) {
            downloadMeasured();
            return;
        }
        const QUrl url = files.at(position);
        // An unusable address takes up one of the two places and is passed over without a recorded
        // failure.
        if (!url.isValid()) {
            download(position + 1);
            return;
        }
        const QDateTime start = m_model.m_clock.now();
        QNetworkReply* reply = send(request(url, m_model.m_endpoints.requestTimeoutMs), "GET");
        // Shared, because the handlers hold copies of what they capture and must still add to and
        // read one count.
        auto bytes = std::make_shared<qint64>(0);
        // The single end of a file, reached from finished, from the chunk handler or from the
        // timer. cut means that the time limit ended it: the bytes that came so far still give a
        // rate, so 12,500,000 bytes in 10 seconds count as 10 Mbit/s.
        auto fileEnded = [this, reply, start, bytes, position](bool cut) {
            if (m_cancelled)
                return;
            // Must come before the abort() below, whose finished signal would otherwise end this
            // file a second time and start the next one twice.
            reply->disconnect(this);
            reply->deleteLater();
            const qint64 elapsedMs = msecsSince(start);
            if (!cut && (reply->error() != QNetworkReply::NoError || !isSuccess(*reply))) {
                m_lastFailure = HttpAnswer::failure(*reply);
                console(QStringLiteral("Download test error: ") + m_lastFailure);
            } else if (elapsedMs > 0) {
                m_best = std::max(m_best, megabitsPerSecond(*bytes, elapsedMs / 1000.0));
            }
            if (cut)
                reply->abort();
            download(position + 1);
        };
        connect(reply, &QNetworkReply::readyRead, this, [this, reply, start, bytes, position, fileEnded] {
            const QByteArray chunk = reply->readAll();
            // An error page is not a speed: its bytes are read and dropped, and the file fails.
            if (!isSuccess(*reply))
                return;
            const qint64 before = *bytes;
            *bytes += chunk.size();
            const qint64 elapsedMs = msecsSince(start);
            // Integer division tells whether this chunk crossed a 100 KiB mark. Going from 190,000
            // to 210,000 bytes moves the quotient from 1 to 2, so the figure is computed from
            // 204,800 bytes; after one second that is about 1.64 Mbit/s.
            if (*bytes / liveFigureBytes > before / liveFigureBytes && elapsedMs > 0) {
                if (!m_cancelled)
                    m_model.setDownload(megabitsPerSecond(*bytes / liveFigureBytes * liveFigureBytes, elapsedMs / 1000.0));
                // Gives 0.3 during the first file and 0.45 during the second.
                progress(0.3 + position * 0.5 * 0.3);
            }
            // Catches a slow but steady transfer, which keeps restarting the transfer timeout and
            // would not be ended by it.
            if (elapsedMs > m_model.m_endpoints.fileTimeLimitMs)
                fileEnded(true);
        });
        connect(reply, &QNetworkReply::finished, this, [fileEnded] { fileEnded(false); });
        // A stalled transfer brings no byte that could end it: the limit is a timer of its own,
        // bound to the reply so that it dies with the file.
        m_model.m_clock.after(m_model.m_endpoints.fileTimeLimitMs + 1, reply, [reply, fileEnded] {
            // A finished reply exists until the event loop deletes it, so the timer can still
            // fire; without this check it would end the same file again.
            if (!reply->isFinished())
                fileEnded(true);
        });
    }

    static bool isSuccess(const QNetworkReply& reply)
    {
        // Also asked while the body is still arriving, when the head has already supplied the
        // status.
        const int status = HttpAnswer::status(reply);
        return status >= 200 && status < 300;
    }

    void downloadMeasured()
    {
        if (m_cancelled)
            return;
        // Replaces the last live figure, which belonged to whichever file was being read, by the
        // best finished one.
        m_model.setDownload(m_best);
        progress(0.6);
        // If one file failed and the other gave a speed, the failure stays out of the error
        // message.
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
        // Without a usable address the upload is left out, its figure stays 0 and the run
        // completes normally.
        if (!url.isValid()) {
            finish();
            return;
        }
        // The local variable hides the method of the same name, hence this->.
        QNetworkRequest request = this->request(url, m_model.m_endpoints.uploadTimeoutMs);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        // Taken before sending, so the time includes connecting and waiting for the server's
        // answer as well as the body.
        const QDateTime start = m_model.m_clock.now();
        QNetworkReply* reply = send(request, "POST", QByteArray(uploadBytes, '\0'));
        connect(reply, &QNetworkReply::finished, this, [this, reply, start] {
            reply->deleteLater();
            const qint64 elapsedMs = msecsSince(start);
            if (HttpAnswer::status(*reply) == 200 && reply->error() == QNetworkReply::NoError) {
                if (elapsedMs > 0 && !m_cancelled)
                    m_model.setUpload(megabitsPerSecond(uploadBytes, elapsedMs / 1000.0));
            } else {
                // No stand-in figure: an upload that did not happen has no speed.
                if (HttpAnswer::status(*reply) == 0)
                    console(QStringLiteral("Upload test error: ") + HttpAnswer::failure(*reply));
                failedStep(QStringLiteral("Upload test"), HttpAnswer::failure(*reply));
            }
            progress(0.9);
            finish();
        });
    }

    void finish()
    {
        if (m_cancelled)
            return;
        // Cleared before isTesting changes: a listener may start a new test on that signal, and
        // clearing afterwards would lose the pointer to the new run.
        m_model.m_run = nullptr;
        m_model.setTesting(false);
        step(QStringLiteral("Complete"));
        progress(1.0);
        deleteLater();
    }

    SpeedTestViewModel& m_model;
    // Answered probes only, in the order they were sent; the jitter depends on that order.
    QList<double> m_latencies;
    // Highest rate of the files in Mbit/s, with 0 standing for nothing measured.
    double m_best = 0;
    // Shared by the ping and download steps, one after the other.
    QString m_lastFailure;
    QStringList m_failures;
    // Not reset: each test gets a new Run.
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
    if (m_run)
        m_run->cancel();
}

void SpeedTestViewModel::startTest()
{
    // A second start during a test is ignored, so there is one run at a time.
    if (m_isTesting)
        return;
    setTesting(true);
    setErrorMessage(QString());
    setProgress(0);
    setDownload(0);
    setUpload(0);
    setLatency(QStringLiteral("0"), QStringLiteral("0"));
    m_run = new Run(*this);
    // The run starts from the main loop: until then the last run's step name stays.
    onMain(m_run, [run = m_run] { run->start(); });
}

void SpeedTestViewModel::stopTest()
{
    // The run is silenced first, so it cannot write over the "Stopped" text below. Figures already
    // measured stay on show.
    if (m_run)
        m_run->cancel();
    m_run = nullptr;
    setTesting(false);
    setCurrentTest(QStringLiteral("Stopped"));
    setProgress(0);
}

// Jitter is the average step between neighbouring samples, not the spread around the mean. For 20,
// 30 and 24 ms the mean is 24.67 and the jitter (10 + 6) / 2 = 8. Without samples there is no
// result, which the caller treats as a failed step.
std::optional<SpeedTestViewModel::Latency> SpeedTestViewModel::latencyOf(const QList<double>& milliseconds)
{
    if (milliseconds.isEmpty())
        return std::nullopt;
    Latency latency;
    for (double ms : milliseconds)
        latency.mean += ms;
    latency.mean /= milliseconds.size();
    // A single sample has no neighbour, and the division below would be by zero.
    if (milliseconds.size() > 1) {
        for (qsizetype i = 1; i < milliseconds.size(); ++i)
            latency.jitter += std::abs(milliseconds.at(i) - milliseconds.at(i - 1));
        latency.jitter /= milliseconds.size() - 1;
    }
    return latency;
}

// Decimal megabits: 1,250,000 bytes in 2 seconds give 5. seconds must not be 0.
double SpeedTestViewModel::megabitsPerSecond(qint64 bytes, double seconds)
{
    return bytes * 8 / (seconds * 1000000);
}

// Number and text are compared separately: going from 12.341 to 12.344 signals the number but not
// the text, which stays "12.34".
void SpeedTestViewModel::setDownload(double mbps)
{
    assign(*this, m_downloadSpeedMbps, mbps, &SpeedTestViewModel::downloadSpeedMbpsChanged);
    assign(*this, m_downloadSpeed, twoDecimals(mbps), &SpeedTestViewModel::downloadSpeedChanged);
}

void SpeedTestViewModel::setUpload(double mbps)
{
    assign(*this, m_uploadSpeedMbps, mbps, &SpeedTestViewModel::uploadSpeedMbpsChanged);
    assign(*this, m_uploadSpeed, twoDecimals(mbps), &SpeedTestViewModel::uploadSpeedChanged);
}

void SpeedTestViewModel::setLatency(const QString& ping, const QString& jitter)
{
    assign(*this, m_ping, ping, &SpeedTestViewModel::pingChanged);
    assign(*this, m_jitter, jitter, &SpeedTestViewModel::jitterChanged);
}

void SpeedTestViewModel::setTesting(bool testing)
{
    assign(*this, m_isTesting, testing, &SpeedTestViewModel::isTestingChanged);
}

void SpeedTestViewModel::setProgress(double progress)
{
    assign(*this, m_testProgress, progress, &SpeedTestViewModel::testProgressChanged);
}

void SpeedTestViewModel::setCurrentTest(const QString& text)
{
    assign(*this, m_currentTest, text, &SpeedTestViewModel::currentTestChanged);
}

void SpeedTestViewModel::setErrorMessage(const QString& text)
{
    assign(*this, m_errorMessage, text, &SpeedTestViewModel::errorMessageChanged);
}
