/*
 * Runs the speed test's view model against an HTTP server on the same machine and checks the order
 * of its steps, its figures, error texts, time limits and stopping. A Fixture owns the server, a
 * hand-moved clock and the model; each test sets routes, starts a run and waits for "Complete" or
 * for a request to reach the server. Because route handlers move the clock before they answer,
 * speeds and latencies come out as exact numbers. Where a limit is tested, the request must have
 * arrived before the test moves the clock, or the time would count towards an earlier step.
 */
#include "LocalHttpServer.h"
#include "MainLoop.h"
#include "ManualTimeSource.h"
#include "TestMain.h"
#include "platform/Console.h"
#include "tools/wireless/model/SpeedTestViewModel.h"

#include <QSignalSpy>

#include <deque>

namespace {

using Response = LocalHttpServer::Response;

// One answer of the test's server: its status (0: the connection dropped, -1: a head and then
// silence) after the clock has moved on by advanceMs, standing in for the time it took.
struct Answer {
    int status = 200;
    qint64 advanceMs = 0;
    QByteArray body = "ok";
};

// Routes for "/" and "/post" are set here, but none for the files. A test that leaves the files
// out can therefore get download messages in errorMessage() besides the ones it looks for.
struct Fixture {
    Fixture()
    {
        endpoints.latencyURL = server.url(QStringLiteral("/"));
        endpoints.fileURLs = {server.url(QStringLiteral("/file1")), server.url(QStringLiteral("/file2")), server.url(QStringLiteral("/file3"))};
        endpoints.uploadURL = server.url(QStringLiteral("/post"));
        // Long enough for a loaded machine, short enough that stalled probes end the test soon.
        endpoints.requestTimeoutMs = 1000;
        // Tests set "/" or "/post" again for their own needs and count on the later route taking
        // over from this one.
        answer("GET", QStringLiteral("/"), {{200, 0}});
        answer("POST", QStringLiteral("/post"), {{200, 0}});
    }

    // Each request takes the next answer; the last one repeats.
    void answer(const QByteArray& method, const QString& path, std::deque<Answer> answers)
    {
        // Shared, because the handler outlives this call and has to remember how far it has got
        // from one request to the next. The list must hold at least one answer: front() is read
        // without a check.
        auto queue = std::make_shared<std::deque<Answer>>(std::move(answers));
        server.route(method, path, [this, queue](const LocalHttpServer::Request&) {
            const Answer next = queue->front();
            if (queue->size() > 1)
                queue->pop_front();
            // The time has to pass before the response is returned, so that it falls between the
            // model's request and the answer. With {200, 20} a probe measures 20 ms, however long
            // the loopback exchange really took.
            clock.advance(next.advanceMs);
            if (next.status == 0)
                return Response::dropped();
            // Status -1 still needs a valid head, so it is sent as a 200 whose body stalls before
            // its first byte.
            Response response = Response::text(next.status == -1 ? 200 : next.status, next.body);
            if (next.status == -1)
                response.stallAfter = 0;
            return response;
        });
    }

    // Built at the first call, so a test that wants a model on the system's clock can take just
    // the server and the endpoints from the fixture.
    SpeedTestViewModel& model()
    {
        if (!m_model)
            m_model = std::make_unique<SpeedTestViewModel>(endpoints, clock);
        return *m_model;
    }

    LocalHttpServer server;
    // Step limits and measured times follow this clock. The request timeout runs in real time:
    // stalled probes end although nothing moves the clock.
    ManualTimeSource clock;
    SpeedTestEndpoints endpoints;

private:
    // Declared last and so destroyed first, while the server and the clock it was given still
    // exist.
    std::unique_ptr<SpeedTestViewModel> m_model;
};

// Peers that keep a request going: a body without end at full speed, and one that comes a
// byte at a time, each byte well inside the time a stalled request is given.
Response withoutEnd()
{
    Response response = Response::text(200, QByteArray(64 * 1024, 'x'));
    response.endless = true;
    return response;
}

// At 50 ms a byte the whole body would take 5000 s, so it cannot finish within a test; yet each
// gap is far below the 1000 ms request timeout, which leaves the step's own limit to end it.
Response dripping()
{
    Response response = Response::text(200, QByteArray(100000, 'x'));
    response.chunkSize = 1;
    response.chunkIntervalMs = 50;
    return response;
}

// Waits up to 20 s of real time. "Complete" is also reached when steps failed, so callers check
// the figures and messages themselves. It suits a model's first run: just after a restart the text
// is still the old "Complete", and this would return true at once.
bool completes(SpeedTestViewModel& model)
{
    return QTest::qWaitFor([&model] { return model.currentTest() == QStringLiteral("Complete"); }, 20000);
}

} // namespace

// Every test function, and every row of a data-driven one, makes its own Fixture, so no route,
// clock reading or result carries over. Qt Test pairs each function with the one of the same name
// ending in _data.
class SpeedTestTest : public QObject {
    Q_OBJECT

private slots:
    void aRunGoesThroughItsStepsInOrder();
    void latency_data();
    void latency();
    void liveFigureAndTheTimeLimitOfAStalledFile();
    void aSlowFileShowsLiveFiguresWhileItStreams();
    void onlySuccessfulAnswersAreASpeed_data();
    void onlySuccessfulAnswersAreASpeed();
    void upload_data();
    void upload();
    void eachStepEndsWithinItsTime_data();
    void eachStepEndsWithinItsTime();
    void stopAbandonsTheRun();
    void stopEndsEachStepAtOnce_data();
    void stopEndsEachStepAtOnce();
    void startWhileRunningIsIgnoredAndARestartResets();
};

void SpeedTestTest::aRunGoesThroughItsStepsInOrder()
{
    Fixture f;
    f.answer("GET", QStringLiteral("/file.*"), {{200, 0, "data"}});
    SpeedTestViewModel& model = f.model();
    QCOMPARE(model.currentTest(), QStringLiteral("Ready"));
    // Connected before the start, so the first change is caught too. The reset to 0 at the start
    // is not in the expected list, because progress is 0 already.
    QList<double> progress;
    QStringList steps;
    connect(&model, &SpeedTestViewModel::testProgressChanged, this, [&] { progress.append(model.testProgress()); });
    connect(&model, &SpeedTestViewModel::currentTestChanged, this, [&] { steps.append(model.currentTest()); });

    model.startTest();
    QVERIFY(model.isTesting());
    QVERIFY(completes(model));
    QVERIFY(!model.isTesting());
    QCOMPARE(steps, (QStringList{QStringLiteral("Testing ping..."), QStringLiteral("Testing download..."), QStringLiteral("Testing upload..."), QStringLiteral("Complete")}));
    // 0.1 opens the ping step and each of the five probes adds 0.02. The download runs from 0.3 to
    // 0.6, the upload from 0.7 to 0.9, and 1.0 comes with "Complete".
    const QList<double> expected{0.1, 0.12, 0.14, 0.16, 0.18, 0.2, 0.3, 0.6, 0.7, 0.9, 1.0};
    QCOMPARE(progress.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY2(qFuzzyCompare(progress.at(i), expected.at(i)), qPrintable(QString::number(progress.at(i))));

    QCOMPARE(f.server.requests(QStringLiteral("/")).size(), 5);
    // Only the first two files are read.
    QCOMPARE(f.server.requests(QStringLiteral("/file1")).size(), 1);
    QCOMPARE(f.server.requests(QStringLiteral("/file2")).size(), 1);
    QCOMPARE(f.server.requests(QStringLiteral("/file3")).size(), 0);
    const QList<LocalHttpServer::Request> uploads = f.server.requests(QStringLiteral("/post"));
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads.first().method, QByteArray("POST"));
    // The size matters to the speed rows as well: the upload figure is worked out from these
    // 1,000,000 bytes.
    QCOMPARE(uploads.first().body, QByteArray(1000000, '\0'));
    QCOMPARE(uploads.first().header("content-type"), QByteArray("application/octet-stream"));
    QCOMPARE(model.errorMessage(), QString());
}

void SpeedTestTest::latency_data()
{
    QTest::addColumn<std::deque<Answer>>("answers");
    QTest::addColumn<QString>("ping");
    QTest::addColumn<QString>("jitter");
    QTest::addColumn<QString>("error");

    // The mean of the five is 150 / 5 = 30. Jitter is the mean step between neighbours: 10, 5, 15
    // and 5 make 35 / 4 = 8.75, shown as 9.
    QTest::newRow("five answers") << std::deque<Answer>{{200, 20}, {200, 30}, {200, 25}, {200, 40}, {200, 35}} << "30" << "9" << "";
    // Failed probes drop out of the series, leaving 20, 30, 40: mean 30, steps of 10 and 10. Their
    // own 5 ms count nowhere.
    QTest::newRow("a failed probe leaves no gap") << std::deque<Answer>{{200, 20}, {404, 5}, {200, 30}, {500, 5}, {200, 40}} << "30" << "10" << "";
    // The last answer repeats, so probes three to five are dropped as well. A single good probe
    // has no neighbour to differ from, hence a jitter of 0.
    QTest::newRow("one answer") << std::deque<Answer>{{404, 5}, {200, 20}, {0, 5}} << "20" << "0" << "";
    QTest::newRow("no answer of 200") << std::deque<Answer>{{500, 5}} << "0" << "0" << "Ping test failed: HTTP 500 Internal Server Error";
    QTest::newRow("redirected answers count") << std::deque<Answer>{{200, 20}} << "20" << "0" << "";
    // Just the start of the message is given, since the rest is the transport's own wording. Even
    // one after another, five timeouts of 1 s fit well within the 20 s that completes() waits.
    QTest::newRow("stalled probes time out") << std::deque<Answer>{{-1, 0}} << "0" << "0" << "Ping test failed: ";
}

void SpeedTestTest::latency()
{
    QFETCH(std::deque<Answer>, answers);
    QFETCH(QString, error);
    Fixture f;
    f.answer("GET", QStringLiteral("/"), answers);
    // In this row "/" sends the model on, and the answers, with their 20 ms, move to "/home". The
    // ping must then cover the whole chain and judge the final status, not the 301.
    if (QByteArray(QTest::currentDataTag()) == "redirected answers count") {
        f.server.route("GET", QStringLiteral("/"), [](const LocalHttpServer::Request&) {
            return Response::redirect(301, "/home");
        });
        f.answer("GET", QStringLiteral("/home"), answers);
    }
    ConsoleCapture console;
    SpeedTestViewModel& model = f.model();
    model.startTest();
    QVERIFY(completes(model));
    QTEST(model.ping(), "ping");
    QTEST(model.jitter(), "jitter");
    // Looks for ping messages alone, as the files have no route here and the download may report
    // errors of its own.
    if (error.isEmpty())
        QVERIFY2(!model.errorMessage().contains(QStringLiteral("Ping")), qPrintable(model.errorMessage()));
    else
        QVERIFY2(model.errorMessage().startsWith(error), qPrintable(model.errorMessage()));
    // Transport failures are written out; answers with another status are not errors of the transport.
    const bool transportFailed = std::any_of(answers.begin(), answers.end(), [](const Answer& a) { return a.status <= 0; });
    // Console lines and the error message are separate matters: the "one answer" row has dropped
    // probes, so it must write lines, yet its one good probe keeps the ping message away.
    QCOMPARE(console.lines().filter(QStringLiteral("Ping test error: ")).isEmpty(), !transportFailed);
}

void SpeedTestTest::liveFigureAndTheTimeLimitOfAStalledFile()
{
    Fixture f;
    // Holds the response back until the test has moved the clock, so the bytes cannot arrive at
    // time 0.
    auto gate = std::make_shared<LocalHttpServer::Gate>();
    Response stalled = Response::text(200, QByteArray(1000000, 'x'));
    // Exactly 100 KiB, the amount at which a live figure is due, so one figure appears and then
    // nothing more arrives.
    stalled.stallAfter = 102400;
    stalled.gate = gate;
    f.server.route("GET", QStringLiteral("/file1"), stalled);
    SpeedTestViewModel& model = f.model();
    model.startTest();
    QTRY_COMPARE(f.server.requests(QStringLiteral("/file1")).size(), 1);

    // 102,400 bytes in half a second: 1.6384 Mbit/s.
    f.clock.advance(500);
    gate->open();
    QTRY_COMPARE(model.downloadSpeed(), QStringLiteral("1.64"));
    QCOMPARE(model.testProgress(), 0.3);
    QCOMPARE(model.currentTest(), QStringLiteral("Testing download..."));

    // No further byte comes: the limit alone ends the file, just past 10 s after its request.
    f.clock.advance(9499);
    // The clock stands at 9999 ms here. Pending work is run first, so that a file cut too early
    // would already show as a request for the second one.
    QVERIFY(runQueuedBlocks());
    QCOMPARE(f.server.requests(QStringLiteral("/file2")).size(), 0);
    f.clock.advance(10);
    // Now at 10009 ms. The second file has no route in this test, so the final figure rests on the
    // first alone: 819,200 bits over about 10 s, or 0.08.
    QTRY_COMPARE(f.server.requests(QStringLiteral("/file2")).size(), 1);
    QVERIFY(completes(model));
    // The file's average over its whole time, not the last live figure.
    QCOMPARE(model.downloadSpeed(), QString::asprintf("%.2f", 102400 * 8 / (10.001 * 1e6)));
}

void SpeedTestTest::aSlowFileShowsLiveFiguresWhileItStreams()
{
    Fixture f;
    // Three times 100 KiB, in pieces that come apart in time.
    Response slow = Response::text(200, QByteArray(3 * 102400, 'x'));
    // Each file comes as six pieces, and every second piece completes another 100 KiB. That makes
    // three marks a file and six for both, of which the test asks for four.
    slow.chunkSize = 51200;
    slow.chunkIntervalMs = 30;
    f.server.route("GET", QStringLiteral("/file."), slow);
    // The system's clock: the pieces' real times are what is measured.
    SpeedTestViewModel model(f.endpoints);
    // Progress reaches 0.6 when the download step ends, so figures signalled below that belong to
    // files still being read.
    QList<double> whileStreaming;
    connect(&model, &SpeedTestViewModel::downloadSpeedMbpsChanged, this, [&] {
        if (model.testProgress() < 0.6)
            whileStreaming.append(model.downloadSpeedMbps());
    });
    model.startTest();
    QVERIFY(completes(model));
    // A figure at each 100 KiB of each file, before the step's own.
    QVERIFY2(whileStreaming.size() >= 4, qPrintable(QString::number(whileStreaming.size())));
    QVERIFY(model.downloadSpeedMbps() > 0);
    QCOMPARE(model.downloadSpeed(), QString::asprintf("%.2f", model.downloadSpeedMbps()));
}

void SpeedTestTest::onlySuccessfulAnswersAreASpeed_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("download");
    QTest::addColumn<QString>("error");

    // 250,000 bytes in one second: 2 Mbit/s.
    QTest::newRow("file") << 200 << "2.00" << "";
    // The redirect itself takes no time on the clock; the second passes at "/real", and the result
    // must equal the direct row's.
    QTest::newRow("redirect to the file") << 302 << "2.00" << "";
    // The error page is as large and as slow as the real file, so counting it by mistake would
    // show 2.00 instead of 0.00.
    QTest::newRow("not-found page") << 404 << "0.00" << "Download test failed: HTTP 404 Not Found";
    QTest::newRow("server error page") << 500 << "0.00" << "Download test failed: HTTP 500 Internal Server Error";
    QTest::newRow("connection dropped") << 0 << "0.00" << "Download test failed: ";
}

void SpeedTestTest::onlySuccessfulAnswersAreASpeed()
{
    QFETCH(int, status);
    QFETCH(QString, error);
    Fixture f;
    const QByteArray page(250000, 'x');
    if (status == 302) {
        f.server.route("GET", QStringLiteral("/file."), Response::redirect(302, "/real"));
        f.answer("GET", QStringLiteral("/real"), {{200, 1000, page}});
    } else {
        // Both files take this same answer, so the rows do not show how two different speeds are
        // combined.
        f.answer("GET", QStringLiteral("/file."), {{status, 1000, page}});
    }
    ConsoleCapture console;
    SpeedTestViewModel& model = f.model();
    model.startTest();
    QVERIFY(completes(model));
    QTEST(model.downloadSpeed(), "download");
    if (error.isEmpty()) {
        QCOMPARE(model.errorMessage(), QString());
    } else {
        QVERIFY2(model.errorMessage().startsWith(error), qPrintable(model.errorMessage()));
        // One line for each of the two files read. Unlike the ping step, the download writes a
        // line for an HTTP error status too, not just for transport failures.
        QCOMPARE(console.lines().filter(QStringLiteral("Download test error: ")).size(), 2);
    }
}

void SpeedTestTest::upload_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("upload");
    QTest::addColumn<QString>("error");

    // A decimal million bytes in two seconds: 4 Mbit/s.
    QTest::newRow("accepted") << 200 << "4.00" << "";
    // Another status or a failure is no upload figure, however fast the download was.
    QTest::newRow("server error") << 500 << "0.00" << "Upload test failed: HTTP 500 Internal Server Error";
    // Success here means exactly 200; other statuses of the 2xx range give no figure.
    QTest::newRow("created is not the answer asked for") << 201 << "0.00" << "Upload test failed: HTTP 201 Created";
    QTest::newRow("connection dropped") << 0 << "0.00" << "Upload test failed: ";
}

void SpeedTestTest::upload()
{
    QFETCH(int, status);
    QFETCH(QString, error);
    Fixture f;
    // 250,000 bytes in 40 ms: a download of 50 Mbit/s.
    f.answer("GET", QStringLiteral("/file."), {{200, 40, QByteArray(250000, 'x')}});
    f.answer("POST", QStringLiteral("/post"), {{status, 2000}});
    SpeedTestViewModel& model = f.model();
    QList<double> progress;
    connect(&model, &SpeedTestViewModel::testProgressChanged, this, [&] { progress.append(model.testProgress()); });
    model.startTest();
    QVERIFY(completes(model));
    QCOMPARE(model.downloadSpeed(), QStringLiteral("50.00"));
    QTEST(model.uploadSpeed(), "upload");
    // The figures of these rows are 4 and 0, so the text with two decimals loses nothing and can
    // be compared with the number.
    QCOMPARE(model.uploadSpeedMbps(), model.uploadSpeed().toDouble());
    if (error.isEmpty())
        QCOMPARE(model.errorMessage(), QString());
    else
        QVERIFY2(model.errorMessage().startsWith(error), qPrintable(model.errorMessage()));
    // Progress takes the same last steps whether the upload succeeded or failed.
    QCOMPARE(progress.mid(progress.size() - 2), (QList<double>{0.9, 1.0}));
}

void SpeedTestTest::eachStepEndsWithinItsTime_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Response>("peer");
    QTest::addColumn<qint64>("limitMs");
    QTest::addColumn<QString>("consoleLine");
    QTest::addColumn<QString>("error");

    const QString pingLine = QStringLiteral("Ping test error: No complete answer within 30 s");
    const QString pingError = QStringLiteral("Ping test failed: No complete answer within 30 s");
    // Bytes keep coming in these rows, so the request timeout does not apply and the step's limit
    // has to act. An empty consoleLine marks the download row, which expects no error.
    QTest::newRow("ping: a page without end") << QByteArray("GET") << "/" << withoutEnd() << qint64(30000) << pingLine << pingError;
    QTest::newRow("ping: a page a byte at a time") << QByteArray("GET") << "/" << dripping() << qint64(30000) << pingLine << pingError;
    const QString uploadLine = QStringLiteral("Upload test error: No complete answer within 60 s");
    const QString uploadError = QStringLiteral("Upload test failed: No complete answer within 60 s");
    QTest::newRow("upload: an answer without end") << QByteArray("POST") << "/post" << withoutEnd() << qint64(60000) << uploadLine << uploadError;
    QTest::newRow("upload: an answer a byte at a time") << QByteArray("POST") << "/post" << dripping() << qint64(60000) << uploadLine << uploadError;
    // A file is cut at its time, not failed: what came until then is its speed.
    QTest::newRow("download: a file without end") << QByteArray("GET") << "/file1" << withoutEnd() << qint64(10001) << "" << "";
}

void SpeedTestTest::eachStepEndsWithinItsTime()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(Response, peer);
    QFETCH(qint64, limitMs);
    QFETCH(QString, consoleLine);
    QFETCH(QString, error);
    Fixture f;
    f.server.route(method, path, peer);
    // Gives the second file a good answer, without which the download row could not expect an
    // empty error message.
    f.answer("GET", QStringLiteral("/file2"), {{200, 0, QByteArray(250000, 'x')}});
    ConsoleCapture console;
    SpeedTestViewModel& model = f.model();
    model.startTest();
    // The limit counts from the step's start, so the clock must wait for the request; for the
    // upload row that also lets ping and download finish first.
    QTRY_COMPARE(f.server.requests(path).size(), 1);
    if (consoleLine.isEmpty()) {
        // A cut file's speed is what came until its time: let some of it come first.
        f.clock.advance(1);
        QTRY_VERIFY(model.downloadSpeedMbps() > 0);
        // 1 ms has been spent already; the remaining 10000 bring the total to 10001, just past the
        // file's limit.
        limitMs -= 1;
    }
    // Whatever the peer keeps sending, the step's time ends it and the run goes on.
    f.clock.advance(limitMs);
    QVERIFY(completes(model));
    // For the ping rows this shows that the 30 s belong to the step and not to a probe: once they
    // are used up, the other four probes are not sent.
    QCOMPARE(f.server.requests(path).size(), 1);
    if (consoleLine.isEmpty()) {
        QVERIFY2(model.downloadSpeedMbps() > 0, qPrintable(model.downloadSpeed()));
        QCOMPARE(model.errorMessage(), QString());
    } else {
        QVERIFY2(console.lines().contains(consoleLine), qPrintable(console.lines().join(QLatin1Char('\n'))));
        // Messages are joined by line breaks, and in the upload rows one from the download may
        // stand before the expected one.
        QVERIFY2(model.errorMessage().split(QLatin1Char('\n')).contains(error), qPrintable(model.errorMessage()));
    }
}

void SpeedTestTest::stopAbandonsTheRun()
{
    Fixture f;
    auto gate = std::make_shared<LocalHttpServer::Gate>();
    // Large enough to pass two marks of 100 KiB, so a download still being read after the stop
    // would give itself away with a live figure.
    Response held = Response::text(200, QByteArray(300000, 'x'));
    held.gate = gate;
    f.server.route("GET", QStringLiteral("/file1"), held);
    f.answer("GET", QStringLiteral("/"), {{200, 20}});
    SpeedTestViewModel& model = f.model();
    model.startTest();
    QTRY_COMPARE(f.server.requests(QStringLiteral("/file1")).size(), 1);

    model.stopTest();
    QCOMPARE(model.currentTest(), QStringLiteral("Stopped"));
    QCOMPARE(model.testProgress(), 0.0);
    QVERIFY(!model.isTesting());
    // A figure that was finished before the stop stays on show; progress alone goes back to 0.
    QCOMPARE(model.ping(), QStringLiteral("20"));

    // The spies are made after stopTest(), whose own changes to the step and the progress would
    // otherwise be counted.
    QSignalSpy progress(&model, &SpeedTestViewModel::testProgressChanged);
    QSignalSpy step(&model, &SpeedTestViewModel::currentTestChanged);
    QSignalSpy download(&model, &SpeedTestViewModel::downloadSpeedChanged);
    gate->open();
    // Past the file's time limit: a timer of the abandoned run would have fired by now.
    f.clock.advance(20000);
    QVERIFY(waitPastTimersArmedBefore(300));
    QCOMPARE(progress.size(), 0);
    QCOMPARE(step.size(), 0);
    QCOMPARE(download.size(), 0);
    QCOMPARE(f.server.requests(QStringLiteral("/file2")).size(), 0);
    QCOMPARE(f.server.requests(QStringLiteral("/post")).size(), 0);
}

void SpeedTestTest::stopEndsEachStepAtOnce_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("step");

    QTest::newRow("ping") << QByteArray("GET") << "/" << "Testing ping...";
    QTest::newRow("download") << QByteArray("GET") << "/file1" << "Testing download...";
    QTest::newRow("upload") << QByteArray("POST") << "/post" << "Testing upload...";
}

void SpeedTestTest::stopEndsEachStepAtOnce()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, step);
    Fixture f;
    f.server.route(method, path, withoutEnd());
    SpeedTestViewModel& model = f.model();
    model.startTest();
    QTRY_COMPARE(f.server.requests(path).size(), 1);
    // The endless answer keeps its connection open, which gives the later wait for 0 a real change
    // to observe.
    QTRY_COMPARE(f.server.openConnections(), 1);
    QCOMPARE(model.currentTest(), step);
    const qsizetype requests = f.server.requests().size();

    model.stopTest();
    QCOMPARE(model.currentTest(), QStringLiteral("Stopped"));
    QVERIFY(!model.isTesting());
    // The peer sees the connection go.
    QTRY_COMPARE(f.server.openConnections(), 0);

    QSignalSpy progress(&model, &SpeedTestViewModel::testProgressChanged);
    QSignalSpy currentTest(&model, &SpeedTestViewModel::currentTestChanged);
    // Past every time limit of the run: none of its timers is left to act.
    f.clock.advance(120000);
    // The limits add up to 30 s for ping, twice 10 s for the files and 60 s for the upload: 110 s,
    // so the 120 s just added pass them all.
    QVERIFY(waitPastTimersArmedBefore(300));
    QCOMPARE(progress.size(), 0);
    QCOMPARE(currentTest.size(), 0);
    QCOMPARE(f.server.requests().size(), requests);
}

void SpeedTestTest::startWhileRunningIsIgnoredAndARestartResets()
{
    Fixture f;
    f.answer("GET", QStringLiteral("/"), {{200, 30}});
    f.answer("GET", QStringLiteral("/file."), {{200, 40, QByteArray(250000, 'x')}});
    SpeedTestViewModel& model = f.model();
    model.startTest();
    // Had this second call started a run of its own, the server would count more than five probes
    // below.
    model.startTest();
    QVERIFY(completes(model));
    QCOMPARE(f.server.requests(QStringLiteral("/")).size(), 5);
    QCOMPARE(model.ping(), QStringLiteral("30"));
    QCOMPARE(model.downloadSpeed(), QStringLiteral("50.00"));

    QSignalSpy step(&model, &SpeedTestViewModel::currentTestChanged);
    // Figures are cleared before startTest() returns, but the step's text is not: it stays
    // "Complete", with no signal, until the event loop runs again. Code that waits for "Complete"
    // must allow for this.
    model.startTest();
    QCOMPARE(model.ping(), QStringLiteral("0"));
    QCOMPARE(model.jitter(), QStringLiteral("0"));
    QCOMPARE(model.downloadSpeed(), QStringLiteral("0.00"));
    QCOMPARE(model.uploadSpeed(), QStringLiteral("0.00"));
    QCOMPARE(model.downloadSpeedMbps(), 0.0);
    QCOMPARE(model.testProgress(), 0.0);
    QCOMPARE(model.currentTest(), QStringLiteral("Complete"));
    QCOMPARE(step.size(), 0);
}

VENDRAKE_TEST_MAIN_CORE(SpeedTestTest)
#include "tst_speedtest.moc"
