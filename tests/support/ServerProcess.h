#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// One vendrake-server process of the test's own: started on a free port (or a given one) with
// a given data folder, stopped with SIGTERM or killed like a crash.
class ServerProcess {
public:
    explicit ServerProcess(QString dataFolder, QStringList extraArguments = {});
    ~ServerProcess();

    // Waits until the server says where it listens. port 0 lets the system choose.
    bool start(quint16 port = 0);
    // SIGTERM; the exit code, or -1 when it crashed or hung.
    int stop();
    void crash();

    QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    quint16 port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }
    QString dataFolder() const { return m_dataFolder; }
    QString mailboxFolder() const { return m_dataFolder + QStringLiteral("/mailbox"); }
    QString log() const { return QString::fromUtf8(m_log); }
    // An account made through the sign-in API; verified through the mailed link when asked.
    bool createAccount(const QString& email, const QString& password, bool verified);
    // The mailbox's messages of a kind ("verify-email", "reset-password"), oldest first.
    QStringList mails(const QString& kind) const;
    // The link of the newest message of that kind to that address, or empty.
    QString latestLink(const QString& kind, const QString& email) const;

    // Runs the executable with these arguments to its end: exit code and standard error.
    static std::pair<int, QString> runToEnd(const QStringList& arguments);

private:
    QString m_dataFolder;
    QStringList m_extraArguments;
    QProcess m_process;
    QByteArray m_log;
    quint16 m_port = 0;
};

// A server with a data folder of its own and the cheap password hashing of tests, started on a
// free port; null (its log printed as a warning) when it does not start.
std::unique_ptr<ServerProcess> startTestServer(const QString& dataFolder);

struct HttpReply {
    int status = 0; // 0: no HTTP answer
    QByteArray body;
    QByteArray contentType;
    QByteArray retryAfter;
    QJsonObject json() const;
};

// Synchronous requests for the test's steps.
class HttpClient {
public:
    explicit HttpClient(QString baseURL) : m_base(std::move(baseURL)) {}
    void setBaseURL(const QString& baseURL) { m_base = baseURL; }

    HttpReply postJson(const QString& path, const QJsonObject& body, const QString& bearer = {});
    HttpReply post(const QString& path, const QByteArray& body, const QByteArray& contentType, const QString& bearer = {},
                   const QByteArray& host = {});
    HttpReply get(const QString& pathOrURL, const QString& bearer = {});
    HttpReply deleteResource(const QString& path, const QString& bearer = {});

private:
    HttpReply send(const QByteArray& verb, const QString& pathOrURL, const QByteArray& body, const QByteArray& contentType,
                   const QString& bearer, const QByteArray& host);
    QString m_base;
    QNetworkAccessManager m_network;
};

HttpReply readReply(class QNetworkReply* reply);

// A port on 127.0.0.1 that nobody listens on (it was free a moment ago): a peer that is down.
quint16 unusedLocalPort();
