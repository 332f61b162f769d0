#include "engine/VirusTotalService.h"

#include "engine/ScannedFile.h"
#include "engine/VirusTotalKeys.h"
#include "platform/Console.h"
#include "platform/FileStart.h"
#include "platform/HandOver.h"
#include "platform/LocalSockets.h"
#include "platform/Uuid.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>

#include <unistd.h>

namespace {

// How often a scan waiting for room to look a file up asks whether it has been stopped.
constexpr int stopCheckIntervalMs = 20;

// One look-up's answers carry only JSON objects; anything else counts as no answer.
std::optional<QJsonObject> objectAt(const QJsonObject& parent, const char* key)
{
    const QJsonValue value = parent.value(QLatin1String(key));
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

// The "attributes" object of the answer's "data" object.
std::optional<QJsonObject> attributesOf(const QJsonDocument& document)
{
    const auto data = objectAt(document.object(), "data");
    return data ? objectAt(*data, "attributes") : std::nullopt;
}

std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const qint64 low = value.toInteger(std::numeric_limits<qint64>::min());
    if (low == std::numeric_limits<qint64>::min() && value.toInteger(0) == 0)
        return std::nullopt;
    return low;
}

// VirusTotal's engine counts; other counts it reports are not kept.
std::optional<VirusTotalResult> resultFromStats(const QJsonValue& statsValue)
{
    if (!statsValue.isObject())
        return std::nullopt;
    const QJsonObject stats = statsValue.toObject();
    for (auto it = stats.begin(); it != stats.end(); ++it)
        if (!wholeNumber(it.value()))
            return std::nullopt;
    auto count = [&](const char* name) { return wholeNumber(stats.value(QLatin1String(name))).value_or(0); };
    VirusTotalResult result;
    result.malicious = count("malicious");
    result.suspicious = count("suspicious");
    qint64 harmlessAndUndetected = 0;
    // Absurd counts must not overflow: such an answer is no answer.
    if (__builtin_add_overflow(result.malicious, result.suspicious, &result.detections)
        || __builtin_add_overflow(count("undetected"), count("harmless"), &harmlessAndUndetected)
        || __builtin_add_overflow(result.detections, harmlessAndUndetected, &result.totalEngines))
        return std::nullopt;
    result.status = result.detections >= 1 ? QStringLiteral("Malicious") : QStringLiteral("Clean");
    return result;
}

QString detectionsText(const VirusTotalResult& result)
{
    return QStringLiteral("%1/%2 detections").arg(result.detections).arg(result.totalEngines);
}

// An answer at all, as opposed to a connection that failed or timed out.
bool isTransportError(QNetworkReply* reply)
{
    return reply->error() != QNetworkReply::NoError
        && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

enum class Parsed { noBody, notJSON, json };

// Reads the body: none, a parse failure (its line is printed) or a JSON document.
Parsed parseBody(QNetworkReply* reply, QJsonDocument& document)
{
    const QByteArray body = reply->readAll();
    if (body.isEmpty())
        return Parsed::noBody;
    QJsonParseError error;
    document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        console(QStringLiteral("❌ [VirusTotal] JSON parsing error: ") + error.errorString());
        return Parsed::notJSON;
    }
    return Parsed::json;
}

// Text from outside (the words of VirusTotal's error answer, a network error) as a report may
// show it: no control or format characters, no line breaks, and no longer than a line.
QString plainOutsideText(const QString& text)
{
    constexpr qsizetype maxLength = 100;
    QString plain;
    // Nothing past what can be shown is looked at.
    for (const char32_t codePoint : QStringView(text).left(4 * maxLength).toUcs4()) {
        switch (QChar::category(codePoint)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            plain += QLatin1Char(' ');
            break;
        default:
            plain += QString::fromUcs4(&codePoint, 1);
        }
    }
    return shortenedText(plain.simplified(), maxLength, maxLength);
}

// Why a failed look-up gave no verdict, in words for the user.
namespace Failure {
const QString keyRefused = QStringLiteral("the API key was refused");
const QString quotaUsedUp = QStringLiteral("the API key's request quota is used up");
const QString noKey = QStringLiteral("no API key is stored");
const QString unreadAnswer = QStringLiteral("VirusTotal's answer could not be read");
const QString badAddress = QStringLiteral("the VirusTotal address is not valid");
const QString notUploaded = QStringLiteral("the file could not be uploaded");
const QString analysisFailed = QStringLiteral("VirusTotal's analysis failed");
const QString analysisTooLong = QStringLiteral("VirusTotal's analysis did not finish in time");
const QString stopped = QStringLiteral("the scan was stopped");
const QString tooLarge = QStringLiteral("the file is too large to upload (over 32 MB)");
const QString anotherUsersServer =
    QStringLiteral("the VirusTotal address leads to another user's server on this computer; the key was not sent");

QString unreadFile(const QString& error)
{
    return QStringLiteral("the file could not be read: ") + error;
}
} // namespace Failure

// Why an answer that bore no verdict failed: the request's HTTP status or what kept the answer
// from coming; VirusTotal's own words for a status that has no plainer meaning. Empty for an
// answer that came with a success status (its body then was what failed).
QString failureOf(QNetworkReply* reply, const QJsonDocument& body)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        const int code = status.toInt();
        if (code == 401 || code == 403)
            return Failure::keyRefused;
        if (code == 429)
            return Failure::quotaUsedUp;
        if (code >= 200 && code < 300)
            return {};
        const QJsonValue words = body.object().value(QLatin1String("error")).toObject().value(QLatin1String("message"));
        const QString plain = words.isString() ? plainOutsideText(words.toString()) : QString();
        return QStringLiteral("VirusTotal answered with HTTP status %1").arg(code)
            + (plain.isEmpty() ? QString() : QStringLiteral(": ") + plain);
    }
    switch (reply->error()) {
    case QNetworkReply::NoError:
        return {};
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("VirusTotal could not be reached (host not found; is there a network?)");
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("VirusTotal could not be reached (connection refused)");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("VirusTotal closed the connection");
    // A transfer that outlives its deadline is aborted; nothing else aborts this service's replies.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("VirusTotal did not answer in time");
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("no network connection");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("the secure connection to VirusTotal failed");
    default:
        break;
    }
    return QStringLiteral("VirusTotal could not be reached (") + plainOutsideText(reply->errorString())
        + QLatin1Char(')');
}

// SHA-256 piece after piece. Updates neither allocate nor lock, so they may run inside a mapped
// file's guard.
class Sha256 {
public:
    Sha256()
        : m_context(EVP_MD_CTX_new(), &EVP_MD_CTX_free)
    {
        m_ok = m_context && EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) == 1;
    }
    void update(QByteArrayView bytes)
    {
        if (m_ok)
            EVP_DigestUpdate(m_context.get(), bytes.data(), size_t(bytes.size()));
    }
    // The digest of all updates as 64 lower-case hexadecimal digits; none when SHA-256 is not
    // available. Ends the digest.
    std::optional<QString> finish()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!std::exchange(m_ok, false) || EVP_DigestFinal_ex(m_context.get(), digest, &length) != 1)
            return std::nullopt;
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> m_context;
    bool m_ok = false;
};

// The SHA-256 a scan works out in its one pass over a file's content (ScannedFile::digestAlong).
class Sha256Digest final : public ContentDigest {
public:
    void update(QByteArrayView piece) override { m_sha.update(piece); }
    std::optional<QString> hex() const
    {
        if (!m_hex)
            m_hex = m_sha.finish();
        return *m_hex;
    }

private:
    mutable Sha256 m_sha;
    mutable std::optional<std::optional<QString>> m_hex;
};

std::optional<QString> sha256Of(QByteArrayView bytes)
{
    Sha256 sha;
    sha.update(bytes);
    return sha.finish();
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error != 0 ? error : EIO));
}

// What an upload sends, or why it sends nothing.
struct UploadBytes {
    enum class Outcome { ready, unreadable, tooLarge, changed };
    Outcome outcome = Outcome::ready;
    QByteArray bytes;
    QString error; // why it is unreadable
};

// The bytes an upload sends, read whole through the descriptor the look-up kept (or, for a file
// that nobody hashed first, through one opening of its name), and only while they are what was
// looked up: the name must still lead to the file hashed, and the bytes must have its hash.
UploadBytes readUploadBytes(int heldFd, const QByteArray& nativePath, const QString& hash)
{
    using Outcome = UploadBytes::Outcome;
    const auto unreadable = [](const QString& why) { return UploadBytes{Outcome::unreadable, {}, why}; };
    OpenedRegularFile opened;
    int fd = heldFd;
    if (fd < 0) {
        // Only as a regular file: never waiting on a FIFO put in its place.
        opened = openRegularFile(nativePath);
        if (opened.fd < 0)
            return unreadable(opened.notRegular ? QStringLiteral("Not a regular file") : errorText(opened.error));
        fd = opened.fd;
    }
    const auto closing = qScopeGuard([&opened] { closeOpened(opened); });
    const std::optional<FileState> held = fileStateOf(fd);
    if (!held)
        return unreadable(errorText(errno));
    if (!hash.isEmpty()) {
        // The user picked the name: another file put in its place since is not the one they
        // picked, and the one they picked is no longer where they left it.
        const std::optional<FileState> named = fileStateAt(nativePath);
        if (!named)
            return unreadable(errorText(errno));
        if (!named->isSameFile(*held))
            return {Outcome::changed, {}, {}};
    }
    if (held->size > VirusTotalService::directUploadLimit)
        return {Outcome::tooLarge, {}, {}};
    std::optional<QByteArray> bytes = readFromStart(fd, VirusTotalService::directUploadLimit);
    if (!bytes)
        return unreadable(errorText(errno));
    if (bytes->size() > VirusTotalService::directUploadLimit)
        return {Outcome::tooLarge, {}, {}};
    if (!hash.isEmpty() && sha256Of(*bytes) != hash)
        return {Outcome::changed, {}, {}};
    return {Outcome::ready, std::move(*bytes), {}};
}

// The multipart file name travels inside a quoted header parameter: a quote or a line break
// in it would end the parameter or start a header line of its own. Encoded the way browsers
// encode file names in form uploads.
QByteArray quotedFileName(const QString& name)
{
    QByteArray encoded = name.toUtf8();
    encoded.replace('"', "%22");
    encoded.replace('\r', "%0D");
    encoded.replace('\n', "%0A");
    return '"' + encoded + '"';
}

} // namespace

// The places of look-ups by hash alone: one is taken before the file is hashed and given back
// when its look-up has ended, so scans never hold more than pendingLookUpLimit look-ups at once.
struct VirusTotalService::Room {
    QMutex mutex;
    QWaitCondition freed;
    int taken = 0;

    // Waits for a place; false when stop said so first.
    bool take(const std::function<bool()>& stop)
    {
        QMutexLocker lock(&mutex);
        while (taken >= pendingLookUpLimit) {
            if (stop && stop())
                return false;
            waitOn(freed, mutex, QDeadlineTimer(stopCheckIntervalMs));
        }
        ++taken;
        return true;
    }

    void giveBack()
    {
        {
            QMutexLocker lock(&mutex);
            --taken;
        }
        freed.wakeOne();
    }
};

// One look-up, from the key read to its single completion call.
struct VirusTotalService::Chain {
    enum class Step { report, upload, analysis };

    // The request the chain sends when its turn comes.
    Step next = Step::report;
    QString hash;
    // Only for a file that may be uploaded: its path, the same path as the file system's bytes,
    // and the descriptor it was hashed through, which the upload reads (-1 when there is none).
    QString filePath;
    QByteArray nativePath;
    int fd = -1;
    QString key;
    QString analysisId;
    int attempts = 0;
    Completion completion;
    // Set when the file may not be uploaded: what ends a look-up of a file VirusTotal does not know.
    std::function<void()> notKnown;
    // What ends the look-up of a file that changed before it could be sent, when set.
    std::function<void()> changed;
    // The place a look-up by hash alone holds until it ends.
    Room* room = nullptr;
    // Why the chain is ending without a verdict, once a step knows.
    QString failure;

    ~Chain()
    {
        if (fd >= 0)
            ::close(fd);
    }

    void finish(std::optional<VirusTotalResult> result)
    {
        Completion done = std::move(completion);
        clear();
        if (!done)
            return;
        if (result)
            return done(VirusTotalAnswer{std::move(result), {}});
        done(VirusTotalAnswer{std::nullopt, failure.isEmpty() ? QStringLiteral("VirusTotal gave no verdict") : failure});
    }

    // Ends the chain without a verdict for this reason, unless a step before it gave one.
    void fail(const QString& why)
    {
        if (failure.isEmpty())
            failure = why;
        finish(std::nullopt);
    }

    void finishNotKnown() { finishBy(&Chain::notKnown); }

    void finishChanged()
    {
        if (!changed)
            return finish(std::nullopt);
        finishBy(&Chain::changed);
    }

    void finishBy(std::function<void()> Chain::*end)
    {
        std::function<void()> done = std::move(this->*end);
        clear();
        if (done)
            done();
    }

    void clear()
    {
        completion = nullptr;
        notKnown = nullptr;
        changed = nullptr;
        leaveRoom();
    }

    void leaveRoom()
    {
        if (room)
            std::exchange(room, nullptr)->giveBack();
    }
};

// The network session's queue: one thread that owns the network access manager and on which
// every answer is handled.
struct VirusTotalService::Session {
    const int transferTimeoutMs;
    QThread thread;
    // Lives on the thread; replies, timers and handlers belong to it.
    QObject* const context = new QObject;
    QNetworkAccessManager* manager = nullptr;
    QMutex mutex;
    bool stopped = false;
    // Network thread only: requests sent and not answered yet, and the chains whose next request
    // waits for its turn, those of files the user picked first.
    int requestsInFlight = 0;
    std::deque<std::shared_ptr<Chain>> picked;
    std::deque<std::shared_ptr<Chain>> automatic;

    explicit Session(int timeoutMs)
        : transferTimeoutMs(timeoutMs)
    {
        thread.setObjectName(QStringLiteral("VirusTotal network"));
        context->moveToThread(&thread);
        thread.start();
    }

    ~Session() { stop(); }

    // Runs fn on the network thread; dropped once the session has stopped.
    void post(std::function<void()> fn)
    {
        QMutexLocker lock(&mutex);
        if (!stopped)
            queueTo(context, std::move(fn));
    }

    // Only on the network thread.
    QNetworkAccessManager& network()
    {
        if (!manager) {
            manager = new QNetworkAccessManager(context);
            // Every request's deadline, unless one sets its own.
            manager->setTransferTimeout(transferTimeoutMs);
        }
        return *manager;
    }

    void stop()
    {
        {
            QMutexLocker lock(&mutex);
            if (stopped)
                return;
            stopped = true;
            // Deleting the context ends the replies and timers that belong to it, and with them
            // the handlers that would have run.
            queueTo(context, [this, ctx = context] {
                delete ctx;
                // The session's last work on the thread, which stop() waits for.
                handingOver(this);
                QThread::currentThread()->quit();
            });
        }
        thread.wait();
        received(this);
    }
};

VirusTotalService::VirusTotalService(VirusTotalKeys& keys, const QUrl& apiBaseURL, int pollDelayMs,
                                     int requestTimeoutMs)
    : m_keys(keys)
    , m_apiBaseURL(apiBaseURL)
    , m_pollDelayMs(pollDelayMs)
    , m_room(std::make_unique<Room>())
    , m_session(std::make_unique<Session>(requestTimeoutMs))
{
}

VirusTotalService::~VirusTotalService() = default;

std::optional<QString> VirusTotalService::storedAPIKey() const
{
    return m_keys.readKey();
}

bool VirusTotalService::isConfigured() const
{
    return storedAPIKey().has_value();
}

bool VirusTotalService::storeAPIKey(const QString& key)
{
    return m_keys.storeKey(key);
}

bool VirusTotalService::removeAPIKey()
{
    return m_keys.removeKey();
}

std::optional<QString> VirusTotalService::sha256Hex(const QString& filePath, QString* error)
{
    return sha256Hex(ScannedFile::open(filePath), error);
}

std::optional<QString> VirusTotalService::sha256Hex(const ScannedFile& file, QString* error)
{
    const auto fail = [error](const QString& reason) -> std::optional<QString> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    // Only regular files have content: a FIFO or a device is never opened, so hashing cannot
    // wait on a peer or read forever.
    if (!file.hasContent())
        return fail(file.errorString());
    // The hash of a beginning would name another file.
    if (file.isCut())
        return fail(QStringLiteral("Only the beginning of the file was read"));
    std::optional<QString> hash;
    if (const auto* along = dynamic_cast<const Sha256Digest*>(file.digest())) {
        if (!file.digestComplete())
            return fail(QStringLiteral("The file changed while it was read"));
        hash = along->hex();
    } else {
        Sha256 sha;
        if (!file.readContent([&](QByteArrayView bytes) { sha.update(bytes); }))
            return fail(QStringLiteral("The file changed while it was read"));
        hash = sha.finish();
    }
    if (!hash)
        return fail(QStringLiteral("SHA-256 is not available"));
    return hash;
}

void VirusTotalService::hashAlong(ScannedFile& file)
{
    file.digestAlong(std::make_shared<Sha256Digest>());
}

std::optional<QUrl> VirusTotalService::endpoint(const QString& path) const
{
    QString base = m_apiBaseURL.toString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base + path, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

namespace {

QNetworkRequest apiRequest(const QUrl& url, const QString& key)
{
    QNetworkRequest request(url);
    // The key goes to VirusTotal's address only, never along a redirect to another one.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // An empty key is still a key and is sent as an empty header; a null value would drop it.
    QByteArray value = key.toUtf8();
    if (value.isNull())
        value = QByteArray("");
    request.setRawHeader("x-apikey", value);
    return request;
}

} // namespace

void VirusTotalService::checkFileHash(const QString& filePath, Completion completion)
{
    if (!m_keys.readKey()) {
        completion(VirusTotalAnswer{std::nullopt, Failure::noKey});
        return;
    }
    checkFileHash(ScannedFile::open(filePath), std::move(completion));
}

void VirusTotalService::checkFileHash(const ScannedFile& file, Completion completion, std::function<void()> changed)
{
    startHashLookUp(file, std::move(completion), {}, std::move(changed), nullptr);
}

void VirusTotalService::lookUpFileHash(const ScannedFile& file, Completion completion, std::function<void()> notKnown,
                                       const std::function<bool()>& stop)
{
    Q_ASSERT(notKnown);
    Q_ASSERT(QThread::currentThread() != &m_session->thread);
    if (!m_room->take(stop)) {
        completion(VirusTotalAnswer{std::nullopt, Failure::stopped});
        return;
    }
    startHashLookUp(file, std::move(completion), std::move(notKnown), {}, m_room.get());
}

void VirusTotalService::startHashLookUp(const ScannedFile& file, Completion completion, std::function<void()> notKnown,
                                        std::function<void()> changed, Room* room)
{
    // What a look-up that ends before its chain exists hands back.
    const auto failEarly = [&](const QString& why) {
        if (room)
            room->giveBack();
        completion(VirusTotalAnswer{std::nullopt, why});
    };
    const std::optional<QString> key = m_keys.readKey();
    if (!key)
        return failEarly(Failure::noKey);
    QString error;
    const std::optional<QString> hash = sha256Hex(file, &error);
    if (!hash) {
        console(QStringLiteral("❌ [VirusTotal] Error calculating hash: ") + error);
        return failEarly(Failure::unreadFile(error));
    }
    console(QStringLiteral("🔍 [VirusTotal] Checking hash: ") + *hash);
    if (!endpoint(QStringLiteral("/files/") + *hash))
        return failEarly(Failure::badAddress);
    auto chain = std::make_shared<Chain>();
    chain->hash = *hash;
    if (!notKnown) {
        chain->filePath = file.path();
        chain->nativePath = file.nativePath();
        // A copy of the descriptor the file was hashed through, which the upload reads. Without
        // one the upload opens the name, and still sends only bytes of the hash looked up.
        chain->fd = duplicateDescriptor(file.descriptor());
        chain->changed = std::move(changed);
    }
    chain->key = *key;
    chain->completion = std::move(completion);
    chain->notKnown = std::move(notKnown);
    chain->room = room;
    m_session->post([this, chain] { enqueue(chain); });
}

void VirusTotalService::enqueue(const std::shared_ptr<Chain>& chain)
{
    (chain->room ? m_session->automatic : m_session->picked).push_back(chain);
    dispatch();
}

void VirusTotalService::dispatch()
{
    Session& session = *m_session;
    while (session.requestsInFlight < requestsInFlightLimit) {
        std::deque<std::shared_ptr<Chain>>& lane = session.picked.empty() ? session.automatic : session.picked;
        if (lane.empty())
            return;
        const std::shared_ptr<Chain> chain = std::move(lane.front());
        lane.pop_front();
        sendWhenChecked(chain);
    }
}

void VirusTotalService::sendWhenChecked(const std::shared_ptr<Chain>& chain)
{
    // The check holds the place of the request it precedes.
    ++m_session->requestsInFlight;
    // Every request carries the API key: none goes to another user's listener, by whichever
    // address or name of this machine the API's address reaches it.
    LocalSockets::checkServer(m_apiBaseURL, m_session->context, [this, chain](const LocalSockets::ServerCheck& check) {
        --m_session->requestsInFlight;
        switch (check.verdict) {
        case LocalSockets::ServerCheck::Verdict::anotherUsersServer:
            console(QStringLiteral("❌ [VirusTotal] The API's address leads to another user's server on this computer; "
                                   "the key was not sent"));
            chain->fail(Failure::anotherUsersServer);
            break;
        case LocalSockets::ServerCheck::Verdict::unresolved:
            console(QStringLiteral("❌ [VirusTotal] Connection error: ") + check.failure);
            chain->fail(QStringLiteral("VirusTotal could not be reached (") + plainOutsideText(check.failure)
                        + QLatin1Char(')'));
            break;
        case LocalSockets::ServerCheck::Verdict::mayConnect:
            // A step may end its chain before it sends anything.
            switch (chain->next) {
            case Chain::Step::report:
                sendHashLookup(chain);
                break;
            case Chain::Step::upload:
                sendUploadRequest(chain);
                break;
            case Chain::Step::analysis:
                sendAnalysisRequest(chain);
                break;
            }
            break;
        }
        dispatch();
    });
}

void VirusTotalService::whenAnswered(QNetworkReply* reply, const std::shared_ptr<Chain>& chain, AnswerHandler handler)
{
    ++m_session->requestsInFlight;
    QObject::connect(reply, &QNetworkReply::finished, m_session->context, [this, chain, reply, handler] {
        reply->deleteLater();
        --m_session->requestsInFlight;
        (this->*handler)(chain, reply);
        dispatch();
    });
}

void VirusTotalService::sendHashLookup(const std::shared_ptr<Chain>& chain)
{
    const std::optional<QUrl> url = endpoint(QStringLiteral("/files/") + chain->hash);
    if (!url)
        return chain->fail(Failure::badAddress);
    QNetworkReply* reply = m_session->network().get(apiRequest(*url, chain->key));
    whenAnswered(reply, chain, &VirusTotalService::handleHashLookupResponse);
}

void VirusTotalService::handleHashLookupResponse(const std::shared_ptr<Chain>& chain, QNetworkReply* reply)
{
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 404) {
        if (chain->notKnown) {
            console(QStringLiteral("ℹ️ [VirusTotal] File not found in database, not uploaded"));
            return chain->finishNotKnown();
        }
        console(QStringLiteral("⚠️ [VirusTotal] File not found in database, uploading..."));
        chain->next = Chain::Step::upload;
        return enqueue(chain);
    }
    QJsonDocument document;
    const auto fail = [&] {
        const QString why = failureOf(reply, document);
        chain->fail(why.isEmpty() ? Failure::unreadAnswer : why);
    };
    if (parseBody(reply, document) != Parsed::json)
        return fail();
    const auto attributes = attributesOf(document);
    const auto result = attributes ? resultFromStats(attributes->value(QLatin1String("last_analysis_stats")))
                                   : std::nullopt;
    if (!result)
        return fail();
    console(QStringLiteral("✅ [VirusTotal] Hash scan complete - ") + detectionsText(*result));
    chain->finish(result);
}

void VirusTotalService::uploadFile(const QString& filePath, Completion completion)
{
    auto chain = std::make_shared<Chain>();
    chain->filePath = filePath;
    chain->nativePath = QFile::encodeName(filePath);
    chain->completion = std::move(completion);
    chain->next = Chain::Step::upload;
    m_session->post([this, chain] { enqueue(chain); });
}

void VirusTotalService::sendUploadRequest(const std::shared_ptr<Chain>& chain)
{
    const std::optional<QString> key = m_keys.readKey();
    if (!key) {
        console(QStringLiteral("⚠️ [VirusTotal] No API key found - skipping VirusTotal scan"));
        return chain->fail(Failure::noKey);
    }
    chain->key = *key;
    const QString fileName = QFileInfo(chain->filePath).fileName();
    console(QStringLiteral("🔍 [VirusTotal] Scanning file: ") + consoleName(fileName));
    const std::optional<QUrl> url = endpoint(QStringLiteral("/files"));
    if (!url)
        return beginPolling(chain, std::nullopt);

    // Read through the descriptor the file was hashed through, never by its name again, and
    // sent only when it is still what was hashed.
    const UploadBytes upload = readUploadBytes(chain->fd, chain->nativePath, chain->hash);
    if (chain->fd >= 0)
        ::close(std::exchange(chain->fd, -1));
    switch (upload.outcome) {
    case UploadBytes::Outcome::ready:
        break;
    case UploadBytes::Outcome::unreadable:
        console(QStringLiteral("❌ [VirusTotal] Error reading file: ") + upload.error);
        chain->failure = Failure::unreadFile(upload.error);
        return beginPolling(chain, std::nullopt);
    case UploadBytes::Outcome::tooLarge:
        console(QStringLiteral("⚠️ [VirusTotal] File too large to upload (over 32 MB): ") + consoleName(fileName));
        chain->failure = Failure::tooLarge;
        return beginPolling(chain, std::nullopt);
    case UploadBytes::Outcome::changed:
        console(QStringLiteral("⚠️ [VirusTotal] File not uploaded: the file changed while it was checked"));
        return chain->finishChanged();
    }

    // The bytes checked are the bytes sent: at most directUploadLimit of them, held until the
    // request ends.
    const QByteArray boundary = "Boundary-" + uuidText().toLatin1();
    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multiPart->setBoundary(boundary);
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"file\"; filename=" + quotedFileName(fileName));
    part.setRawHeader("Content-Type", "application/octet-stream");
    part.setBody(upload.bytes);
    multiPart->append(part);

    QNetworkRequest request = apiRequest(*url, *key);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data; boundary=" + boundary));
    QNetworkReply* reply = m_session->network().post(request, multiPart);
    multiPart->setParent(reply);
    whenAnswered(reply, chain, &VirusTotalService::handleUploadResponse);
}

void VirusTotalService::handleUploadResponse(const std::shared_ptr<Chain>& chain, QNetworkReply* reply)
{
    QJsonDocument document;
    // The upload failed: polling does not begin, and the chain ends for this reason.
    const auto failed = [&] {
        const QString why = failureOf(reply, document);
        chain->failure = why.isEmpty() ? Failure::unreadAnswer : why;
        beginPolling(chain, std::nullopt);
    };
    if (isTransportError(reply)) {
        console(QStringLiteral("❌ [VirusTotal] Upload error: ") + reply->errorString());
        return failed();
    }
    if (parseBody(reply, document) != Parsed::json)
        return failed();
    const auto data = objectAt(document.object(), "data");
    const QJsonValue id = data ? data->value(QLatin1String("id")) : QJsonValue();
    if (!id.isString()) {
        console(QStringLiteral("❌ [VirusTotal] Invalid upload response"));
        return failed();
    }
    beginPolling(chain, id.toString());
}

void VirusTotalService::beginPolling(const std::shared_ptr<Chain>& chain, const std::optional<QString>& analysisId)
{
    if (!analysisId) {
        console(QStringLiteral("❌ [VirusTotal] Failed to upload file"));
        return chain->fail(Failure::notUploaded);
    }
    // VirusTotal's text: a line break in it would start a line of its own making.
    console(QStringLiteral("✅ [VirusTotal] File uploaded, analysis ID: ") + consoleName(*analysisId));
    chain->analysisId = *analysisId;
    chain->attempts = 0;
    chain->next = Chain::Step::analysis;
    enqueue(chain);
}

void VirusTotalService::pollAnalysis(const QString& analysisId, const QString& key, Completion completion)
{
    auto chain = std::make_shared<Chain>();
    chain->analysisId = analysisId;
    chain->key = key;
    chain->completion = std::move(completion);
    chain->next = Chain::Step::analysis;
    m_session->post([this, chain] { enqueue(chain); });
}

void VirusTotalService::sendAnalysisRequest(const std::shared_ptr<Chain>& chain)
{
    // The identifier comes from the upload's answer: it names one path segment, nothing more.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(chain->analysisId, "!$&'()*+,;=:@"));
    const std::optional<QUrl> url = endpoint(QStringLiteral("/analyses/") + segment);
    if (!url)
        return chain->fail(Failure::badAddress);
    QNetworkReply* reply = m_session->network().get(apiRequest(*url, chain->key));
    whenAnswered(reply, chain, &VirusTotalService::handleAnalysisResponse);
}

void VirusTotalService::handleAnalysisResponse(const std::shared_ptr<Chain>& chain, QNetworkReply* reply)
{
    QJsonDocument document;
    const auto fail = [&] {
        const QString why = failureOf(reply, document);
        chain->fail(why.isEmpty() ? Failure::unreadAnswer : why);
    };
    if (isTransportError(reply)) {
        console(QStringLiteral("❌ [VirusTotal] Analysis error: ") + reply->errorString());
        return fail();
    }
    if (parseBody(reply, document) != Parsed::json)
        return fail();
    const auto attributes = attributesOf(document);
    if (!attributes)
        return fail();

    const QJsonValue statusValue = attributes->value(QLatin1String("status"));
    const QString status = statusValue.isString() ? statusValue.toString() : QStringLiteral("queued");
    if (status == QLatin1String("completed")) {
        const auto result = resultFromStats(attributes->value(QLatin1String("stats")));
        if (!result)
            return fail();
        console(QStringLiteral("✅ [VirusTotal] Scan complete - ") + detectionsText(*result));
        return chain->finish(result);
    }
    // VirusTotal reports both words while an analysis is still running.
    const bool running = status == QLatin1String("queued") || status == QLatin1String("in-progress");
    if (running && chain->attempts < pollAttemptLimit) {
        ++chain->attempts;
        console(QStringLiteral("⏳ [VirusTotal] Analysis in progress... retry %1/%2").arg(chain->attempts).arg(pollAttemptLimit));
        // Delays of 2 s and more default to coarse timers, which may fire 5 % early: the wait
        // between polls is a minimum.
        QTimer::singleShot(m_pollDelayMs, Qt::PreciseTimer, m_session->context, [this, chain] { enqueue(chain); });
        return;
    }
    console(QStringLiteral("❌ [VirusTotal] Analysis timeout or failed"));
    chain->fail(running ? Failure::analysisTooLong : Failure::analysisFailed);
}
