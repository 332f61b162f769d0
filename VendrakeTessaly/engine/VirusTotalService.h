#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;
class ScannedFile;
class VirusTotalKeys;

// VirusTotal's verdict on one file.
struct VirusTotalResult {
    qint64 detections = 0;   // malicious + suspicious
    qint64 totalEngines = 0; // detections + undetected + harmless
    QString status;          // "Malicious" with one detection or more, else "Clean"
    qint64 malicious = 0;
    qint64 suspicious = 0;
};

// How a look-up ended: VirusTotal's verdict or, without one, why not, in plain words for the
// user ("the API key was refused"). A completion that needs no reason takes it as the verdict
// alone.
struct VirusTotalAnswer {
    std::optional<VirusTotalResult> result;
    // Empty with a result.
    QString failure;

    operator std::optional<VirusTotalResult>() const { return result; }
};

// Asks VirusTotal (API v3) about a file: looks its SHA-256 up and, when VirusTotal does not
// know it and the caller allows it, uploads the file and polls the analysis until it completes,
// a retry limit is reached or something fails. Every look-up ends in exactly one call of its
// completion (or of its notKnown or changed, see lookUpFileHash and checkFileHash), with a
// result or with none; nothing is cached and nothing is retried but a running analysis.
//
// What is uploaded is what was hashed: the look-up keeps the descriptor the file was hashed
// through, reads the upload through it, and sends it only while the name still leads to that
// file and its bytes still have the hash looked up. So a file replaced, or written to, while the
// 404 was on its way is never sent, and no verdict on other bytes comes back for it.
//
// Threads: checkFileHash hashes on the caller's thread and calls the completion there when it
// fails before any request (no key, unreadable file, bad address). Everything later (answers,
// the upload, its failures, the final completion) runs on the service's own network thread;
// a caller that touches the user interface moves there itself (onMain).
//
// Requests: at most requestsInFlightLimit are on their way at once; the others wait in the
// service as their look-up's hash and completion, and are formed only when their turn comes.
// The steps of look-ups of files the user picked go before those of scans.
//
// The API key is read from the key store at every look-up and never printed, and it is never sent
// where the API's address leads to another user's server on this machine: such a step ends the
// look-up without a result.
class VirusTotalService {
public:
    using Completion = std::function<void(VirusTotalAnswer)>;

    // VirusTotal takes files up to this size by direct upload; larger ones are not sent.
    static constexpr qint64 directUploadLimit = 32 * 1024 * 1024;
    static constexpr int pollAttemptLimit = 5;
    // VirusTotal's public API answers four requests a minute; more at once only earns refusals.
    static constexpr int requestsInFlightLimit = 4;
    // How many look-ups by hash alone (lookUpFileHash) may be under way at once, waiting or asked.
    static constexpr int pendingLookUpLimit = 256;

    // A request that sees no byte move for requestTimeoutMs is given up.
    static constexpr int defaultRequestTimeoutMs = 60'000;

    VirusTotalService(VirusTotalKeys& keys, const QUrl& apiBaseURL, int pollDelayMs,
                      int requestTimeoutMs = defaultRequestTimeoutMs);
    // Chains still running are dropped without calling their completions.
    ~VirusTotalService();
    VirusTotalService(const VirusTotalService&) = delete;
    VirusTotalService& operator=(const VirusTotalService&) = delete;

    // The API key, read at every call (an empty text is a key).
    std::optional<QString> storedAPIKey() const;
    bool isConfigured() const;
    bool storeAPIKey(const QString& key);
    bool removeAPIKey();

    // The entry point: all three return at once. A caller that has the file open already
    // passes it, so the file's bytes are read once for both, and the upload, if one follows, is
    // read through the same opening. When the file changes before its upload, nothing is sent
    // and the look-up ends in changed, or in its completion without a result when there is none.
    void checkFileHash(const QString& filePath, Completion completion);
    void checkFileHash(const ScannedFile& file, Completion completion, std::function<void()> changed = {});
    // Asks by hash alone and never sends the file: when VirusTotal does not know it, the look-up
    // ends in notKnown instead of its completion. For scans of files the user did not pick, which
    // start look-ups far faster than VirusTotal answers them: when pendingLookUpLimit of them are
    // under way, the call waits on its caller's thread until one has ended, so a scan goes no
    // faster than its look-ups rather than piling them up. While it waits it asks stop() every
    // few milliseconds; once that says true, the look-up ends at once without a result. Never
    // call it on the network thread (from a completion): the room it waits for is made there.
    void lookUpFileHash(const ScannedFile& file, Completion completion, std::function<void()> notKnown,
                        const std::function<bool()>& stop = {});
    void uploadFile(const QString& filePath, Completion completion);
    void pollAnalysis(const QString& analysisId, const QString& key, Completion completion);

    // The file's SHA-256 as 64 lower-case hexadecimal digits; none with the reason in error
    // when the file cannot be read. Only regular files are read. Of a file that hashes along,
    // the hash of the bytes its layers read.
    static std::optional<QString> sha256Hex(const QString& filePath, QString* error = nullptr);
    static std::optional<QString> sha256Hex(const ScannedFile& file, QString* error = nullptr);
    // Makes the file's SHA-256 one of the facts its scan works out in its single pass over the
    // content, so that the hash looked up is that of the bytes the layers read. Call it before
    // the layers read the file.
    static void hashAlong(ScannedFile& file);

    QUrl apiBaseURL() const { return m_apiBaseURL; }

private:
    struct Chain;
    struct Session;
    struct Room;

    using AnswerHandler = void (VirusTotalService::*)(const std::shared_ptr<Chain>&, QNetworkReply*);

    std::optional<QUrl> endpoint(const QString& path) const;
    // Hands the finished reply to the handler on the network thread, then lets it go.
    void whenAnswered(QNetworkReply* reply, const std::shared_ptr<Chain>& chain, AnswerHandler handler);
    void startHashLookUp(const ScannedFile& file, Completion completion, std::function<void()> notKnown,
                         std::function<void()> changed, Room* room);
    // Network thread: the chain's next step waits for its turn; dispatch sends what may go now.
    void enqueue(const std::shared_ptr<Chain>& chain);
    void dispatch();
    // Sends the chain's next request once the API's address has been checked.
    void sendWhenChecked(const std::shared_ptr<Chain>& chain);
    void sendHashLookup(const std::shared_ptr<Chain>& chain);
    void handleHashLookupResponse(const std::shared_ptr<Chain>& chain, QNetworkReply* reply);
    void sendUploadRequest(const std::shared_ptr<Chain>& chain);
    void handleUploadResponse(const std::shared_ptr<Chain>& chain, QNetworkReply* reply);
    void beginPolling(const std::shared_ptr<Chain>& chain, const std::optional<QString>& analysisId);
    void sendAnalysisRequest(const std::shared_ptr<Chain>& chain);
    void handleAnalysisResponse(const std::shared_ptr<Chain>& chain, QNetworkReply* reply);

    VirusTotalKeys& m_keys;
    const QUrl m_apiBaseURL;
    const int m_pollDelayMs;
    // Outlives the session, whose chains give their room back as they end.
    std::unique_ptr<Room> m_room;
    std::unique_ptr<Session> m_session;
};
