/*
 * Tests the connection quality model from its arithmetic up to whole runs. The static functions
 * are checked first: samples become a measurement, and a measurement becomes rows, score, score
 * line and stars. The later tests send real HEAD requests to a local server whose handlers advance
 * a manual clock, so a latency of 40 ms is exact however slow the machine is. Runs finish through
 * the event loop, so the tests wait for isTesting() to turn false before they read results.
 */
#include "LocalHttpServer.h"
#include "ManualTimeSource.h"
#include "TestMain.h"
#include "tools/wireless/model/ConnectionQualityViewModel.h"

#include <QSignalSpy>

namespace {

using Response = LocalHttpServer::Response;

QStringList rowsOf(const QList<QualityMetric>& metrics)
{
    QStringList rows;
    for (const QualityMetric& m : metrics)
        rows.append(QStringList{m.name, m.value, m.status, m.color}.join(QLatin1Char('|')));
    return rows;
}

// Four sites that answer 200 after 40 ms unless a test says otherwise. The route handlers keep a
// pointer to the fixture, so it has to stay where it was made.
struct Fixture {
    Fixture()
    {
        for (const QString& path : {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"), QStringLiteral("/d")}) {
            targets.append(server.url(path));
            answer(path, 200);
        }
    }

    // status 0: the connection drops; -1: no answer ever comes.
    void answer(const QString& path, int status, qint64 tookMs = 40)
    {
        // Routing a path again replaces its earlier answer, which is how a test overrides the
        // constructor's 200. The time passes on the manual clock while the request is handled,
        // before the answer goes out.
        server.route("HEAD", path, [this, status, tookMs](const LocalHttpServer::Request&) {
            clock.advance(tookMs);
            if (status == 0)
                return Response::dropped();
            Response response = Response::text(status == -1 ? 200 : status, "page");
            // Nothing opens this gate, so the request stays pending until the model gives up on
            // it.
            if (status == -1)
                response.gate = never;
            return response;
        });
    }

    LocalHttpServer server;
    ManualTimeSource clock;
    QList<QUrl> targets;
    std::shared_ptr<LocalHttpServer::Gate> never = std::make_shared<LocalHttpServer::Gate>();
};

} // namespace

class ConnectionQualityTest : public QObject {
    Q_OBJECT

private slots:
    void rating_data();
    void rating();
    void measurement_data();
    void measurement();
    void probes_data();
    void probes();
    void aNewTestClearsTheRowsButKeepsTheRating();
};

void ConnectionQualityTest::rating_data()
{
    QTest::addColumn<double>("latency"); // below 0: no probe answered
    QTest::addColumn<double>("jitter");
    QTest::addColumn<double>("loss");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("scoreLine");
    QTest::addColumn<int>("stars");

    // The limits apply to the exact value and not to the rounded text: 59.6 and 60 both show 60
    // ms, but the first is excellent and the second good.
    QTest::newRow("59.6 ms shows 60 and is excellent") << 59.6 << 0.0 << 0.0
        << QStringList{"Latency|60 ms|✅ Excellent|successGreen", "Jitter|0 ms|✅ Stable|successGreen", "Packet Loss|None|✅ Perfect|successGreen", "Stability|100%|✅ Stable|successGreen"}
        << 100 << "5.0 - Excellent Connection" << 5;
    QTest::newRow("60 ms is good at full score") << 60.0 << 19.9 << 0.0
        << QStringList{"Latency|60 ms|✅ Good|successGreen", "Jitter|20 ms|✅ Stable|successGreen", "Packet Loss|None|✅ Perfect|successGreen", "Stability|90%|✅ Stable|successGreen"}
        << 100 << "5.0 - Excellent Connection" << 5;
    QTest::newRow("150 ms is fair, 20 ms jitter acceptable") << 150.0 << 20.0 << 0.0
        << QStringList{"Latency|150 ms|✅ Fair|warningAmber", "Jitter|20 ms|✅ Acceptable|warningAmber", "Packet Loss|None|✅ Perfect|successGreen", "Stability|90%|✅ Stable|successGreen"}
        << 90 << "4.5 - Excellent Connection" << 4;
    QTest::newRow("300 ms is poor and scores 70") << 300.0 << 10.0 << 0.0
        << QStringList{"Latency|300 ms|✅ Poor|dangerRed", "Jitter|10 ms|✅ Stable|successGreen", "Packet Loss|None|✅ Perfect|successGreen", "Stability|95%|✅ Stable|successGreen"}
        << 70 << "3.5 - Good Connection" << 3;
    QTest::newRow("30 ms jitter costs nothing") << 100.0 << 30.0 << 0.0
        << QStringList{"Latency|100 ms|✅ Good|successGreen", "Jitter|30 ms|✅ Acceptable|warningAmber", "Packet Loss|None|✅ Perfect|successGreen", "Stability|85%|✅ Stable|successGreen"}
        << 100 << "5.0 - Excellent Connection" << 5;
    QTest::newRow("30.1 ms jitter costs 10, 12.5% loss truncates") << 100.0 << 30.1 << 0.125
        << QStringList{"Latency|100 ms|✅ Good|successGreen", "Jitter|30 ms|✅ Acceptable|warningAmber", "Packet Loss|Low (12%)|⚠️ Detected|warningAmber", "Stability|72%|⚠️ Fluctuating|warningAmber"}
        << 80 << "4.0 - Good Connection" << 4;
    QTest::newRow("stability of exactly 80 fluctuates") << 50.0 << 40.0 << 0.0
        << QStringList{"Latency|50 ms|✅ Excellent|successGreen", "Jitter|40 ms|✅ Acceptable|warningAmber", "Packet Loss|None|✅ Perfect|successGreen", "Stability|80%|⚠️ Fluctuating|warningAmber"}
        << 90 << "4.5 - Excellent Connection" << 4;
    QTest::newRow("stability of exactly 60 is red, 50 ms jitter and more unstable") << 50.0 << 55.0 << 0.125
        << QStringList{"Latency|50 ms|✅ Excellent|successGreen", "Jitter|55 ms|✅ Unstable|warningAmber", "Packet Loss|Low (12%)|⚠️ Detected|warningAmber", "Stability|60%|⚠️ Fluctuating|dangerRed"}
        << 80 << "4.0 - Good Connection" << 4;
    // Jitter above 30 ms takes 10 points, as in the rows before, and a loss of 25% takes 40: 100 -
    // 10 - 40 = 50.
    QTest::newRow("fair connection") << 100.0 << 36.0 << 0.25
        << QStringList{"Latency|100 ms|✅ Good|successGreen", "Jitter|36 ms|✅ Acceptable|warningAmber", "Packet Loss|High (25%)|⚠️ Detected|dangerRed", "Stability|57%|⚠️ Fluctuating|dangerRed"}
        << 50 << "2.5 - Fair Connection" << 2;
    QTest::newRow("everything bad scores 0, stability not below 0") << 300.0 << 102.0 << 0.875
        << QStringList{"Latency|300 ms|✅ Poor|dangerRed", "Jitter|102 ms|✅ Unstable|warningAmber", "Packet Loss|High (87%)|⚠️ Detected|dangerRed", "Stability|0%|⚠️ Fluctuating|dangerRed"}
        << 0 << "0.0 - Poor Connection" << 0;
    // Nothing answered: no figure, and never a "Fair" rating for no connection at all.
    QTest::newRow("no answer at all") << -1.0 << 0.0 << 1.0
        << QStringList{"Latency|N/A|❌ No Response|dangerRed", "Jitter|N/A|❌ No Response|dangerRed", "Packet Loss|High (100%)|⚠️ Detected|dangerRed", "Stability|0%|⚠️ Fluctuating|dangerRed"}
        << 0 << "0.0 - Poor Connection" << 0;
}

void ConnectionQualityTest::rating()
{
    QFETCH(double, latency);
    QFETCH(double, jitter);
    QFETCH(double, loss);
    QualityMeasurement measurement;
    // Below 0, latency and jitter stay unset, which is how a measurement says that no probe
    // answered. A latency of 0 would instead be a very good figure.
    if (latency >= 0) {
        measurement.latencyMs = latency;
        measurement.jitterMs = jitter;
    }
    measurement.loss = loss;
    const QualityRating rated = ConnectionQualityViewModel::rate(measurement);
    QTEST(rowsOf(rated.metrics), "rows");
    QTEST(rated.score, "score");
    // The score and its wording are passed separately because they can disagree: while a new test
    // runs, the score is 0 and the old wording stays.
    QTEST(ConnectionQualityViewModel::scoreLineOf(rated.score, rated.rating), "scoreLine");
    QTEST(ConnectionQualityViewModel::starsOf(rated.score), "stars");
}

void ConnectionQualityTest::measurement_data()
{
    QTest::addColumn<QList<double>>("samples");
    QTest::addColumn<int>("failures");
    QTest::addColumn<double>("latency");
    QTest::addColumn<double>("jitter");
    QTest::addColumn<double>("loss");

    // The mean absolute deviation, not the spread of consecutive samples.
    QTest::newRow("all answered") << QList<double>{10, 20, 30, 40, 10, 20, 30, 40} << 0 << 25.0 << 10.0 << 0.0;
    // A single sample does not deviate from itself, so jitter is 0 and not unset. Seven of eight
    // probes lost is 0.875.
    QTest::newRow("one answer, seven lost") << QList<double>{42} << 7 << 42.0 << 0.0 << 0.875;
}

void ConnectionQualityTest::measurement()
{
    QFETCH(QList<double>, samples);
    QFETCH(int, failures);
    const QualityMeasurement m = ConnectionQualityViewModel::measurementOf(samples, failures, 4);
    QTEST(m.latencyMs.value_or(-1), "latency");
    QTEST(m.jitterMs.value_or(-1), "jitter");
    QTEST(m.loss, "loss");
}

void ConnectionQualityTest::probes_data()
{
    QTest::addColumn<std::function<void(Fixture&)>>("setUp");
    QTest::addColumn<QString>("latency");
    QTest::addColumn<QString>("loss");
    QTest::addColumn<QString>("rating");

    QTest::newRow("every site answers") << std::function([](Fixture&) {}) << "40 ms" << "None" << "Excellent Connection";
    // Of the statuses tried here, 200 alone counts as an answer. Three of four sites fail both
    // probes, so 6 of 8 are lost, and the latency comes from /d alone.
    QTest::newRow("not found, server error and another 2xx are lost") << std::function([](Fixture& f) {
        f.answer(QStringLiteral("/a"), 404);
        f.answer(QStringLiteral("/b"), 500);
        f.answer(QStringLiteral("/c"), 204);
    }) << "40 ms" << "High (75%)" << "Fair Connection";
    QTest::newRow("a redirect counts by where it leads") << std::function([](Fixture& f) {
        f.server.route("HEAD", QStringLiteral("/a"), [](const LocalHttpServer::Request&) {
            return Response::redirect(301, "/final");
        });
        f.answer(QStringLiteral("/final"), 200);
    }) << "40 ms" << "None" << "Excellent Connection";
    // Each hop within the time a stalled probe is given, together past the probe's time.
    QTest::newRow("redirects past the probe's time are lost") << std::function([](Fixture& f) {
        f.server.route("HEAD", QStringLiteral("/a"), [&f](const LocalHttpServer::Request& request) {
            f.clock.advance(500);
            // The first request has no query, so hop is 0; later ones carry "hop=1" and so on, and
            // mid(4) cuts off "hop=". Hops 0 to 2 redirect and hop 3 would answer 200, which makes
            // 4 * 500 = 2000 ms, against the 1000 given to the model.
            const int hop = request.query.mid(4).toInt();
            return hop < 3 ? Response::redirect(302, "/a?hop=" + QByteArray::number(hop + 1)) : Response::text(200, "page");
        });
    }) << "40 ms" << "High (25%)" << "Fair Connection";
    QTest::newRow("dropped and stalled are lost") << std::function([](Fixture& f) {
        f.answer(QStringLiteral("/a"), 0);
        f.answer(QStringLiteral("/b"), -1);
    }) << "40 ms" << "High (50%)" << "Fair Connection";
    QTest::newRow("a refused certificate is lost") << std::function([](Fixture& f) {
        // TLS to a server that speaks plain HTTP: the handshake fails and stays a failure.
        QUrl secure = f.targets.at(0);
        secure.setScheme(QStringLiteral("https"));
        f.targets[0] = secure;
    }) << "40 ms" << "High (25%)" << "Fair Connection";
    QTest::newRow("an unusable address counts in the divisor") << std::function([](Fixture& f) {
        // The space in the host makes the URL invalid under StrictMode. Such a site gets no
        // request and is not counted as lost.
        f.targets[0] = QUrl(QStringLiteral("https://exa mple.com"), QUrl::StrictMode);
    }) << "40 ms" << "None" << "Excellent Connection";
    QTest::newRow("nothing reachable") << std::function([](Fixture& f) {
        for (const QString& path : {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"), QStringLiteral("/d")})
            f.answer(path, 0);
    }) << "N/A" << "High (100%)" << "Poor Connection";
}

void ConnectionQualityTest::probes()
{
    QFETCH(std::function<void(Fixture&)>, setUp);
    Fixture f;
    // Has to run before the model is made, as some cases change the list of targets.
    setUp(f);
    ConnectionQualityViewModel model(f.targets, f.clock, 1000);
    model.runQualityTest();
    QVERIFY(model.isTesting());
    QTRY_VERIFY_WITH_TIMEOUT(!model.isTesting(), 20000);
    const QList<QualityMetric> metrics = model.metrics();
    QCOMPARE(metrics.size(), 4);
    QTEST(metrics.at(0).value, "latency");
    QTEST(metrics.at(2).value, "loss");
    QTEST(model.qualityRating(), "rating");

    // Two HEAD requests a site (Qt may send a dropped one once more), strictly in the order of
    // the list.
    QStringList sites;
    for (const LocalHttpServer::Request& request : f.server.requests()) {
        QCOMPARE(request.method, QByteArray("HEAD"));
        if (request.path == QLatin1String("/final"))
            continue;
        // Repeats in a row are folded, so /a /a /b /b becomes /a /b. Going back to an earlier site
        // would add a second entry and fail the comparison. Hops that differ in their query share
        // the path /a and fold as well.
        if (sites.isEmpty() || sites.last() != request.path)
            sites.append(request.path);
        QVERIFY(f.server.requests(request.path).size() >= 2);
    }
    QStringList expected;
    // Invalid and https targets are left out, since the server sees no HTTP request for them.
    for (const QUrl& target : std::as_const(f.targets))
        if (target.isValid() && target.scheme() == QLatin1String("http"))
            expected.append(target.path());
    QCOMPARE(sites, expected);
}

void ConnectionQualityTest::aNewTestClearsTheRowsButKeepsTheRating()
{
    Fixture f;
    ConnectionQualityViewModel model(f.targets, f.clock, 1000);
    QCOMPARE(model.qualityRating(), QStringLiteral("Unknown"));
    model.runQualityTest();
    QTRY_VERIFY(!model.isTesting());
    QCOMPARE(model.qualityScore(), 100);
    QCOMPARE(model.litStars(), 5);
    // Taken before the second run, which clears the rows.
    const QString firstId = model.metrics().first().id;

    QSignalSpy line(&model, &ConnectionQualityViewModel::scoreLineChanged);
    model.runQualityTest();
    QVERIFY(model.isTesting());
    QVERIFY(model.metrics().isEmpty());
    // Checked before the event loop runs again, so this is the state right after the start: score
    // and rows are reset, the wording is not, and the score line has changed once, from 5.0 to
    // 0.0.
    QCOMPARE(model.qualityScore(), 0);
    QCOMPARE(model.qualityRating(), QStringLiteral("Excellent Connection"));
    QCOMPARE(model.scoreLine(), QStringLiteral("0.0 - Excellent Connection"));
    QCOMPARE(line.size(), 1);
    QTRY_VERIFY(!model.isTesting());
    QCOMPARE(model.metrics().size(), 4);
    // Every test makes rows of their own.
    QVERIFY(model.metrics().first().id != firstId);
    QCOMPARE(model.errorMessage(), QString());
}

VENDRAKE_TEST_MAIN_CORE(ConnectionQualityTest)
#include "tst_connectionquality.moc"
