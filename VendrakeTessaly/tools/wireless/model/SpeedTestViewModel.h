#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

struct AppConfig;
class TimeSource;

// Where the speed test measures, and how long it waits.
struct SpeedTestEndpoints {
    // A fast-answering page, timed five times for the latency.
    QUrl latencyURL;
    // Large files; only the first two are read.
    QList<QUrl> fileURLs;
    // An echo service that takes a POST body.
    QUrl uploadURL;
    // Every request gives up when no byte has moved either way for this long.
    int requestTimeoutMs = 15000;
    // However a peer keeps its answers coming: the five latency probes end together this long
    // after the first went out, and the upload this long after it was sent.
    int latencyTimeLimitMs = 30000;
    int uploadTimeoutMs = 60000;
    // Each file is cut this long after its request went out, also when no byte comes.
    int fileTimeLimitMs = 10000;

    static SpeedTestEndpoints fromConfig(const AppConfig& config);
};

// Measures the connection in three steps, always in this order: latency (five timed page
// requests: ping and jitter), download (the better of two files' average rates) and upload (one
// POST of a decimal million bytes). Speeds are decimal megabits per second. A step that yields
// no figure says why in errorMessage; the run goes on and ends "Complete". Bodies are read as
// they arrive and dropped, and every step ends within its time whatever the peers do. Stop
// abandons the request under way, and the run changes nothing after it. Main thread only.
class SpeedTestViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString downloadSpeed READ downloadSpeed NOTIFY downloadSpeedChanged)
    Q_PROPERTY(QString uploadSpeed READ uploadSpeed NOTIFY uploadSpeedChanged)
    Q_PROPERTY(QString ping READ ping NOTIFY pingChanged)
    Q_PROPERTY(QString jitter READ jitter NOTIFY jitterChanged)
    Q_PROPERTY(bool isTesting READ isTesting NOTIFY isTestingChanged)
    Q_PROPERTY(double testProgress READ testProgress NOTIFY testProgressChanged)
    Q_PROPERTY(QString currentTest READ currentTest NOTIFY currentTestChanged)
    // Empty while there is nothing to report; one line per step that failed.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(double downloadSpeedMbps READ downloadSpeedMbps NOTIFY downloadSpeedMbpsChanged)
    Q_PROPERTY(double uploadSpeedMbps READ uploadSpeedMbps NOTIFY uploadSpeedMbpsChanged)

public:
    explicit SpeedTestViewModel(SpeedTestEndpoints endpoints, QObject* parent = nullptr);
    // A clock of the caller's own for the times and the file limit.
    SpeedTestViewModel(SpeedTestEndpoints endpoints, TimeSource& clock, QObject* parent = nullptr);
    ~SpeedTestViewModel() override;

    QString downloadSpeed() const { return m_downloadSpeed; }
    QString uploadSpeed() const { return m_uploadSpeed; }
    QString ping() const { return m_ping; }
    QString jitter() const { return m_jitter; }
    bool isTesting() const { return m_isTesting; }
    double testProgress() const { return m_testProgress; }
    QString currentTest() const { return m_currentTest; }
    QString errorMessage() const { return m_errorMessage; }
    double downloadSpeedMbps() const { return m_downloadSpeedMbps; }
    double uploadSpeedMbps() const { return m_uploadSpeedMbps; }

    // Does nothing while a run is under way.
    Q_INVOKABLE void startTest();
    Q_INVOKABLE void stopTest();

    struct Latency {
        double mean = 0;
        // The mean difference between consecutive answers.
        double jitter = 0;
    };
    // Nothing without a single answer.
    static std::optional<Latency> latencyOf(const QList<double>& milliseconds);
    static double megabitsPerSecond(qint64 bytes, double seconds);

signals:
    void downloadSpeedChanged();
    void uploadSpeedChanged();
    void pingChanged();
    void jitterChanged();
    void isTestingChanged();
    void testProgressChanged();
    void currentTestChanged();
    void errorMessageChanged();
    void downloadSpeedMbpsChanged();
    void uploadSpeedMbpsChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit SpeedTestViewModel(QObject* parent) : SpeedTestViewModel(SpeedTestEndpoints(), parent) {}
    void attach(SpeedTestEndpoints endpoints) { m_endpoints = std::move(endpoints); }

private:
    class Run;
    friend class Run;

    void setDownload(double mbps);
    void setUpload(double mbps);
    void setLatency(const QString& ping, const QString& jitter);
    void setTesting(bool testing);
    void setProgress(double progress);
    void setCurrentTest(const QString& text);
    void setErrorMessage(const QString& text);

    SpeedTestEndpoints m_endpoints;
    TimeSource& m_clock;
    QNetworkAccessManager m_network;
    QPointer<Run> m_run;

    QString m_downloadSpeed = QStringLiteral("0.00");
    QString m_uploadSpeed = QStringLiteral("0.00");
    QString m_ping = QStringLiteral("0");
    QString m_jitter = QStringLiteral("0");
    bool m_isTesting = false;
    double m_testProgress = 0;
    QString m_currentTest = QStringLiteral("Ready");
    QString m_errorMessage;
    double m_downloadSpeedMbps = 0;
    double m_uploadSpeedMbps = 0;
};
