/*
 * Runs the tunnel executables as child processes and speaks to them in lines of JSON: one
 * configuration line first, then requests, with answers read back from standard output.
 * TunnelProcess wraps one such run and collects both output streams, so that a test can check the
 * answers, the log lines, the host's diagnostics and the exit status. Tests mostly send, take
 * answers with nextAnswer, end the process with finish or a stop request, and only then look at
 * what is left over. Several also search everything written for the private key, which must never
 * appear.
 */
#include "TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <climits>

namespace {

constexpr int waitLimitMs = 20000; // only guards against a hang; nothing here measures time

// Log lines are compared whole, so these texts have to change together with the provider's.
const QString starting = QStringLiteral("Tunnel Provider starting...");
const QString refused = QStringLiteral("ERROR: Missing or invalid configuration from VPNManager.");
const QString initialised = QStringLiteral("WireGuard tunnel initialised with the received configuration.");
const QString messageReceived = QStringLiteral("Received message from main application.");

// The line break ends a request, so none may occur inside it. Compact JSON has none, and those
// within a string, as in the wg-quick text, are escaped.
QByteArray jsonLine(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// A null error means success. The key is there either way, and a comparison of whole objects would
// tell a null error from an absent one.
QJsonObject completion(const QString& op, const QJsonValue& error = QJsonValue::Null)
{
    return {{QStringLiteral("op"), op}, {QStringLiteral("error"), error}};
}

QJsonObject startRefusal()
{
    return {{QStringLiteral("domain"), QStringLiteral("WireGuardTunnel")},
            {QStringLiteral("code"), 1},
            {QStringLiteral("description"), QStringLiteral("Invalid VPN configuration provided.")}};
}

// Base64 lets any bytes travel in a JSON string, including NUL and bytes that are not valid UTF-8.
QJsonObject message(const QByteArray& data)
{
    return {{QStringLiteral("op"), QStringLiteral("message")}, {QStringLiteral("data"), QString::fromLatin1(data.toBase64())}};
}

// A fresh key per run, so that finding it in anything the process wrote cannot be a coincidence.
const QString& privateKey()
{
    // Made on first use and kept, so that the key placed in a configuration is the same one that
    // the tests search for afterwards.
    static const QString key = [] {
        QByteArray bytes(32, Qt::Uninitialized);
        // Eight 32-bit numbers fill the 32 bytes exactly; the array starts uninitialized, so both
        // figures must change together.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 8);
        return QString::fromLatin1(bytes.toBase64());
    }();
    return key;
}

QString wgQuickText()
{
    return QStringLiteral("[Interface]\nPrivateKey = %1\nAddress = 192.0.2.2/32\nDNS = 192.0.2.1\n\n"
                          "[Peer]\nPublicKey = cGVlci1wdWJsaWMta2V5LWZvci10aGUtdGVzdHMtb25seQ==\n"
                          "AllowedIPs = 0.0.0.0/0\nEndpoint = 127.0.0.1:51820\n")
        .arg(privateKey());
}

QJsonObject validConfiguration()
{
    return {{QStringLiteral("WgQuickConfig"), wgQuickText()}};
}

// One run of a tunnel executable, spoken to as the VPN service would, with its log copied to standard
// error so that the lines it gave the system log can be read back.
class TunnelProcess {
public:
    // The variable has to be in the environment before the start, as the child gets its copy then.
    // Without it logLines would have nothing to read.
    explicit TunnelProcess(const QString& program = QStringLiteral(OSTROVEL_PATH))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VENDRAKE_TUNNEL_LOG_STDERR"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
        m_process.start(program, QStringList());
        // Stays 0 when the program could not be started, which is what started() tests.
        if (m_process.waitForStarted(waitLimitMs))
            m_pid = m_process.processId();
    }
    // A failed check returns from the test at once, often with the process still running, so it is
    // killed here and waited for.
    ~TunnelProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(waitLimitMs);
        }
    }

    bool started() const { return m_pid != 0; }
    // QProcess buffers the data and passes it on during its waiting calls. Several sends in a row
    // may therefore reach the process together.
    void send(const QByteArray& lines) { m_process.write(lines); }
    // Has to be the first line sent: the host takes its configuration from there and skips a later
    // one as an unknown request.
    void configure(const QJsonValue& configuration) { send(jsonLine({{QStringLiteral("providerConfiguration"), configuration}})); }
    void request(const QString& op) { send(jsonLine({{QStringLiteral("op"), op}})); }

    // The next answer line; an empty object when none comes.
    QJsonObject nextAnswer()
    {
        // Data can arrive in parts, so the wait repeats until a whole line is there. The limit
        // applies to each wait and not to their sum.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(waitLimitMs))
                return {};
        }
        const QByteArray line = m_process.readLine();
        // Reading takes the line out of QProcess, so a copy is kept for everythingWritten.
        m_output += line;
        // A line that is not a JSON object also gives an empty object and then fails the caller's
        // comparison.
        return QJsonDocument::fromJson(line).object();
    }

    // Closes standard input, as a VPN service going away would, and waits for the process to end.
    bool finish()
    {
        // Requests already written are still delivered before the channel closes.
        m_process.closeWriteChannel();
        return waitForExit();
    }
    bool waitForExit()
    {
        // waitForFinished returns false for a process that has already ended, so the state is
        // asked first.
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(waitLimitMs);
    }
    // Must follow finish or waitForExit, since a running process gives false. The exit status is
    // checked too, because the code of a crashed process means nothing.
    bool exitedWith(int status) const
    {
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == status;
    }

    // Answers not yet taken by nextAnswer().
    QByteArray remainingOutput()
    {
        // Called after the process has ended, an empty result shows that it gave no answer beyond
        // those the test took.
        const QByteArray rest = m_process.readAllStandardOutput();
        m_output += rest;
        return rest;
    }

    // The lines this process gave the system log, in order.
    QStringList logLines()
    {
        // Splits "name[4711]: text" into the process id 4711 and the text. Host diagnostics do not
        // fit, as "Tunnel host" has a space and no bracketed number.
        static const QRegularExpression tagged(QStringLiteral("^[^\\[\\s]+\\[(\\d+)\\]: (.*)$"));
        QStringList lines;
        for (const QString& line : errorLines()) {
            const QRegularExpressionMatch match = tagged.match(line);
            // Standard error may carry tagged lines from elsewhere; only those with this process's
            // own id count.
            if (match.hasMatch() && match.captured(1).toLongLong() == m_pid)
                lines.append(match.captured(2));
        }
        return lines;
    }

    QStringList hostDiagnostics()
    {
        // These lines come from the host around the provider and carry no process id, so they are
        // told apart by their prefix.
        return errorLines().filter(QRegularExpression(QStringLiteral("^Tunnel host: ")));
    }

    // Everything the process wrote on either stream.
    QByteArray everythingWritten()
    {
        // Moves what is still unread into m_output first; otherwise answers that no test took
        // would escape the search.
        remainingOutput();
        return m_output + standardError();
    }

private:
    QByteArray standardError()
    {
        // Reading empties QProcess's buffer. Collecting the text here lets logLines,
        // hostDiagnostics and everythingWritten be called one after another in any order.
        m_error += m_process.readAllStandardError();
        return m_error;
    }
    QStringList errorLines() { return QString::fromUtf8(standardError()).split(u'\n', Qt::SkipEmptyParts); }

    QProcess m_process;
    // Kept from the start because QProcess reports 0 once the process has ended, and logLines is
    // mostly called after that.
    qint64 m_pid = 0;
    QByteArray m_output;
    QByteArray m_error;
};

} // namespace

// Tests share no process: each row, and in one test each round, starts a new one, so a tunnel
// stopped or upset by one case cannot affect the next.
class TestOstrovel : public QObject {
    Q_OBJECT

private slots:
    void startAnswer_data();
    void startAnswer();
    void messageReply_data();
    void messageReply();
    void stopLogsReasonAndEndsProcess_data();
    void stopLogsReasonAndEndsProcess();
    void requestsInOneWriteAreAnsweredInOrder_data();
    void requestsInOneWriteAreAnsweredInOrder();
    void sleepAndWakeKeepTheTunnelServing();
    void baseProviderNeverCompletesStart();
    void unreadableRequestIsSkipped_data();
    void unreadableRequestIsSkipped();
    void unreadableConfigurationEndsHost_data();
    void unreadableConfigurationEndsHost();
};

// What decides is whether WgQuickConfig holds a string, not what the string says: empty text is
// accepted, while a number, null or a key in another letter case is not. The values are wrapped in
// QJsonValue because a row's data must have exactly the column's type.
void TestOstrovel::startAnswer_data()
{
    QTest::addColumn<QJsonValue>("configuration");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("wg-quick text") << QJsonValue(validConfiguration()) << true;
    QTest::newRow("empty text") << QJsonValue(QJsonObject{{QStringLiteral("WgQuickConfig"), QString()}}) << true;
    QTest::newRow("text among other entries")
        << QJsonValue(QJsonObject{{QStringLiteral("WgQuickConfig"), wgQuickText()}, {QStringLiteral("MTU"), 1420}}) << true;
    QTest::newRow("number") << QJsonValue(QJsonObject{{QStringLiteral("WgQuickConfig"), 42}}) << false;
    QTest::newRow("null entry") << QJsonValue(QJsonObject{{QStringLiteral("WgQuickConfig"), QJsonValue::Null}}) << false;
    QTest::newRow("key in other letter case")
        << QJsonValue(QJsonObject{{QStringLiteral("wgQuickConfig"), wgQuickText()}}) << false;
    QTest::newRow("entry missing") << QJsonValue(QJsonObject{{QStringLiteral("MTU"), 1420}}) << false;
    QTest::newRow("empty configuration") << QJsonValue(QJsonObject()) << false;
    // A null configuration is one that the host accepts as a first line, so the process runs on
    // and the refusal comes only with the start. Lines that end the host at once are in
    // unreadableConfigurationEndsHost_data.
    QTest::newRow("no configuration") << QJsonValue(QJsonValue::Null) << false;
}

void TestOstrovel::startAnswer()
{
    QFETCH(QJsonValue, configuration);
    QFETCH(bool, accepted);
    TunnelProcess tunnel;
    QVERIFY(tunnel.started());
    tunnel.configure(configuration);
    tunnel.request(QStringLiteral("start"));

    // A refused start is an ordinary answer with an error object. The process stays up until its
    // input closes and still exits with 0.
    QCOMPARE(tunnel.nextAnswer(), completion(QStringLiteral("start"), accepted ? QJsonValue::Null : QJsonValue(startRefusal())));
    QVERIFY(tunnel.finish());
    QVERIFY(tunnel.exitedWith(0));
    QCOMPARE(tunnel.remainingOutput(), QByteArray());
    QCOMPARE(tunnel.logLines(), (QStringList{starting, accepted ? initialised : refused}));
    // Covers answers, log and diagnostics together, and matters most in the rows whose
    // configuration really carries the key.
    QVERIFY(!tunnel.everythingWritten().contains(privateKey().toLatin1()));
}

void TestOstrovel::messageReply_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("status?");
    QTest::newRow("json request") << QByteArray(R"({"command":"latency"})");
    // Includes the line break and NUL, which would break up or cut short a request if they were
    // sent unencoded.
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.append(char(i));
    QTest::newRow("every byte value") << everyByte;
}

// The reply does not depend on the data sent, and the message is served without a start before it.
void TestOstrovel::messageReply()
{
    QFETCH(QByteArray, data);
    TunnelProcess tunnel;
    QVERIFY(tunnel.started());
    tunnel.configure(validConfiguration());
    tunnel.send(jsonLine(message(data)));

    const QJsonObject answer = tunnel.nextAnswer();
    QCOMPARE(answer.keys(), (QStringList{QStringLiteral("op"), QStringLiteral("reply")}));
    QCOMPARE(answer.value(QStringLiteral("op")).toString(), QStringLiteral("message"));
    // The strict option makes a stray character an error; by default Qt skips such characters and
    // would hide a malformed reply.
    const auto decoded = QByteArray::fromBase64Encoding(answer.value(QStringLiteral("reply")).toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(decoded);
    const QByteArray reply = decoded.decoded;
    QVERIFY2(!reply.contains('\n'), reply.constData()); // one line, not pretty-printed
    const QJsonDocument replyDocument = QJsonDocument::fromJson(reply);
    QVERIFY2(replyDocument.isObject(), reply.constData());
    QCOMPARE(replyDocument.object(),
             (QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("latency"), QStringLiteral("25ms")}}));

    QVERIFY(tunnel.finish());
    QVERIFY(tunnel.exitedWith(0));
    // Since no start was requested, the receipt is the only line in the log.
    QCOMPARE(tunnel.logLines(), QStringList{messageReceived});
}

// The reason is logged just as it came, so the rows include a negative number and the largest int.
// A stop must also work when nothing was started.
void TestOstrovel::stopLogsReasonAndEndsProcess_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("startFirst");
    QTest::newRow("reason 0 before any start") << 0 << false;
    QTest::newRow("reason 1 after a start") << 1 << true;
    QTest::newRow("largest reason") << INT_MAX << true;
    QTest::newRow("negative reason") << -1 << false;
}

void TestOstrovel::stopLogsReasonAndEndsProcess()
{
    QFETCH(int, reason);
    QFETCH(bool, startFirst);
    TunnelProcess tunnel;
    QVERIFY(tunnel.started());
    tunnel.configure(validConfiguration());
    if (startFirst) {
        tunnel.request(QStringLiteral("start"));
        QCOMPARE(tunnel.nextAnswer(), completion(QStringLiteral("start")));
    }
    // The sleep already waits in the pipe when the stop arrives: a process that ends at once never serves it.
    tunnel.send(jsonLine({{QStringLiteral("op"), QStringLiteral("stop")}, {QStringLiteral("reason"), reason}})
                + jsonLine({{QStringLiteral("op"), QStringLiteral("sleep")}}));

    QCOMPARE(tunnel.nextAnswer(), completion(QStringLiteral("stop")));
    QVERIFY(tunnel.waitForExit()); // standard input is still open: the process ends by itself
    QVERIFY(tunnel.exitedWith(0));
    // Nothing after the stop's answer: the sleep sent along with it was not served.
    QCOMPARE(tunnel.remainingOutput(), QByteArray());
    // Rows that start first have earlier lines in the log, so only the last one is compared.
    const QStringList log = tunnel.logLines();
    QVERIFY(!log.isEmpty());
    QCOMPARE(log.last(), QStringLiteral("Tunnel Provider stopping. Reason: %1").arg(reason));
}

// Both rows end with a stop, because the test relies on the process ending by itself and does not
// close its input.
void TestOstrovel::requestsInOneWriteAreAnsweredInOrder_data()
{
    const QByteArray start = jsonLine({{QStringLiteral("op"), QStringLiteral("start")}});
    const QByteArray stop = jsonLine({{QStringLiteral("op"), QStringLiteral("stop")}, {QStringLiteral("reason"), 0}});
    const QString stopping = QStringLiteral("Tunnel Provider stopping. Reason: 0");
    QTest::addColumn<QByteArray>("requests");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("start, stop") << start + stop << QStringList{"start", "stop"} << QStringList{starting, initialised, stopping};
    QTest::newRow("start, message, stop") << start + jsonLine(message("ping")) + stop << QStringList{"start", "message", "stop"}
                                          << QStringList{starting, initialised, messageReceived, stopping};
}

void TestOstrovel::requestsInOneWriteAreAnsweredInOrder()
{
    QFETCH(QByteArray, requests);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, log);
    // The start completes on a worker while the requests after it are already read: a few rounds
    // give a race its chances.
    for (int round = 0; round < 20; ++round) {
        // A new process each round, since the stop ends the previous one.
        TunnelProcess tunnel;
        QVERIFY(tunnel.started());
        tunnel.configure(validConfiguration());
        tunnel.send(requests);
        QStringList answered;
        // Reads as many answers as expected. A timeout adds an empty op, so the comparison shows
        // where the sequence broke off.
        for (qsizetype i = 0; i < answers.size(); ++i)
            answered << tunnel.nextAnswer().value(QStringLiteral("op")).toString();
        QCOMPARE(answered, answers);
        QVERIFY(tunnel.waitForExit());
        QVERIFY(tunnel.exitedWith(0));
        QCOMPARE(tunnel.logLines(), log);
    }
}

void TestOstrovel::sleepAndWakeKeepTheTunnelServing()
{
    TunnelProcess tunnel;
    QVERIFY(tunnel.started());
    tunnel.configure(validConfiguration());
    tunnel.request(QStringLiteral("start"));
    QCOMPARE(tunnel.nextAnswer(), completion(QStringLiteral("start")));
    tunnel.request(QStringLiteral("sleep"));
    QCOMPARE(tunnel.nextAnswer(), completion(QStringLiteral("sleep")));
    tunnel.request(QStringLiteral("wake"));
    QCOMPARE(tunnel.nextAnswer(), completion(QStringLiteral("wake")));
    tunnel.send(jsonLine(message("after wake")));
    QVERIFY(!tunnel.nextAnswer().value(QStringLiteral("reply")).isNull());

    QVERIFY(tunnel.finish());
    QVERIFY(tunnel.exitedWith(0));
    // The last entry shows that the message sent after the wake reached the provider. Sleep and
    // wake leave no line of their own.
    QCOMPARE(tunnel.logLines(), (QStringList{starting, initialised, messageReceived}));
}

// Runs the host with a provider that overrides nothing. The start is sent before the message, yet
// the first answer belongs to the message and returns its data unchanged, so the start went
// unanswered.
void TestOstrovel::baseProviderNeverCompletesStart()
{
    TunnelProcess tunnel(QStringLiteral(BASE_HOST_PATH));
    QVERIFY(tunnel.started());
    tunnel.configure(validConfiguration());
    tunnel.request(QStringLiteral("start"));
    tunnel.send(jsonLine(message("ping")));
    QCOMPARE(tunnel.nextAnswer(),
             (QJsonObject{{QStringLiteral("op"), QStringLiteral("message")},
                          {QStringLiteral("reply"), QString::fromLatin1(QByteArray("ping").toBase64())}}));
    tunnel.send(jsonLine({{QStringLiteral("op"), QStringLiteral("stop")}, {QStringLiteral("reason"), 1}}));
    QCOMPARE(tunnel.nextAnswer(), completion(QStringLiteral("stop")));
    // The base stop leaves the process running.
    tunnel.request(QStringLiteral("sleep"));
    QCOMPARE(tunnel.nextAnswer(), completion(QStringLiteral("sleep")));
    tunnel.request(QStringLiteral("wake"));
    QCOMPARE(tunnel.nextAnswer(), completion(QStringLiteral("wake")));

    // The host waits for running completions before it ends: a start answer would show up here.
    QVERIFY(tunnel.finish());
    QVERIFY(tunnel.exitedWith(0));
    QCOMPARE(tunnel.remainingOutput(), QByteArray());
    // The base provider logs nothing for any of these requests.
    QCOMPARE(tunnel.logLines(), QStringList());
}

void TestOstrovel::unreadableRequestIsSkipped_data()
{
    // Builds a request with one extra entry of any JSON type, so that a row can give a known op a
    // value of the wrong kind.
    const auto op = [](const char* name, const char* key, const QJsonValue& value) {
        return jsonLine({{QStringLiteral("op"), QString::fromLatin1(name)}, {QString::fromLatin1(key), value}});
    };
    const QString notObject = QStringLiteral("Tunnel host: ignoring a request that is not a JSON object.");
    const QString unknownOp =
        QStringLiteral("Tunnel host: ignoring a request whose op is none of start, stop, sleep, wake and message.");
    const QString badReason = QStringLiteral("Tunnel host: ignoring a stop whose reason is not a whole number.");
    const QString badData = QStringLiteral("Tunnel host: ignoring a message whose data is not base64 text.");

    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("diagnostic");
    QTest::newRow("not JSON") << QByteArray("start\n") << notObject;
    QTest::newRow("JSON array") << QByteArray("[\"start\"]\n") << notObject;
    QTest::newRow("unknown op") << jsonLine({{QStringLiteral("op"), QStringLiteral("launch")}}) << unknownOp;
    // Valid as a first line, but from the second line on the host looks only for an op and finds
    // none.
    QTest::newRow("second configuration")
        << jsonLine({{QStringLiteral("providerConfiguration"), validConfiguration()}}) << unknownOp;
    QTest::newRow("stop without reason") << jsonLine({{QStringLiteral("op"), QStringLiteral("stop")}}) << badReason;
    QTest::newRow("stop with fractional reason") << op("stop", "reason", 1.5) << badReason;
    // 4294967296 is 2 to the power of 32, a whole number that does not fit in an int. A plain
    // conversion could turn it into some other reason.
    QTest::newRow("stop with reason beyond int") << op("stop", "reason", 4294967296.0) << badReason;
    QTest::newRow("stop with reason as text") << op("stop", "reason", QStringLiteral("1")) << badReason;
    QTest::newRow("message without data") << jsonLine({{QStringLiteral("op"), QStringLiteral("message")}}) << badData;
    QTest::newRow("message with invalid base64") << op("message", "data", QStringLiteral("***")) << badData;
    // Read past, never kept whole: the limit bounds the host's memory whatever the peer sends.
    QTest::newRow("line over 1 MiB") << QByteArray((1 << 20) + 1, 'x') + '\n'
                                     << QStringLiteral("Tunnel host: ignoring a line longer than 1 MiB.");
}

void TestOstrovel::unreadableRequestIsSkipped()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, diagnostic);
    TunnelProcess tunnel;
    QVERIFY(tunnel.started());
    tunnel.configure(validConfiguration());
    tunnel.send(line);
    // Served only if the host is still there (a half-read stop must not end it).
    tunnel.send(jsonLine(message("next")));
    // The skipped line gets no answer of its own, so the first one to arrive belongs to the
    // message sent after it.
    QCOMPARE(tunnel.nextAnswer().value(QStringLiteral("op")).toString(), QStringLiteral("message"));

    QVERIFY(tunnel.finish());
    QVERIFY(tunnel.exitedWith(0));
    QCOMPARE(tunnel.remainingOutput(), QByteArray());
    // Exactly one diagnostic, so a line that is too long must not be reported again for its
    // remainder.
    QCOMPARE(tunnel.hostDiagnostics(), QStringList{diagnostic});
    QCOMPARE(tunnel.logLines(), QStringList{messageReceived});
    QVERIFY(!tunnel.everythingWritten().contains(privateKey().toLatin1()));
}

void TestOstrovel::unreadableConfigurationEndsHost_data()
{
    QTest::addColumn<QByteArray>("line");
    // The line breaks become spaces so that the whole text arrives as the first line; otherwise
    // only "[Interface]" would.
    QTest::newRow("wg-quick text instead of JSON") << QString(wgQuickText()).replace(u'\n', u' ').toUtf8() + '\n';
    QTest::newRow("request first") << jsonLine({{QStringLiteral("op"), QStringLiteral("start")}});
    QTest::newRow("configuration as text") << jsonLine({{QStringLiteral("providerConfiguration"), wgQuickText()}});
    // Well-formed JSON of a little over 2 MiB, so only its length and not its syntax sets it apart
    // from the text row above.
    QTest::newRow("line over 1 MiB") << "{\"providerConfiguration\": \"" + QByteArray(2 << 20, 'x') + "\"}\n";
    QTest::newRow("configuration as list")
        << jsonLine({{QStringLiteral("providerConfiguration"), QJsonArray{validConfiguration()}}});
}

void TestOstrovel::unreadableConfigurationEndsHost()
{
    QFETCH(QByteArray, line);
    TunnelProcess tunnel;
    QVERIFY(tunnel.started());
    tunnel.send(line);
    // Sent to show that the host does not go on to serve requests after a bad first line: no
    // answer may appear.
    tunnel.request(QStringLiteral("start"));

    // Input is still open here, so the host has to end on its own and not because its peer went
    // away.
    QVERIFY(tunnel.waitForExit());
    // Status 2 sets a bad configuration line apart from the 0 of a normal end, including one after
    // a refused start.
    QVERIFY(tunnel.exitedWith(2));
    QCOMPARE(tunnel.remainingOutput(), QByteArray());
    QCOMPARE(tunnel.hostDiagnostics(),
             QStringList{QStringLiteral("Tunnel host: the first line must be {\"providerConfiguration\": {...}} or "
                                        "{\"providerConfiguration\": null}.")});
    // Three of the rows carry the key in the rejected line, so the diagnostic must not quote what
    // it received.
    QVERIFY(!tunnel.everythingWritten().contains(privateKey().toLatin1()));
}

// The class with Q_OBJECT is defined in a .cpp file, so moc's output for it has to be included
// here, after the class.
VENDRAKE_TEST_MAIN_CORE(TestOstrovel)
#include "tst_ostrovel.moc"
