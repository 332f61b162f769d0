/*
 * Runs a server executable as a child process and talks to it over HTTP. start() collects standard
 * error in m_log until the listening line gives the port, which baseURL() then hands to
 * HttpClient; createAccount() combines those requests with links read from the mailbox folder.
 * HttpClient blocks its caller in a local event loop until the reply has finished, so test steps
 * read in sequence.
 */
#include "ServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>

ServerProcess::ServerProcess(QString dataFolder, QStringList extraArguments)
    : m_dataFolder(std::move(dataFolder))
    , m_extraArguments(std::move(extraArguments))
{
    // This handler and the explicit reads in start() and stop() both append to m_log. Each read
    // drains the buffer, so no output is stored twice.
    QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { m_log += m_process.readAllStandardError(); });
    // A test that dies (a failed sanitizer check aborts it) takes its server along instead of
    // leaving it listening.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// The process has to end here, while m_log exists: members go in reverse order, so m_log is
// destroyed before m_process, whose handler appends to it.
ServerProcess::~ServerProcess()
{
    if (m_process.state() != QProcess::NotRunning)
        stop();
}

bool ServerProcess::start(quint16 port)
{
    // After a restart, the previous run's listening line would otherwise match at once and give
    // the old port.
    m_log.clear();
    m_process.start(QStringLiteral(VENDRAKE_SERVER_EXECUTABLE),
                    QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--data"),
                                m_dataFolder}
                        + m_extraArguments);
    static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        const auto match = listening.match(log());
        if (match.hasMatch()) {
            m_port = quint16(match.captured(1).toUInt());
            return true;
        }
        // A process that has ended will not start listening, so this fails at once instead of
        // using up the 30 seconds.
        if (m_process.state() == QProcess::NotRunning)
            return false;
        // Works without a running event loop. The result is ignored because a timeout only means
        // that the log is looked at again.
        m_process.waitForReadyRead(100);
        m_log += m_process.readAllStandardError();
    }
    return false;
}

// A process that is not running makes waitForFinished() return false, so stopping it a second time
// gives -1, not its earlier exit code.
int ServerProcess::stop()
{
    m_process.terminate();
    if (!m_process.waitForFinished(20000)) {
        m_process.kill();
        m_process.waitForFinished();
        return -1;
    }
    m_log += m_process.readAllStandardError();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

// Returns after the process is gone, and m_port keeps its value, so start(port()) can bring the
// server back at the same address.
void ServerProcess::crash()
{
    m_process.kill();
    m_process.waitForFinished();
}

bool ServerProcess::createAccount(const QString& email, const QString& password, bool verified)
{
    HttpClient http(baseURL());
    const HttpReply created = http.postJson(QStringLiteral("/auth/v1/accounts"), {{"email", email}, {"password", password}});
    if (created.status != 201)
        return false;
    if (!verified)
        return true;
    // Verification takes the user's path: the new account's token requests the mail, and opening
    // the mailed link confirms it. The mailbox is looked at once, without waiting, so the mail
    // must be there when the 204 arrives.
    const QString idToken = created.json().value(QLatin1String("idToken")).toString();
    if (http.post(QStringLiteral("/auth/v1/account/verification-email"), {}, {}, idToken).status != 204)
        return false;
    const QString link = latestLink(QStringLiteral("verify-email"), email);
    return !link.isEmpty() && http.get(link).status == 200;
}

QStringList ServerProcess::mails(const QString& kind) const
{
    QStringList paths;
    const QDir mailbox(mailboxFolder());
    // The order is by file name, so oldest first depends on names that begin with something that
    // sorts by time.
    for (const QString& name : mailbox.entryList({QStringLiteral("*-%1-*.eml").arg(kind)}, QDir::Files, QDir::Name))
        paths << mailbox.filePath(name);
    return paths;
}

QString ServerProcess::latestLink(const QString& kind, const QString& email) const
{
    static const QRegularExpression link(QStringLiteral("http://\\S+"));
    QString found;
    for (const QString& path : mails(kind)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        if (text.contains(QStringLiteral("\r\nTo: %1\r\n").arg(email)))
            found = link.match(text).captured(0);
    }
    return found;
}

std::unique_ptr<ServerProcess> startTestServer(const QString& dataFolder)
{
    auto server = std::make_unique<ServerProcess>(dataFolder, QStringList{QStringLiteral("--hash-cost"), QStringLiteral("low")});
    if (server->start())
        return server;
    qWarning("%s", qUtf8Printable(server->log()));
    return nullptr;
}

std::pair<int, QString> ServerProcess::runToEnd(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(VENDRAKE_SERVER_EXECUTABLE), arguments);
    // Also false when the executable cannot be started, so that case gives -1 just as a hang does.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {-1, QString::fromUtf8(process.readAllStandardError())};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

QJsonObject HttpReply::json() const
{
    return QJsonDocument::fromJson(body).object();
}

HttpReply readReply(QNetworkReply* reply)
{
    HttpReply result;
    // Without an HTTP answer the attribute is an invalid QVariant, which toInt() turns into 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.contentType = reply->rawHeader("Content-Type");
    result.retryAfter = reply->rawHeader("Retry-After");
    return result;
}

HttpReply HttpClient::postJson(const QString& path, const QJsonObject& body, const QString& bearer)
{
    return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", bearer, {});
}

HttpReply HttpClient::post(const QString& path, const QByteArray& body, const QByteArray& contentType,
                           const QString& bearer, const QByteArray& host)
{
    return send("POST", path, body, contentType, bearer, host);
}

HttpReply HttpClient::get(const QString& pathOrURL, const QString& bearer)
{
    return send("GET", pathOrURL, {}, {}, bearer, {});
}

HttpReply HttpClient::deleteResource(const QString& path, const QString& bearer)
{
    return send("DELETE", path, {}, {}, bearer, {});
}

HttpReply HttpClient::send(const QByteArray& verb, const QString& pathOrURL, const QByteArray& body,
                           const QByteArray& contentType, const QString& bearer, const QByteArray& host)
{
    // Mailed links are complete addresses and pass unchanged. Other paths are appended to m_base
    // as they are, so they need their leading slash.
    QNetworkRequest request(QUrl(pathOrURL.startsWith(QLatin1String("http")) ? pathOrURL : m_base + pathOrURL));
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    if (!host.isEmpty())
        request.setRawHeader("Host", host);
    // Bounds the wait below: a stalled transfer is aborted, which also emits finished and ends the
    // loop.
    request.setTransferTimeout(60000);
    QNetworkReply* reply = m_network.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const HttpReply result = readReply(reply);
    reply->deleteLater();
    return result;
}

// Listening without a port number lets the system pick a free one; the probe closes on return and
// gives it up.
quint16 unusedLocalPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}
