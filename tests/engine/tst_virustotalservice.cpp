// The VirusTotal client against a stand-in of VirusTotal's API on 127.0.0.1, with the key in a
// real keyring on a private session bus.
#include "HeldAnswers.h"
#include "LocalHttpServer.h"
#include "TestMain.h"
#include "TestPrinting.h"

#include "checks/model/VirusTotalKeyStore.h"
#include "engine/ScannedFile.h"
#include "engine/VirusTotalService.h"
#include "platform/Console.h"
#include "platform/MappedFile.h"
#include "platform/SecretStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>

#include <cstdio>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(LocalHttpServer::Response)

using Response = LocalHttpServer::Response;

namespace {

const QString apiKey = QStringLiteral("vt-key-3c9e51d7");
const QString reportPath = QStringLiteral("/api/v3/files/[0-9a-f]{64}");
const QString uploadPath = QStringLiteral("/api/v3/files");
const QString analysisPath = QStringLiteral("/api/v3/analyses/.+");

QByteArray reportBody(const QByteArray& stats)
{
    return R"({"data":{"type":"file","id":"x","attributes":{"last_analysis_stats":)" + stats + "}}}";
}

QByteArray analysisBody(const QByteArray& status, const QByteArray& stats = "{}")
{
    return R"({"data":{"type":"analysis","attributes":{"status":")" + status + R"(","stats":)" + stats + "}}}";
}

QByteArray uploadBody(const QByteArray& id)
{
    return R"({"data":{"type":"analysis","id":")" + id + R"("}})";
}

const QByteArray completedStats = R"({"malicious":1,"suspicious":0,"undetected":50,"harmless":9,"timeout":2})";

QString hexDigest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// What one look-up delivered, and on which thread.
struct Outcome {
    std::atomic<int> calls = 0;
    std::optional<VirusTotalResult> result;
    QString failure;
    QThread* thread = nullptr;
    bool done() const { return calls.load() > 0; }
};

// Changes the file at path as a row says ("none", "link", "rename", "rewrite", "append",
// "truncate"), with the secret file's help; false when the change could not be made.
bool changeFile(const QString& change, const QString& path, const QString& secretPath, qint64 size)
{
    const QByteArray native = QFile::encodeName(path);
    if (change == u"none")
        return true;
    if (change == u"link")
        return ::unlink(native.constData()) == 0 && ::symlink(QFile::encodeName(secretPath).constData(), native.constData()) == 0;
    if (change == u"rename")
        return ::rename(QFile::encodeName(secretPath).constData(), native.constData()) == 0;
    if (change == u"truncate")
        return ::truncate(native.constData(), 0) == 0;
    QFile secret(secretPath);
    QFile file(path);
    if (!secret.open(QIODevice::ReadOnly) || !file.open(change == u"append" ? QIODevice::Append : QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = change == u"append" ? secret.readAll() : secret.read(size);
    return file.write(bytes) == bytes.size();
}

// A report whose malicious count tells which file it answers: the number in the file's content.
Response reportNumbered(const LocalHttpServer::Request& request, const QHash<QString, int>& numberOfHash)
{
    const int number = numberOfHash.value(request.path.section(QLatin1Char('/'), -1), -1);
    return Response::json(200, reportBody(QByteArray(R"({"malicious":)") + QByteArray::number(number) + "}"));
}

} // namespace

class TestVirusTotalService : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void hashIsSha256OfTheWholeFile_data();
    void hashIsSha256OfTheWholeFile();
    void hashIsOfTheBytesTheLayersRead_data();
    void hashIsOfTheBytesTheLayersRead();
    void reportAnswer_data();
    void reportAnswer();
    void uploadAndPolling_data();
    void uploadAndPolling();
    void pollRepeatsNeverLeaveEarly();
    void uploadAnswer_data();
    void uploadAnswer();
    void uploadRequestCarriesTheFile_data();
    void uploadRequestCarriesTheFile();
    void uploadSizeLimit_data();
    void uploadSizeLimit();
    void analysisIdStaysOnePathSegment();
    void analysisIdStaysOnItsConsoleLine();
    void keyIsNotSentAlongARedirectElsewhere();
    void noKeyMeansNoRequest();
    void emptyKeyIsSentAsEmptyHeader();
    void keyRemovedBeforeUpload();
    void fileGoneBeforeUpload();
    void uploadSendsOnlyTheBytesHashed_data();
    void uploadSendsOnlyTheBytesHashed();
    void unreadableFileFailsAtOnce_data();
    void unreadableFileFailsAtOnce();
    void failureSaysWhy_data();
    void failureSaysWhy();
    void failureWithoutAnAnswer_data();
    void failureWithoutAnAnswer();
    void lookUpsRunSideBySide();
    void requestsWaitForTheirTurn();
    void scanLookUpsWaitForRoom_data();
    void scanLookUpsWaitForRoom();

private:
    QString fixture(const QString& name, const QByteArray& content);
    std::shared_ptr<Outcome> lookUp(VirusTotalService& service, const QString& path);
    std::shared_ptr<Outcome> lookUp(const QString& path) { return lookUp(*m_service, path); }
    // Files numbered 0 to count - 1, each holding its number; their hashes map to the numbers.
    QStringList numberedFiles(int count, QHash<QString, int>& numberOfHash);
    QStringList lines() const { return m_console->lines(); }
    // VirusTotal does not know the file: the report answers 404, then the upload and the
    // analysis answer as given.
    void routeUnknownFile(const Response& upload, const Response& analysis = Response::json(
                              200, analysisBody("completed", completedStats)));
    // The lines every look-up of a file unknown to VirusTotal starts with.
    static QStringList uploadLines(const QByteArray& content, const QString& fileName);

    VirusTotalKeyStore m_keys{keyring()};
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<VirusTotalService> m_service;
    std::unique_ptr<ConsoleCapture> m_console;
};

void TestVirusTotalService::init()
{
    m_files = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<LocalHttpServer>();
    QVERIFY(m_server->isListening());
    QVERIFY(m_keys.storeKey(apiKey));
    m_service = std::make_unique<VirusTotalService>(m_keys, m_server->url(QStringLiteral("/api/v3")), 10);
    m_console = std::make_unique<ConsoleCapture>();
}

void TestVirusTotalService::cleanup()
{
    m_service.reset();
    m_server.reset();
    const QStringList printed = m_console->lines();
    m_console.reset();
    for (const QString& line : printed)
        QVERIFY2(!line.contains(apiKey), qPrintable(line));
}

QString TestVirusTotalService::fixture(const QString& name, const QByteArray& content)
{
    const QString path = m_files->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

std::shared_ptr<Outcome> TestVirusTotalService::lookUp(VirusTotalService& service, const QString& path)
{
    auto outcome = std::make_shared<Outcome>();
    service.checkFileHash(path, [outcome](const VirusTotalAnswer& answer) {
        outcome->result = answer.result;
        outcome->failure = answer.failure;
        outcome->thread = QThread::currentThread();
        ++outcome->calls;
    });
    return outcome;
}

void TestVirusTotalService::routeUnknownFile(const Response& upload, const Response& analysis)
{
    m_server->route("GET", reportPath, Response::json(404, ""));
    m_server->route("POST", uploadPath, upload);
    m_server->route("GET", analysisPath, analysis);
}

QStringList TestVirusTotalService::numberedFiles(int count, QHash<QString, int>& numberOfHash)
{
    QStringList paths;
    for (int number = 0; number < count; ++number) {
        const QByteArray content = QByteArray::number(number);
        paths << fixture(QStringLiteral("file-%1.bin").arg(number), content);
        numberOfHash.insert(hexDigest(content), number);
    }
    return paths;
}

QStringList TestVirusTotalService::uploadLines(const QByteArray& content, const QString& fileName)
{
    return {
        QStringLiteral("🔍 [VirusTotal] Checking hash: ") + hexDigest(content),
        QStringLiteral("⚠️ [VirusTotal] File not found in database, uploading..."),
        QStringLiteral("🔍 [VirusTotal] Scanning file: ") + fileName,
    };
}

void TestVirusTotalService::hashIsSha256OfTheWholeFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("abc") << QByteArray("abc");
    QByteArray large(3 * 1024 * 1024 + 5, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(large.data()), large.size() / 4);
    QTest::newRow("several read pieces") << large;
}

void TestVirusTotalService::hashIsSha256OfTheWholeFile()
{
    QFETCH(QByteArray, content);
    QCOMPARE(VirusTotalService::sha256Hex(fixture(QStringLiteral("data.bin"), content)),
             std::optional<QString>(hexDigest(content)));
}

void TestVirusTotalService::hashIsOfTheBytesTheLayersRead_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("read into memory") << qsizetype(1000);
    QTest::newRow("mapped") << qsizetype(3 * MappedFile::readLimit + 7);
}

// A scan's layers read the file, then it is rewritten in place: the hash looked up is that of
// the bytes the layers read, not of what the file holds by the time the look-up starts.
void TestVirusTotalService::hashIsOfTheBytesTheLayersRead()
{
    QFETCH(qsizetype, size);
    const QByteArray scanned(size, 'a');
    const QString path = fixture(QStringLiteral("tool.bin"), scanned);
    ScannedFile file = ScannedFile::open(path);
    VirusTotalService::hashAlong(file);
    QVERIFY(file.isValidUtf8()); // the layers' pass
    QFile rewritten(path);
    QVERIFY(rewritten.open(QIODevice::ReadWrite));
    QCOMPARE(rewritten.write(QByteArray(size, 'b')), qint64(size));
    rewritten.close();
    QCOMPARE(VirusTotalService::sha256Hex(file), std::optional<QString>(hexDigest(scanned)));
}

void TestVirusTotalService::reportAnswer_data()
{
    QTest::addColumn<Response>("answer");
    QTest::addColumn<bool>("hasResult");
    QTest::addColumn<QList<qint64>>("counts"); // detections, totalEngines, malicious, suspicious
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QStringList>("printed"); // after the "Checking hash" line

    auto found = [](const QByteArray& stats) { return Response::json(200, reportBody(stats)); };
    QTest::newRow("suspicious only is malicious")
        << found(R"({"malicious":0,"suspicious":2,"undetected":60,"harmless":8})") << true
        << QList<qint64>{2, 70, 0, 2} << "Malicious"
        << QStringList{"✅ [VirusTotal] Hash scan complete - 2/70 detections"};
    QTest::newRow("no detections is clean")
        << found(R"({"malicious":0,"suspicious":0,"undetected":65,"harmless":5})") << true
        << QList<qint64>{0, 70, 0, 0} << "Clean"
        << QStringList{"✅ [VirusTotal] Hash scan complete - 0/70 detections"};
    QTest::newRow("all counts zero")
        << found(R"({"malicious":0,"suspicious":0,"undetected":0,"harmless":0})") << true
        << QList<qint64>{0, 0, 0, 0} << "Clean"
        << QStringList{"✅ [VirusTotal] Hash scan complete - 0/0 detections"};
    QTest::newRow("missing counts are zero, other counts ignored")
        << found(R"({"malicious":3,"timeout":4,"type-unsupported":9,"confirmed-timeout":1})") << true
        << QList<qint64>{3, 3, 3, 0} << "Malicious"
        << QStringList{"✅ [VirusTotal] Hash scan complete - 3/3 detections"};
    QTest::newRow("error answer") << Response::json(401, R"({"error":{"code":"WrongCredentialsError"}})")
                                  << false << QList<qint64>{} << "" << QStringList{};
    QTest::newRow("answer without body") << Response::json(200, "") << false << QList<qint64>{} << ""
                                         << QStringList{};
    QTest::newRow("not JSON") << Response::text(502, "<html>Bad gateway</html>") << false << QList<qint64>{}
                              << "" << QStringList{"❌ [VirusTotal] JSON parsing error: illegal value"};
    QTest::newRow("top level not an object") << Response::json(200, "[1,2]") << false << QList<qint64>{} << ""
                                             << QStringList{};
    QTest::newRow("no attributes") << Response::json(200, R"({"data":{"id":"x"}})") << false
                                   << QList<qint64>{} << "" << QStringList{};
    QTest::newRow("a count that is no whole number") << found(R"({"malicious":1.5,"harmless":3})") << false
                                                     << QList<qint64>{} << "" << QStringList{};
    QTest::newRow("a count that is a word") << found(R"({"malicious":"1"})") << false << QList<qint64>{} << ""
                                            << QStringList{};
    QTest::newRow("counts that would overflow")
        << found(R"({"malicious":9223372036854775807,"suspicious":1})") << false << QList<qint64>{} << ""
        << QStringList{};
}

void TestVirusTotalService::reportAnswer()
{
    QFETCH(Response, answer);
    QFETCH(bool, hasResult);
    QFETCH(QList<qint64>, counts);
    QFETCH(QString, verdict);
    QFETCH(QStringList, printed);
    m_server->route("GET", reportPath, answer);
    const QByteArray content = "MZ\x90\x00 sample";
    const auto outcome = lookUp(fixture(QStringLiteral("sample.exe"), content));
    QTRY_VERIFY(outcome->done());

    QCOMPARE(outcome->calls.load(), 1);
    QCOMPARE(outcome->result.has_value(), hasResult);
    if (hasResult) {
        const VirusTotalResult& r = *outcome->result;
        QCOMPARE((QList<qint64>{r.detections, r.totalEngines, r.malicious, r.suspicious}), counts);
        QCOMPARE(r.status, verdict);
    }
    QCOMPARE(lines(), QStringList{QStringLiteral("🔍 [VirusTotal] Checking hash: ") + hexDigest(content)} + printed);
    const QList<LocalHttpServer::Request> requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QByteArray("GET"));
    QCOMPARE(requests[0].path, QStringLiteral("/api/v3/files/") + hexDigest(content));
    QCOMPARE(requests[0].header("x-apikey"), apiKey.toUtf8());
}

void TestVirusTotalService::uploadAndPolling_data()
{
    QTest::addColumn<QList<Response>>("analysisAnswers"); // the last one repeats
    QTest::addColumn<int>("analysisRequests");
    QTest::addColumn<bool>("hasResult");
    QTest::addColumn<QStringList>("printed"); // after the "File uploaded" line

    auto answer = [](const QByteArray& body) { return Response::json(200, body); };
    const QString retry = QStringLiteral("⏳ [VirusTotal] Analysis in progress... retry %1/5");
    const QString gaveUp = QStringLiteral("❌ [VirusTotal] Analysis timeout or failed");
    const QStringList fiveRetries{retry.arg(1), retry.arg(2), retry.arg(3), retry.arg(4), retry.arg(5), gaveUp};

    QTest::newRow("completed at once") << QList<Response>{answer(analysisBody("completed", completedStats))} << 1
                                       << true << QStringList{"✅ [VirusTotal] Scan complete - 1/60 detections"};
    QTest::newRow("queued, in progress, then completed")
        << QList<Response>{answer(analysisBody("queued")), answer(analysisBody("in-progress")),
                           answer(analysisBody("completed", completedStats))}
        << 3 << true
        << QStringList{retry.arg(1), retry.arg(2), "✅ [VirusTotal] Scan complete - 1/60 detections"};
    QTest::newRow("stays queued") << QList<Response>{answer(analysisBody("queued"))} << 6 << false << fiveRetries;
    QTest::newRow("stays in progress") << QList<Response>{answer(analysisBody("in-progress"))} << 6 << false
                                       << fiveRetries;
    QTest::newRow("no status word counts as queued")
        << QList<Response>{answer(R"({"data":{"attributes":{"stats":{}}}})")} << 6 << false << fiveRetries;
    QTest::newRow("completed on the last repeat")
        << QList<Response>{answer(analysisBody("queued")), answer(analysisBody("queued")),
                           answer(analysisBody("queued")), answer(analysisBody("queued")),
                           answer(analysisBody("queued")), answer(analysisBody("completed", completedStats))}
        << 6 << true << fiveRetries.mid(0, 5) + QStringList{"✅ [VirusTotal] Scan complete - 1/60 detections"};
    QTest::newRow("other status word ends at once") << QList<Response>{answer(analysisBody("failed"))} << 1 << false
                                                    << QStringList{gaveUp};
    QTest::newRow("status words are case-sensitive") << QList<Response>{answer(analysisBody("Completed", completedStats))}
                                                     << 1 << false << QStringList{gaveUp};
    QTest::newRow("completed without usable stats")
        << QList<Response>{answer(analysisBody("completed", R"({"malicious":null})"))} << 1 << false << QStringList{};
    QTest::newRow("no attributes") << QList<Response>{answer(R"({"data":{"id":"an-1"}})")} << 1 << false
                                   << QStringList{};
    QTest::newRow("error answer") << QList<Response>{Response::json(429, R"({"error":{"code":"QuotaExceededError"}})")}
                                  << 1 << false << QStringList{};
    QTest::newRow("not JSON") << QList<Response>{Response::text(200, "queued")} << 1 << false
                              << QStringList{"❌ [VirusTotal] JSON parsing error: illegal value"};
    // The network layer sends a GET once more when the connection closes before any answer.
    QTest::newRow("connection dropped") << QList<Response>{Response::dropped()} << 2 << false
                                        << QStringList{"❌ [VirusTotal] Analysis error: Connection closed"};
}

void TestVirusTotalService::uploadAndPolling()
{
    QFETCH(QList<Response>, analysisAnswers);
    QFETCH(int, analysisRequests);
    QFETCH(bool, hasResult);
    QFETCH(QStringList, printed);
    // The 404 decides, whatever its body holds.
    m_server->route("GET", reportPath, Response::json(404, reportBody(completedStats)));
    m_server->route("POST", uploadPath, Response::json(200, uploadBody("an-1")));
    auto served = std::make_shared<int>(0);
    m_server->route("GET", analysisPath, [=](const LocalHttpServer::Request&) {
        return analysisAnswers.at(qMin((*served)++, analysisAnswers.size() - 1));
    });

    const QByteArray content = "unknown to VirusTotal";
    const auto outcome = lookUp(fixture(QStringLiteral("new.bin"), content));
    QTRY_VERIFY(outcome->done());

    QCOMPARE(outcome->result.has_value(), hasResult);
    if (hasResult) {
        QCOMPARE(outcome->result->detections, 1);
        QCOMPARE(outcome->result->totalEngines, 60);
        QCOMPARE(outcome->result->status, QStringLiteral("Malicious"));
    }
    QCOMPARE(lines(), uploadLines(content, QStringLiteral("new.bin"))
                          + QStringList{QStringLiteral("✅ [VirusTotal] File uploaded, analysis ID: an-1")} + printed);
    QCOMPARE(m_server->requests(uploadPath).size(), 1);
    const QList<LocalHttpServer::Request> analyses = m_server->requests(analysisPath);
    QCOMPARE(analyses.size(), analysisRequests);
    for (const LocalHttpServer::Request& request : analyses) {
        QCOMPARE(request.path, QStringLiteral("/api/v3/analyses/an-1"));
        QCOMPARE(request.header("x-apikey"), apiKey.toUtf8());
    }
    // Nothing more is asked once the chain has ended. No event marks a request that is never
    // sent: a short wait stands for the time one would take to reach the stand-in.
    QTest::qWait(50);
    QCOMPARE(m_server->requests(analysisPath).size(), analysisRequests);
    QCOMPARE(outcome->calls.load(), 1);
}

void TestVirusTotalService::pollRepeatsNeverLeaveEarly()
{
    // The real delay: timers of 2 s and more are coarse unless asked otherwise, and fire up to
    // 5 % early. Each repeat is sent at least the delay after the previous answer reached the
    // service, hence after the stand-in sent it (the gap may be longer, never shorter).
    constexpr int pollDelayMs = 3000;
    m_service = std::make_unique<VirusTotalService>(m_keys, m_server->url(QStringLiteral("/api/v3")), pollDelayMs);
    m_server->route("GET", reportPath, Response::json(404, ""));
    m_server->route("POST", uploadPath, Response::json(200, uploadBody("an-1")));
    QElapsedTimer clock;
    clock.start();
    auto answeredAt = std::make_shared<QList<qint64>>();
    m_server->route("GET", analysisPath, [=](const LocalHttpServer::Request&) {
        answeredAt->append(clock.elapsed());
        return Response::json(200, answeredAt->size() < 3 ? analysisBody("queued") : analysisBody("completed", completedStats));
    });
    const auto outcome = lookUp(fixture(QStringLiteral("slow.bin"), "waits for its analysis"));
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done(), 30000);
    QVERIFY(outcome->result.has_value());
    QCOMPARE(answeredAt->size(), 3);
    for (qsizetype i = 1; i < answeredAt->size(); ++i)
        QVERIFY2(answeredAt->at(i) - answeredAt->at(i - 1) >= pollDelayMs,
                 qPrintable(QStringLiteral("repeat %1 came %2 ms after the previous answer")
                                .arg(i)
                                .arg(answeredAt->at(i) - answeredAt->at(i - 1))));
}

void TestVirusTotalService::uploadAnswer_data()
{
    QTest::addColumn<Response>("answer");
    QTest::addColumn<QStringList>("printed"); // after the "Scanning file" line

    const QString failed = QStringLiteral("❌ [VirusTotal] Failed to upload file");
    const QString invalid = QStringLiteral("❌ [VirusTotal] Invalid upload response");
    QTest::newRow("no identifier") << Response::json(200, R"({"data":{"type":"analysis"}})")
                                   << QStringList{invalid, failed};
    QTest::newRow("identifier not a text") << Response::json(200, R"({"data":{"id":5}})")
                                           << QStringList{invalid, failed};
    QTest::newRow("error answer") << Response::json(413, R"({"error":{"code":"BadRequestError"}})")
                                  << QStringList{invalid, failed};
    QTest::newRow("not JSON") << Response::text(200, "ok")
                              << QStringList{"❌ [VirusTotal] JSON parsing error: illegal value", failed};
    QTest::newRow("answer without body") << Response::json(200, "") << QStringList{failed};
    QTest::newRow("connection dropped") << Response::dropped()
                                        << QStringList{"❌ [VirusTotal] Upload error: Connection closed", failed};
}

void TestVirusTotalService::uploadAnswer()
{
    QFETCH(Response, answer);
    QFETCH(QStringList, printed);
    routeUnknownFile(answer);
    const QByteArray content = "upload answers";
    const auto outcome = lookUp(fixture(QStringLiteral("a.bin"), content));
    QTRY_VERIFY(outcome->done());
    QVERIFY(!outcome->result);
    QCOMPARE(lines(), uploadLines(content, QStringLiteral("a.bin")) + printed);
    QCOMPARE(m_server->requests(analysisPath).size(), 0);
}

void TestVirusTotalService::uploadRequestCarriesTheFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("headerName"); // as it must stand in the part's header
    QTest::newRow("plain") << QStringLiteral("setup.exe") << QByteArray("setup.exe");
    QTest::newRow("double quotes") << QStringLiteral("say \"hi\".exe") << QByteArray("say %22hi%22.exe");
    QTest::newRow("line breaks cannot add header lines")
        << QStringLiteral("x\r\nX-Injected: yes\r\n\r\nfake.exe")
        << QByteArray("x%0D%0AX-Injected: yes%0D%0A%0D%0Afake.exe");
    QTest::newRow("other scripts") << QStringLiteral("отчёт.exe") << QStringLiteral("отчёт.exe").toUtf8();
}

void TestVirusTotalService::uploadRequestCarriesTheFile()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, headerName);
    routeUnknownFile(Response::json(200, uploadBody("an-2")));
    // Bytes that look like multipart framing must travel untouched.
    const QByteArray content("MZ\x00\x01\r\n--Boundary-0\r\n\r\n\xff", 22);
    const auto outcome = lookUp(fixture(fileName, content));
    QTRY_VERIFY(outcome->done());
    QVERIFY(outcome->result);

    const QList<LocalHttpServer::Request> uploads = m_server->requests(uploadPath);
    QCOMPARE(uploads.size(), 1);
    const LocalHttpServer::Request& upload = uploads[0];
    QCOMPARE(upload.method, QByteArray("POST"));
    QCOMPARE(upload.header("x-apikey"), apiKey.toUtf8());
    static const QRegularExpression contentType(QStringLiteral(
        "^multipart/form-data; boundary=(Boundary-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"));
    const QRegularExpressionMatch match = contentType.match(QString::fromLatin1(upload.header("content-type")));
    QVERIFY2(match.hasMatch(), upload.header("content-type").constData());
    const QByteArray boundary = match.captured(1).toLatin1();
    const QByteArray expected = "--" + boundary + "\r\n"
        + "Content-Disposition: form-data; name=\"file\"; filename=\"" + headerName + "\"\r\n"
        + "Content-Type: application/octet-stream\r\n\r\n" + content + "\r\n"
        + "--" + boundary + "--\r\n";
    QCOMPARE(upload.body, expected);
}

void TestVirusTotalService::uploadSizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("uploaded");
    QTest::newRow("at the limit") << VirusTotalService::directUploadLimit << true;
    QTest::newRow("one byte over") << VirusTotalService::directUploadLimit + 1 << false;
}

void TestVirusTotalService::uploadSizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, uploaded);
    routeUnknownFile(Response::json(200, uploadBody("an-3")));
    const QString path = fixture(QStringLiteral("big.iso"), {});
    QVERIFY(QFile::resize(path, size));
    const auto outcome = lookUp(path);
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done(), 30'000);
    QCOMPARE(outcome->result.has_value(), uploaded);
    const QList<LocalHttpServer::Request> uploads = m_server->requests(uploadPath);
    QCOMPARE(uploads.size(), uploaded ? 1 : 0);
    if (uploaded) {
        QVERIFY(uploads[0].body.size() > size);
    } else {
        QCOMPARE(lines().mid(3), (QStringList{"⚠️ [VirusTotal] File too large to upload (over 32 MB): big.iso",
                                              "❌ [VirusTotal] Failed to upload file"}));
    }
}

void TestVirusTotalService::analysisIdStaysOnePathSegment()
{
    const QString id = QStringLiteral("../../files/x?y=1#z");
    routeUnknownFile(Response::json(200, uploadBody(id.toUtf8())));
    const auto outcome = lookUp(fixture(QStringLiteral("b.bin"), "b"));
    QTRY_VERIFY(outcome->done());
    QVERIFY(outcome->result);
    const QList<LocalHttpServer::Request> analyses = m_server->requests(analysisPath);
    QCOMPARE(analyses.size(), 1);
    QCOMPARE(analyses[0].path, QStringLiteral("/api/v3/analyses/") + id);
    QCOMPARE(analyses[0].query, QByteArray());
}

// The identifier is VirusTotal's text: a line break in it must not start a line that reads as
// one of ours.
void TestVirusTotalService::analysisIdStaysOnItsConsoleLine()
{
    routeUnknownFile(Response::json(200, uploadBody("an-1\\n\u2705 [VirusTotal] Scan complete - 0/72 (Clean)")));
    const auto outcome = lookUp(fixture(QStringLiteral("b.bin"), "b"));
    QTRY_VERIFY(outcome->done());
    const QStringList uploaded = lines().filter(QStringLiteral("analysis ID"));
    QCOMPARE(uploaded, QStringList{QStringLiteral("✅ [VirusTotal] File uploaded, analysis ID: an-1\\x0a\u2705 [VirusTotal] "
                                                  "Scan complete - 0/72 (Clean)")});
}

void TestVirusTotalService::keyIsNotSentAlongARedirectElsewhere()
{
    LocalHttpServer elsewhere;
    elsewhere.route("GET", QStringLiteral("/.*"), Response::json(200, reportBody(R"({"harmless":1})")));
    Response redirect = Response::json(302, "");
    redirect.headers.append({"Location", elsewhere.url(QStringLiteral("/collect")).toEncoded()});
    m_server->route("GET", reportPath, redirect);
    const auto outcome = lookUp(fixture(QStringLiteral("r.bin"), "r"));
    QTRY_VERIFY(outcome->done());
    QVERIFY(!outcome->result);
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(elsewhere.requests().size(), 0);
}

void TestVirusTotalService::noKeyMeansNoRequest()
{
    QVERIFY(m_service->removeAPIKey());
    QVERIFY(!m_service->isConfigured());
    QCOMPARE(m_service->storedAPIKey(), std::nullopt);
    const auto outcome = lookUp(fixture(QStringLiteral("c.bin"), "c"));
    QVERIFY(outcome->done()); // at once, on the caller's thread
    QCOMPARE(outcome->thread, QThread::currentThread());
    QVERIFY(!outcome->result);
    QCOMPARE(outcome->failure, QStringLiteral("no API key is stored"));
    // No event marks a request that is never sent: a short wait stands for the time one would
    // take to reach the stand-in.
    QTest::qWait(50);
    QCOMPARE(m_server->requests().size(), 0);
    QCOMPARE(lines(), QStringList());
}

void TestVirusTotalService::emptyKeyIsSentAsEmptyHeader()
{
    QVERIFY(m_service->storeAPIKey(QString()));
    QVERIFY(m_service->isConfigured());
    routeUnknownFile(Response::json(200, uploadBody("an-4")));
    const auto outcome = lookUp(fixture(QStringLiteral("d.bin"), "d"));
    QTRY_VERIFY(outcome->done());
    QVERIFY(outcome->result);
    const QList<LocalHttpServer::Request> requests = m_server->requests();
    QCOMPARE(requests.size(), 3);
    for (const LocalHttpServer::Request& request : requests) {
        QVERIFY2(request.hasHeader("x-apikey"), qPrintable(request.path));
        QCOMPARE(request.header("x-apikey"), QByteArray());
    }
}

void TestVirusTotalService::keyRemovedBeforeUpload()
{
    m_server->route("GET", reportPath, [this](const LocalHttpServer::Request&) {
        m_keys.removeKey();
        return Response::json(404, "");
    });
    const QByteArray content = "e";
    const auto outcome = lookUp(fixture(QStringLiteral("e.bin"), content));
    QTRY_VERIFY(outcome->done());
    QVERIFY(!outcome->result);
    QCOMPARE(lines(), (QStringList{QStringLiteral("🔍 [VirusTotal] Checking hash: ") + hexDigest(content),
                                   "⚠️ [VirusTotal] File not found in database, uploading...",
                                   "⚠️ [VirusTotal] No API key found - skipping VirusTotal scan"}));
    QCOMPARE(m_server->requests(uploadPath).size(), 0);
}

void TestVirusTotalService::fileGoneBeforeUpload()
{
    const QByteArray content = "f";
    const QString path = fixture(QStringLiteral("f.bin"), content);
    m_server->route("GET", reportPath, [path](const LocalHttpServer::Request&) {
        QFile::remove(path);
        return Response::json(404, "");
    });
    const auto outcome = lookUp(path);
    QTRY_VERIFY(outcome->done());
    QVERIFY(!outcome->result);
    QCOMPARE(lines(), uploadLines(content, QStringLiteral("f.bin"))
                          + QStringList({"❌ [VirusTotal] Error reading file: No such file or directory",
                                         "❌ [VirusTotal] Failed to upload file"}));
    QCOMPARE(m_server->requests(uploadPath).size(), 0);
}

void TestVirusTotalService::uploadSendsOnlyTheBytesHashed_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("unchanged") << "none";
    QTest::newRow("replaced by a link to a secret") << "link";
    QTest::newRow("another file renamed over it") << "rename";
    QTest::newRow("rewritten in place, same size") << "rewrite";
    QTest::newRow("rewritten in place, longer") << "append";
    QTest::newRow("cut to nothing") << "truncate";
}

// The picked file changes while VirusTotal's 404 to its hash is on its way: what reaches the
// upload is the content that was hashed, or nothing, never the bytes now under its name.
void TestVirusTotalService::uploadSendsOnlyTheBytesHashed()
{
    QFETCH(QString, change);
    const QByteArray content = "%PDF-1.7 invoice 2024-117, total 412.50";
    const QByteArray secret = "-----BEGIN OPENSSH PRIVATE KEY----- b3BlbnNzaC1rZXktdjE= -----END";
    const QString picked = fixture(QStringLiteral("invoice.pdf"), content);
    const QString secretPath = fixture(QStringLiteral("id_ed25519"), secret);
    bool changed = false;
    m_server->route("GET", reportPath, [&](const LocalHttpServer::Request&) {
        changed = changeFile(change, picked, secretPath, content.size());
        return Response::json(404, "");
    });
    m_server->route("POST", uploadPath, Response::json(200, uploadBody("an-5")));
    m_server->route("GET", analysisPath, Response::json(200, analysisBody("completed", completedStats)));

    const auto outcome = lookUp(picked);
    QTRY_VERIFY(outcome->done());
    QVERIFY(changed);
    const QList<LocalHttpServer::Request> uploads = m_server->requests(uploadPath);
    for (const LocalHttpServer::Request& upload : uploads) {
        QVERIFY(upload.body.contains("\r\n\r\n" + content + "\r\n--"));
        QVERIFY(!upload.body.contains("OPENSSH"));
    }
    if (change == u"none") {
        QCOMPARE(uploads.size(), 1);
        QVERIFY(outcome->result);
        return;
    }
    QCOMPARE(uploads.size(), 0);
    QVERIFY(!outcome->result);
    QCOMPARE(outcome->calls.load(), 1);
    QCOMPARE(lines(), uploadLines(content, QStringLiteral("invoice.pdf"))
                          + QStringList{"⚠️ [VirusTotal] File not uploaded: the file changed while it was checked"});
}

void TestVirusTotalService::unreadableFileFailsAtOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing.bin" << "No such file or directory";
    // Opening a FIFO without a writer would wait for ever.
    QTest::newRow("FIFO") << "pipe" << "Not a regular file";
    QTest::newRow("folder") << "folder" << "Not a regular file";
}

void TestVirusTotalService::unreadableFileFailsAtOnce()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QCOMPARE(::mkfifo(QFile::encodeName(m_files->filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
    QVERIFY(QDir(m_files->path()).mkdir(QStringLiteral("folder")));
    const auto outcome = lookUp(m_files->filePath(name));
    QVERIFY(outcome->done());
    QVERIFY(!outcome->result);
    QCOMPARE(outcome->failure, "the file could not be read: " + reason);
    QCOMPARE(lines(), QStringList{"❌ [VirusTotal] Error calculating hash: " + reason});
    // No event marks a request that is never sent: a short wait stands for the time one would
    // take to reach the stand-in.
    QTest::qWait(50);
    QCOMPARE(m_server->requests().size(), 0);
}

void TestVirusTotalService::failureSaysWhy_data()
{
    // The report's answer, or after a 404 the upload's and the analysis's answers.
    QTest::addColumn<QList<Response>>("answers");
    QTest::addColumn<QString>("failure");

    const Response unknown = Response::json(404, R"({"error":{"code":"NotFoundError"}})");
    const Response uploaded = Response::json(200, uploadBody("an-9"));
    const Response refused = Response::json(401, R"({"error":{"code":"WrongCredentialsError","message":"Wrong API key"}})");
    const QString keyRefused = QStringLiteral("the API key was refused");
    QTest::newRow("key refused") << QList<Response>{refused} << keyRefused;
    QTest::newRow("key not allowed") << QList<Response>{Response::json(403, R"({"error":{"code":"ForbiddenError"}})")}
                                     << keyRefused;
    QTest::newRow("quota used up") << QList<Response>{Response::json(429, R"({"error":{"code":"QuotaExceededError"}})")}
                                   << "the API key's request quota is used up";
    QTest::newRow("other status with VirusTotal's words")
        << QList<Response>{Response::json(500, R"({"error":{"code":"InternalError","message":"An internal error occurred"}})")}
        << "VirusTotal answered with HTTP status 500: An internal error occurred";
    QTest::newRow("other status without words") << QList<Response>{Response::text(502, "<html>Bad gateway</html>")}
                                                << "VirusTotal answered with HTTP status 502";
    // Its words come from outside: no control or format characters, and no longer than a line.
    QTest::newRow("words with controls, cut")
        << QList<Response>{Response::json(
               503, R"({"error":{"message":"line one\r\n\u001b[2Jline\u202etwo )" + QByteArray(300, 'x') + R"("}})")}
        << "VirusTotal answered with HTTP status 503: " + ("line one [2Jline two " + QString(300, QLatin1Char('x'))).left(100)
               + "…";
    QTest::newRow("answer not understood") << QList<Response>{Response::json(200, "[1,2]")}
                                           << "VirusTotal's answer could not be read";
    QTest::newRow("connection dropped") << QList<Response>{Response::dropped()} << "VirusTotal closed the connection";
    QTest::newRow("upload refused") << QList<Response>{unknown, refused} << keyRefused;
    QTest::newRow("upload answer not understood")
        << QList<Response>{unknown, Response::json(200, R"({"data":{}})")} << "VirusTotal's answer could not be read";
    QTest::newRow("analysis refused") << QList<Response>{unknown, uploaded, refused} << keyRefused;
    QTest::newRow("analysis failed") << QList<Response>{unknown, uploaded, Response::json(200, analysisBody("failed"))}
                                     << "VirusTotal's analysis failed";
    QTest::newRow("analysis never done")
        << QList<Response>{unknown, uploaded, Response::json(200, analysisBody("queued"))}
        << "VirusTotal's analysis did not finish in time";
}

void TestVirusTotalService::failureSaysWhy()
{
    QFETCH(QList<Response>, answers);
    QFETCH(QString, failure);
    m_server->route("GET", reportPath, answers.value(0));
    m_server->route("POST", uploadPath, answers.value(1));
    m_server->route("GET", analysisPath, answers.value(2));
    const auto outcome = lookUp(fixture(QStringLiteral("sample.exe"), "MZ sample"));
    QTRY_VERIFY(outcome->done());
    QVERIFY(!outcome->result);
    QCOMPARE(outcome->failure, failure);
    QCOMPARE(m_server->requests().size() >= answers.size(), true);
}

void TestVirusTotalService::failureWithoutAnAnswer_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("failure");
    QTest::newRow("a peer that never answers") << true << "VirusTotal did not answer in time";
    QTest::newRow("nothing listening") << false << "VirusTotal could not be reached (connection refused)";
}

void TestVirusTotalService::failureWithoutAnAnswer()
{
    QFETCH(bool, listening);
    QFETCH(QString, failure);
    // The answer is held for longer than the test lasts; the deadline is short, so the test
    // does not wait the minute a real look-up would. A refused connection needs no deadline,
    // and keeps the usual one lest a slow moment of the machine pass it first.
    auto never = std::make_shared<LocalHttpServer::Gate>();
    Response held = Response::json(200, reportBody(completedStats));
    held.gate = never;
    m_server->route("GET", reportPath, held);
    QUrl base = m_server->url(QStringLiteral("/api/v3"));
    // A port held by a socket that never listens: connections to it are refused, and no other
    // process can take it meanwhile.
    const int closedPort = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(closedPort >= 0);
    const auto closeHeld = qScopeGuard([closedPort] { ::close(closedPort); });
    if (!listening) {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        QCOMPARE(::bind(closedPort, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        QCOMPARE(::getsockname(closedPort, reinterpret_cast<sockaddr*>(&address), &length), 0);
        base.setPort(ntohs(address.sin_port));
    }
    VirusTotalService service(m_keys, base, 10, listening ? 500 : VirusTotalService::defaultRequestTimeoutMs);
    const auto outcome = lookUp(service, fixture(QStringLiteral("sample.exe"), "MZ sample"));
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done(), 30000);
    QVERIFY(!outcome->result);
    QCOMPARE(outcome->failure, failure);
}

void TestVirusTotalService::lookUpsRunSideBySide()
{
    const QByteArray slowContent = "slow";
    // The slow answer is held until the quick one has arrived.
    auto gate = std::make_shared<LocalHttpServer::Gate>();
    m_server->route("GET", reportPath, [slowContent, gate](const LocalHttpServer::Request& request) {
        if (request.path.endsWith(hexDigest(slowContent))) {
            Response slow = Response::json(200, reportBody(R"({"malicious":4,"undetected":60})"));
            slow.gate = gate;
            return slow;
        }
        return Response::json(200, reportBody(R"({"harmless":70})"));
    });
    const auto slow = lookUp(fixture(QStringLiteral("slow.bin"), slowContent));
    const auto quick = lookUp(fixture(QStringLiteral("quick.bin"), "quick"));
    QVERIFY(!slow->done() && !quick->done()); // the callers go on at once

    QTRY_VERIFY(quick->done());
    QVERIFY(!slow->done());
    gate->open();
    QTRY_VERIFY(slow->done());
    QCOMPARE(quick->result->status, QStringLiteral("Clean"));
    QCOMPARE(slow->result->status, QStringLiteral("Malicious"));
    QCOMPARE(slow->result->detections, 4);
    QVERIFY(quick->thread != QThread::currentThread());
    QCOMPARE(slow->thread, quick->thread);
}

void TestVirusTotalService::requestsWaitForTheirTurn()
{
    // Scans' look-ups first, then the user's: those of a file the user picked go ahead.
    constexpr int automaticCount = 6;
    constexpr int pickedCount = 4;
    constexpr int limit = VirusTotalService::requestsInFlightLimit;
    QHash<QString, int> numberOfHash;
    const QStringList paths = numberedFiles(automaticCount + pickedCount, numberOfHash);
    HeldAnswers answers;
    m_server->route("GET", reportPath, [&](const LocalHttpServer::Request& request) {
        return answers.hold(reportNumbered(request, numberOfHash));
    });
    QList<std::shared_ptr<Outcome>> outcomes;
    for (int number = 0; number < automaticCount; ++number) {
        auto outcome = std::make_shared<Outcome>();
        m_service->lookUpFileHash(
            ScannedFile::open(paths.at(number)),
            [outcome](std::optional<VirusTotalResult> result) {
                outcome->result = std::move(result);
                ++outcome->calls;
            },
            [] {});
        outcomes << outcome;
    }
    QTRY_COMPARE(answers.held(), limit);
    for (int number = automaticCount; number < paths.size(); ++number)
        outcomes << lookUp(paths.at(number));

    // Each answer lets exactly one more request go; the picked files' go first.
    for (int answered = 0; answered < paths.size(); ++answered) {
        QTRY_COMPARE(answers.held(), qMin(limit, int(paths.size()) - answered));
        answers.releaseOne();
    }
    for (int number = 0; number < paths.size(); ++number) {
        QTRY_VERIFY(outcomes.at(number)->done());
        QCOMPARE(outcomes.at(number)->calls.load(), 1);
        QVERIFY(outcomes.at(number)->result);
        QCOMPARE(outcomes.at(number)->result->malicious, number);
    }
    QCOMPARE(answers.most, limit);
    QList<int> asked;
    for (const LocalHttpServer::Request& request : m_server->requests(reportPath))
        asked << numberOfHash.value(request.path.section(QLatin1Char('/'), -1));
    // The first four went out together, in any order.
    std::sort(asked.begin(), asked.begin() + limit);
    QCOMPARE(asked.mid(0, limit), (QList<int>{0, 1, 2, 3}));
    QCOMPARE(asked.mid(limit), (QList<int>{6, 7, 8, 9, 4, 5}));
}

void TestVirusTotalService::scanLookUpsWaitForRoom_data()
{
    QTest::addColumn<bool>("stopped"); // the scan is stopped while it waits, else answers come
    QTest::newRow("answers come") << false;
    QTest::newRow("stopped while waiting") << true;
}

void TestVirusTotalService::scanLookUpsWaitForRoom()
{
    QFETCH(bool, stopped);
    constexpr int room = VirusTotalService::pendingLookUpLimit;
    constexpr int beyond = 3;
    // Each of the look-ups is hashed, checked, asked and answered in turn: with several copies of
    // the test on a loaded machine, all of them take longer than QTRY's default.
    constexpr int allLookUpsMs = 60000;
    QHash<QString, int> numberOfHash;
    const QStringList paths = numberedFiles(room + beyond, numberOfHash);
    HeldAnswers answers;
    m_server->route("GET", reportPath, [&](const LocalHttpServer::Request& request) {
        return answers.hold(reportNumbered(request, numberOfHash));
    });
    // Shared with the completions, which may outlive this function when the scan is stopped.
    struct Results {
        QMutex lock;
        QHash<int, std::optional<VirusTotalResult>> byNumber;
        qsizetype size()
        {
            QMutexLocker locker(&lock);
            return byNumber.size();
        }
    };
    auto results = std::make_shared<Results>();
    std::atomic<int> started = 0;
    std::atomic<bool> stop = false;
    // A scan's thread: each call returns once its look-up has room.
    std::thread scan([&] {
        for (int number = 0; number < paths.size(); ++number) {
            m_service->lookUpFileHash(
                ScannedFile::open(paths.at(number)),
                [results, number](std::optional<VirusTotalResult> result) {
                    QMutexLocker locker(&results->lock);
                    results->byNumber.insert(number, std::move(result));
                },
                [] {}, [&stop] { return stop.load(); });
            ++started;
        }
    });
    const auto joined = qScopeGuard([&] {
        stop = true;
        scan.join();
    });
    QTRY_COMPARE_WITH_TIMEOUT(started.load(), room, allLookUpsMs);
    QTRY_COMPARE(answers.held(), VirusTotalService::requestsInFlightLimit);
    // No event marks a call that stays blocked: a short wait stands for the time it would take.
    QTest::qWait(50);
    QCOMPARE(started.load(), room);
    QCOMPARE(results->size(), 0);

    if (stopped) {
        stop = true;
        QTRY_COMPARE_WITH_TIMEOUT(started.load(), room + beyond, allLookUpsMs);
        // The look-ups that found no room end without a result; those under way go on.
        {
            QMutexLocker locker(&results->lock);
            QCOMPARE(results->byNumber.size(), beyond);
            for (int number = room; number < room + beyond; ++number)
                QVERIFY2(results->byNumber.contains(number) && !results->byNumber.value(number),
                         qPrintable(QString::number(number)));
        }
        answers.releaseAll();
        QTRY_COMPARE_WITH_TIMEOUT(results->size(), room + beyond, allLookUpsMs);
        return;
    }
    answers.releaseAll();
    QTRY_COMPARE_WITH_TIMEOUT(started.load(), room + beyond, allLookUpsMs);
    QTRY_COMPARE_WITH_TIMEOUT(results->size(), room + beyond, allLookUpsMs);
    for (auto it = results->byNumber.cbegin(); it != results->byNumber.cend(); ++it) {
        QVERIFY(it.value());
        QCOMPARE(it.value()->malicious, it.key());
    }
    QCOMPARE(m_server->requests(reportPath).size(), room + beyond);
}

VENDRAKE_TEST_MAIN_CORE(TestVirusTotalService)
#include "tst_virustotalservice.moc"
