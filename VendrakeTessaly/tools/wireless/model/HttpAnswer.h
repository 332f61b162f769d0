#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class TimeSource;

// What a finished request came to, for the measurements that time requests.
namespace HttpAnswer {

// The final answer's status after redirects, or 0 when no whole HTTP answer came (no
// connection, refused certificate, a time-out also after the head).
int status(const QNetworkReply& reply);

// Why a request did not give the answer wanted, in words for people: the status with its
// reason ("HTTP 404 Not Found"), else the transport's own description.
QString failure(const QNetworkReply& reply);

} // namespace HttpAnswer

// One request to an outside peer, followed to its end within bounds on memory and time. The
// body is read as it arrives and dropped (only its size reaches the caller), with Qt's own
// buffer held small, so a peer streaming without end costs no more than that buffer. The
// exchange ends when no byte has moved either way for the stall time, or when its deadline
// passes however the peer keeps it going. Main thread only.
class BoundedReply : public QObject {
public:
    struct Bounds {
        // No byte in either direction for this long: the request fails.
        int stallMs = 0;
        // The whole exchange, on the caller's clock from sending to the last byte; 0: none.
        int deadlineMs = 0;
    };

    using Received = std::function<void(qint64 bytes)>;
    using Ended = std::function<void(const BoundedReply&)>;

    // Sends the request with the body; the reply belongs to the returned object, which belongs
    // to parent and goes once it has ended.
    static BoundedReply* send(QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& method,
        const QByteArray& body, TimeSource& clock, Bounds bounds, QObject* parent);

    // Each piece of the body as it arrives: its size. The whole answer's status is known by then.
    void onReceived(Received received) { m_received = std::move(received); }
    // Once, however the exchange ends, unless it was abandoned first.
    void onEnded(Ended ended) { m_ended = std::move(ended); }

    // Ends the exchange now, as its deadline would, with why for its failure.
    void overrun(const QString& why);
    // The failure of an exchange whose deadline passed: "No complete answer within 60 s".
    static QString deadlinePassed(int deadlineMs);
    // Drops the request and both callbacks: nothing is called any more, the connection closes.
    void abandon();

    // As HttpAnswer::status: 0 unless a whole answer came (so also after an overrun).
    int status() const;
    bool overran() const { return m_overran; }
    // Body bytes read so far.
    qint64 bytes() const { return m_bytes; }
    // Why it gave no answer of 200, in words for people: the stall or the deadline, the status
    // with its reason, or the transport's own description.
    QString failure() const { return m_failure; }

private:
    BoundedReply(QNetworkReply* reply, Bounds bounds, QObject* parent);

    void readAvailable();
    void finished();
    void end();

    QNetworkReply* m_reply;
    Bounds m_bounds;
    Received m_received;
    Ended m_ended;
    qint64 m_bytes = 0;
    QString m_failure;
    bool m_overran = false;
    bool m_done = false;
};
