/*
 * Accepts connections, feeds each one's bytes to its own RequestParser and, once a request is
 * complete, records it and answers from the first matching route. The handler only decides a
 * Response; serve() turns that into bytes, after passing it through an optional gate and then an
 * optional delay. All of this runs in socket and timer callbacks on one thread, so nothing is
 * locked, and nothing moves unless the event loop runs. Work left for later is tied to the socket,
 * so it lapses when the client's socket is gone.
 */
#include "LocalHttpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace {

// Anchors the pattern as one group, so "/a" does not match "/a/b" and an alternation such as
// "/a|/b" is anchored on both sides.
QRegularExpression wholePath(const QString& pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Incremental parser of one request: head, then a body by Content-Length or chunked.
class RequestParser {
public:
    enum class State { incomplete, complete, malformed };

    // Takes whatever bytes have arrived and may be called any number of times until it returns
    // complete or malformed. Once the head is parsed, m_buffer holds body bytes only, so its size
    // can be compared with the content length directly.
    State feed(const QByteArray& bytes)
    {
        m_buffer += bytes;
        // parseHead() returns false both for a head still arriving and for a bad one; m_malformed
        // tells them apart.
        if (!m_headDone && !parseHead())
            return m_malformed ? State::malformed : State::incomplete;
        // Chunked encoding takes precedence over a Content-Length.
        if (m_chunked)
            return parseChunks();
        if (m_buffer.size() < m_contentLength)
            return State::incomplete;
        m_request.body = m_buffer.left(m_contentLength);
        return State::complete;
    }

    const LocalHttpServer::Request& request() const { return m_request; }

private:
    bool parseHead()
    {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3) {
            m_malformed = true;
            return false;
        }
        m_request.method = requestLine.at(0);
        const QByteArray target = requestLine.at(1);
        const qsizetype question = target.indexOf('?');
        // The target is split at the question mark before decoding, so an encoded %3F stays part
        // of the path. The query is kept as sent.
        m_request.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
        m_request.query = question < 0 ? QByteArray() : target.mid(question + 1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
            const qsizetype colon = line.indexOf(':');
            // Refuses a line without a colon or with nothing before it.
            if (colon <= 0) {
                m_malformed = true;
                return false;
            }
            m_request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        m_chunked = m_request.header("transfer-encoding").toLower().contains("chunked");
        // A missing header reads as an empty value and gives 0, so a request without a body is
        // complete as soon as its head is.
        m_contentLength = m_request.header("content-length").toLongLong();
        m_buffer.remove(0, end + 4);
        m_headDone = true;
        return true;
    }

    // Decodes as many whole chunks as have arrived. For "5\r\nhello\r\n0\r\n\r\n" the first line
    // ends at 1, the chunk needs 1 + 2 + 5 + 2 = 10 bytes, and the next size line starts at 10;
    // its size 0 ends the body.
    State parseChunks()
    {
        for (;;) {
            const qsizetype lineEnd = m_buffer.indexOf("\r\n", m_chunkPos);
            if (lineEnd < 0)
                return State::incomplete;
            bool ok = false;
            // The size is hexadecimal, and anything after a semicolon is an extension that is
            // ignored.
            const qsizetype size = m_buffer.mid(m_chunkPos, lineEnd - m_chunkPos).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return State::malformed;
            if (size == 0)
                return m_buffer.indexOf("\r\n", lineEnd + 2) < 0 ? State::incomplete : State::complete;
            if (m_buffer.size() < lineEnd + 2 + size + 2)
                return State::incomplete;
            m_request.body += m_buffer.mid(lineEnd + 2, size);
            // Moves on only after the whole chunk was taken. As the position is a member, the next
            // feed() resumes here and adds no chunk twice.
            m_chunkPos = lineEnd + 2 + size + 2;
        }
    }

    LocalHttpServer::Request m_request;
    QByteArray m_buffer;
    bool m_headDone = false;
    bool m_malformed = false;
    bool m_chunked = false;
    qsizetype m_contentLength = 0;
    qsizetype m_chunkPos = 0;
};

// Sends one piece now and the rest by timer. A body of 10 with size 4 goes out as 4, 4 and 2
// bytes, and the connection closes after the last. The size must be above 0, or the rest would
// never shrink.
void sendInPieces(QTcpSocket* socket, const QByteArray& body, qsizetype size, int intervalMs)
{
    socket->write(body.left(size));
    if (body.size() <= size) {
        // disconnectFromHost() lets queued bytes go out before it closes, unlike abort().
        socket->disconnectFromHost();
        return;
    }
    QTimer::singleShot(intervalMs, socket, [socket, rest = body.mid(size), size, intervalMs] {
        sendInPieces(socket, rest, size, intervalMs);
    });
}

// Keeps a few copies of the body queued, no more, so the stream goes at the client's pace.
void sendWithoutEnd(QTcpSocket* socket, const QByteArray& body)
{
    auto refill = [socket, body] {
        // With a body of 1000 bytes this tops the queue up to 4000 and stops; bytesWritten calls
        // it again as the client reads. An empty body ends the loop at once, since 0 < 0 is false.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * body.size())
            socket->write(body);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, refill);
    refill();
}

} // namespace

bool LocalHttpServer::Request::hasHeader(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray LocalHttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

LocalHttpServer::Response LocalHttpServer::Response::json(int status, const QByteArray& body)
{
    return typed(status, "application/json", body);
}

LocalHttpServer::Response LocalHttpServer::Response::text(int status, const QByteArray& body)
{
    return typed(status, "text/plain; charset=utf-8", body);
}

LocalHttpServer::Response LocalHttpServer::Response::typed(int status, const QByteArray& contentType, const QByteArray& body)
{
    Response response;
    response.status = status;
    response.headers = {{"Content-Type", contentType}};
    response.body = body;
    return response;
}

LocalHttpServer::Response LocalHttpServer::Response::redirect(int status, const QByteArray& location)
{
    Response response = text(status, "");
    response.headers.append(qMakePair(QByteArrayLiteral("Location"), location));
    return response;
}

// The gate and the delay still apply to a dropped answer, because the flag is looked at only when
// the answer is due.
LocalHttpServer::Response LocalHttpServer::Response::dropped()
{
    Response response;
    response.dropConnection = true;
    return response;
}

LocalHttpServer::LocalHttpServer()
{
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        // One signal may stand for several waiting connections, so the loop takes them all.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // Shared with the readyRead handler below, which keeps the parser and its partial
            // request alive between reads.
            auto parser = std::make_shared<RequestParser>();
            ++m_openConnections;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                --m_openConnections;
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, parser] {
                switch (parser->feed(socket->readAll())) {
                case RequestParser::State::incomplete:
                    return;
                case RequestParser::State::malformed:
                    socket->abort();
                    return;
                case RequestParser::State::complete:
                    // Further bytes on this connection are not parsed, so it gets only one answer.
                    QObject::disconnect(socket, &QTcpSocket::readyRead, socket, nullptr);
                    serve(socket, parser->request());
                    return;
                }
            });
        }
    });
    // Port 0 lets the system pick a free port, which port() then reports.
    m_server.listen(QHostAddress::LocalHost, 0);
}

LocalHttpServer::~LocalHttpServer()
{
    m_server.close();
}

QUrl LocalHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

// Replacing a handler keeps the route's place in the list. The place matters because serve() takes
// the first match: "/api/.*" added before "/api/login" answers for both.
void LocalHttpServer::route(const QByteArray& method, const QString& pathPattern, Handler handler)
{
    for (Route& existing : m_routes) {
        if (existing.method == method && existing.pattern == pathPattern) {
            existing.handler = std::move(handler);
            return;
        }
    }
    m_routes.append({method, pathPattern, wholePath(pathPattern), std::move(handler)});
}

void LocalHttpServer::route(const QByteArray& method, const QString& pathPattern, const Response& response)
{
    route(method, pathPattern, [response](const Request&) { return response; });
}

QList<LocalHttpServer::Request> LocalHttpServer::requests(const QString& pathPattern) const
{
    const QRegularExpression expression = wholePath(pathPattern);
    QList<Request> matching;
    for (const Request& request : m_requests)
        if (expression.match(request.path).hasMatch())
            matching.append(request);
    return matching;
}

void LocalHttpServer::serve(QTcpSocket* socket, const Request& request)
{
    // Recorded before routing, so requests that end in 404 or a dropped connection are listed too.
    m_requests.append(request);
    Response response = Response::text(404, "no route\n");
    for (const Route& route : m_routes) {
        if (route.method == request.method && route.expression.match(request.path).hasMatch()) {
            response = route.handler(request);
            break;
        }
    }
    // The held answer must not own its gate: a gate that is never opened would keep itself.
    const std::shared_ptr<Gate> gate = std::exchange(response.gate, nullptr);
    // Holds copies of the response and the HEAD flag, because it may run long after serve() has
    // returned. The order of its checks decides which setting wins: a drop, then HEAD, endless,
    // stall and pieces.
    auto answer = [socket, response, head = request.method == "HEAD"] {
        if (response.dropConnection) {
            socket->abort();
            return;
        }
        QByteArray bytes = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        for (const auto& [name, value] : response.headers)
            bytes += name + ": " + value + "\r\n";
        // Gives the length of the whole body even for HEAD or a stalled answer, so a stalled
        // client keeps waiting for the rest.
        if (!response.endless)
            bytes += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        bytes += "Connection: close\r\n\r\n";
        socket->write(bytes);
        if (head) {
            socket->disconnectFromHost();
            return;
        }
        if (response.endless) {
            sendWithoutEnd(socket, response.body);
            return;
        }
        if (response.stallAfter >= 0) {
            socket->write(response.body.left(response.stallAfter));
            return;
        }
        if (response.chunkSize > 0) {
            sendInPieces(socket, response.body, response.chunkSize, response.chunkIntervalMs);
            return;
        }
        socket->write(response.body);
        socket->disconnectFromHost();
    };
    // The delay starts when this runs, so for a gated answer it counts from the gate's opening.
    auto send = [socket, answer, delayMs = response.delayMs] {
        if (delayMs > 0)
            QTimer::singleShot(delayMs, socket, answer);
        else
            answer();
    };
    // The gate can outlive the socket, so the held answer keeps a QPointer and does nothing if the
    // socket has been deleted.
    if (gate)
        gate->pass([socket = QPointer<QTcpSocket>(socket), send] {
            if (socket)
                send();
        });
    else
        send();
}

void LocalHttpServer::Gate::open()
{
    m_open = true;
    // The list is moved out before any answer runs, so the loop does not depend on m_held. As
    // m_open is already set, an answer passed in meanwhile runs at once.
    const std::vector<std::function<void()>> held = std::move(m_held);
    m_held.clear();
    for (const std::function<void()>& answer : held)
        answer();
}

void LocalHttpServer::Gate::pass(std::function<void()> answer)
{
    if (m_open)
        answer();
    else
        m_held.push_back(std::move(answer));
}
