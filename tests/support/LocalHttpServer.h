#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 and a free port, standing in for an outside web service
// in tests. Routes map a method and a path pattern to a handler that decides the answer:
// status, headers, body, a delay before it is sent, or a connection dropped without one.
// Every request is recorded; a HEAD request gets the head alone. It serves on the thread that created it, so the test's event loop
// (QTRY_*, QSignalSpy::wait) must run while a client waits for it. One request per connection.
class LocalHttpServer {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method;
        QString path; // decoded, without the query
        QByteArray query;
        Headers headers;
        QByteArray body;

        bool hasHeader(const QByteArray& name) const;
        // The first value of the header (names compare case-insensitively), or empty.
        QByteArray header(const QByteArray& name) const;
    };

    // Holds answers until the test opens it, for a request that must still be under way while
    // the test looks: no delay is long enough on a loaded machine.
    class Gate {
    public:
        // Sends the answers held so far; later ones go out as they come.
        void open();
        bool isOpen() const { return m_open; }

    private:
        friend class LocalHttpServer;
        void pass(std::function<void()> answer);
        bool m_open = false;
        std::vector<std::function<void()>> m_held;
    };

    struct Response {
        int status = 200;
        Headers headers;
        QByteArray body;
        int delayMs = 0;
        // Closes the connection without answering: the client sees a transport error.
        bool dropConnection = false;
        // When set, the answer (and its delay) waits until the gate is open.
        std::shared_ptr<Gate> gate;
        // From 0 on: the head (with the whole body's length) and only this many body bytes are
        // sent, then nothing more while the client keeps the connection: a stalled transfer.
        qsizetype stallAfter = -1;
        // From 1 on: the body goes out in pieces of this size, one every chunkIntervalMs.
        qsizetype chunkSize = 0;
        int chunkIntervalMs = 0;
        // The body goes out over and over without end (the head gives no length), as fast as
        // the client takes it, until the client goes.
        bool endless = false;

        static Response json(int status, const QByteArray& body);
        static Response text(int status, const QByteArray& body);
        static Response typed(int status, const QByteArray& contentType, const QByteArray& body);
        static Response dropped();
        // A redirect (301, 302, ...) to location.
        static Response redirect(int status, const QByteArray& location);
    };

    using Handler = std::function<Response(const Request&)>;

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // http://127.0.0.1:<port> followed by the path.
    QUrl url(const QString& path = QString()) const;

    // The pattern must match the whole path. A later route for the same method and pattern
    // replaces the earlier one; a request that matches no route gets 404.
    void route(const QByteArray& method, const QString& pathPattern, Handler handler);
    // A handler that always gives the same answer.
    void route(const QByteArray& method, const QString& pathPattern, const Response& response);

    // Connections of clients that neither side has closed yet.
    int openConnections() const { return m_openConnections; }

    QList<Request> requests() const { return m_requests; }
    // The recorded requests whose path matches the pattern (whole path).
    QList<Request> requests(const QString& pathPattern) const;
    void clearRequests() { m_requests.clear(); }

private:
    struct Route {
        QByteArray method;
        QString pattern;
        QRegularExpression expression;
        Handler handler;
    };
    void serve(QTcpSocket* socket, const Request& request);

    QTcpServer m_server;
    QList<Route> m_routes;
    QList<Request> m_requests;
    int m_openConnections = 0;
};
