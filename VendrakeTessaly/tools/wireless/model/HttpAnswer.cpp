#include "tools/wireless/model/HttpAnswer.h"

#include "platform/TimeSource.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace HttpAnswer {

namespace {

// Qt files HTTP statuses of 4xx and 5xx under these two ranges; everything else that went wrong
// went wrong in the transport, possibly after a head had come.
bool transportFailed(const QNetworkReply& reply)
{
    const int error = reply.error();
    const bool contentError = error >= QNetworkReply::ContentAccessDenied && error < QNetworkReply::ProtocolUnknownError;
    const bool serverError = error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError;
    return error != QNetworkReply::NoError && !contentError && !serverError;
}

} // namespace

int status(const QNetworkReply& reply)
{
    return transportFailed(reply) ? 0 : reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString failure(const QNetworkReply& reply)
{
    const int code = status(reply);
    if (code == 0)
        return reply.errorString();
    const QString reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    return reason.isEmpty() ? QStringLiteral("HTTP %1").arg(code) : QStringLiteral("HTTP %1 %2").arg(code).arg(reason);
}

} // namespace HttpAnswer

namespace {

// What Qt holds of a body before the peer has to wait for us: with it, a stream without end
// is flow-controlled by the connection instead of piling up in memory.
constexpr qint64 readBufferBytes = 64 * 1024;

QString seconds(int ms)
{
    return QString::number(ms / 1000.0);
}

} // namespace

BoundedReply* BoundedReply::send(QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& method,
    const QByteArray& body, TimeSource& clock, Bounds bounds, QObject* parent)
{
    // Qt's transfer time-out is the stall: it starts again whenever a byte moves either way.
    request.setTransferTimeout(bounds.stallMs);
    // Qt knows a HEAD answer has no body only from its own operation, not from a verb.
    QNetworkReply* reply = method == "HEAD" ? network.head(request)
        : method == "GET"                   ? network.get(request)
                                            : network.sendCustomRequest(request, method, body);
    // Qt's network thread takes a change of the size only once the request is under way there,
    // and a request with a body may be set up before this size reaches it, which leaves its
    // answer without a limit: the size goes again when the body has gone and when the head
    // arrives.
    reply->setReadBufferSize(readBufferBytes);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [reply](qint64 sent, qint64 total) {
        if (sent == total)
            reply->setReadBufferSize(readBufferBytes);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] { reply->setReadBufferSize(readBufferBytes); });
    auto* exchange = new BoundedReply(reply, bounds, parent);
    if (bounds.deadlineMs > 0) {
        clock.after(bounds.deadlineMs, exchange, [exchange] { exchange->overrun(deadlinePassed(exchange->m_bounds.deadlineMs)); });
    }
    return exchange;
}

BoundedReply::BoundedReply(QNetworkReply* reply, Bounds bounds, QObject* parent)
    : QObject(parent)
    , m_reply(reply)
    , m_bounds(bounds)
{
    reply->setParent(this);
    connect(reply, &QNetworkReply::readyRead, this, &BoundedReply::readAvailable);
    connect(reply, &QNetworkReply::finished, this, &BoundedReply::finished);
}

void BoundedReply::readAvailable()
{
    // Closed by Qt's own abort (its transfer time-out): nothing is left to read.
    if (!m_reply->isOpen())
        return;
    char buffer[16 * 1024];
    qint64 piece = 0;
    for (qint64 n; !m_done && (n = m_reply->read(buffer, sizeof buffer)) > 0;)
        piece += n;
    if (piece == 0 || m_done)
        return;
    m_bytes += piece;
    if (m_received)
        m_received(piece);
}

void BoundedReply::finished()
{
    if (m_done)
        return;
    readAvailable();
    if (m_done)
        return;
    // Nobody here aborted it: Qt's transfer time-out did.
    if (m_reply->error() == QNetworkReply::OperationCanceledError)
        m_failure = QStringLiteral("No data for %1 s").arg(seconds(m_bounds.stallMs));
    else
        m_failure = HttpAnswer::failure(*m_reply);
    end();
}

void BoundedReply::overrun(const QString& why)
{
    if (m_done)
        return;
    m_overran = true;
    m_failure = why;
    m_reply->disconnect(this);
    m_reply->abort();
    end();
}

void BoundedReply::abandon()
{
    // The callbacks stay until the object goes: this may run inside one of them.
    m_done = true;
    m_reply->disconnect(this);
    m_reply->abort();
    deleteLater();
}

QString BoundedReply::deadlinePassed(int deadlineMs)
{
    return QStringLiteral("No complete answer within %1 s").arg(seconds(deadlineMs));
}

int BoundedReply::status() const
{
    return m_overran ? 0 : HttpAnswer::status(*m_reply);
}

void BoundedReply::end()
{
    m_done = true;
    deleteLater();
    // It may start the next request, or abandon the whole run: it goes last.
    if (m_ended)
        m_ended(*this);
}
