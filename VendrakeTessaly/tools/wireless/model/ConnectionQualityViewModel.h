#pragma once

#include "platform/ListModel.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class TimeSource;

// One rated row of the connection-quality test. color names the palette colour of the verdict:
// "successGreen", "warningAmber" or "dangerRed".
struct QualityMetric {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString value MEMBER value CONSTANT)
    Q_PROPERTY(QString status MEMBER status CONSTANT)
    Q_PROPERTY(QString color MEMBER color CONSTANT)

public:
    QString id;
    QString name;
    QString value;
    QString status;
    QString color;
};

// What the probes came to: the average round trip and its spread (both nothing when no probe
// was answered) and the share of probes that failed, 0 to 1.
struct QualityMeasurement {
    std::optional<double> latencyMs;
    std::optional<double> jitterMs;
    double loss = 1.0;
};

struct QualityRating {
    QList<QualityMetric> metrics;
    int score = 0;
    QString rating;
};

// How well the machine reaches the public web: two HEAD requests to each of the targets, one
// after the other, rated into four rows (latency, jitter, loss, stability), a score from 0 to
// 100 and a one-line rating. Only an answer of exactly 200 counts; any other status, a time-out
// or a refused certificate is a lost probe. A second test may start while one runs: each
// publishes when it ends. Main thread only.
class ConnectionQualityViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(GadgetListModel* metrics READ metricsModel CONSTANT)
    Q_PROPERTY(bool isTesting READ isTesting NOTIFY isTestingChanged)
    Q_PROPERTY(int qualityScore READ qualityScore NOTIFY qualityScoreChanged)
    Q_PROPERTY(QString qualityRating READ qualityRating NOTIFY qualityRatingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    // The score as stars: how many of five are lit, and the line under them ("4.5 - Excellent
    // Connection").
    Q_PROPERTY(int litStars READ litStars NOTIFY qualityScoreChanged)
    Q_PROPERTY(QString scoreLine READ scoreLine NOTIFY scoreLineChanged)

public:
    // probeTimeoutMs: how long a probe may go without an answer.
    explicit ConnectionQualityViewModel(QList<QUrl> targets, int probeTimeoutMs = 5000, QObject* parent = nullptr);
    ConnectionQualityViewModel(QList<QUrl> targets, TimeSource& clock, int probeTimeoutMs = 5000, QObject* parent = nullptr);
    ~ConnectionQualityViewModel() override;

    const QList<QualityMetric>& metrics() const { return m_metrics.rows(); }
    GadgetListModel* metricsModel() { return &m_metrics; }
    bool isTesting() const { return m_isTesting; }
    int qualityScore() const { return m_qualityScore; }
    QString qualityRating() const { return m_qualityRating; }
    QString errorMessage() const { return m_errorMessage; }
    int litStars() const { return starsOf(m_qualityScore); }
    QString scoreLine() const { return scoreLineOf(m_qualityScore, m_qualityRating); }

    Q_INVOKABLE void runQualityTest();

    static QualityMeasurement measurementOf(const QList<double>& samplesMs, int failures, int targetCount);
    static QualityRating rate(const QualityMeasurement& measurement);
    static int starsOf(int score) { return score / 20; }
    static QString scoreLineOf(int score, const QString& rating);

signals:
    void isTestingChanged();
    void qualityScoreChanged();
    void qualityRatingChanged();
    void errorMessageChanged();
    void scoreLineChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit ConnectionQualityViewModel(QObject* parent) : ConnectionQualityViewModel({}, 5000, parent) {}
    void attach(QList<QUrl> targets) { m_targets = std::move(targets); }

private:
    class Test;
    friend class Test;

    void publish(const QualityRating& rating);
    void setTesting(bool testing);
    void setScore(int score);

    QList<QUrl> m_targets;
    TimeSource& m_clock;
    int m_probeTimeoutMs;
    QNetworkAccessManager m_network;

    ListModel<QualityMetric> m_metrics;
    bool m_isTesting = false;
    int m_qualityScore = 0;
    QString m_qualityRating = QStringLiteral("Unknown");
    QString m_errorMessage;
};
