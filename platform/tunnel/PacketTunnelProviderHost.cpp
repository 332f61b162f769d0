/*
 * Reads JSON lines from standard input on the thread that calls exec and turns them into calls on
 * one provider. The configuration has to be taken first, so that the provider holds it before any
 * operation runs; each later line is checked and then dispatched by its op. Answers do not come
 * back through exec: a completion builds its own line and writes it from whatever thread it is
 * called on.
 */
#include "platform/tunnel/PacketTunnelProviderHost.h"

#include "platform/tunnel/ExtensionProcess.h"
#include "platform/tunnel/PacketTunnelProvider.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Diagnostics never quote the offending line: it may be a configuration with a private key in it.
void hostDiagnostic(const char* text)
{
    std::fprintf(stderr, "Tunnel host: %s\n", text);
    std::fflush(stderr);
}

void answer(const QString& op, QJsonObject fields)
{
    fields.insert(QStringLiteral("op"), op);
    // Compact output has no line breaks and JSON escapes those inside strings, so an answer is one
    // line. QJsonObject keeps its keys sorted: a finished stop reads {"error":null,"op":"stop"}.
    writeHostLine(QJsonDocument(fields).toJson(QJsonDocument::Compact));
}

QJsonValue errorValue(const std::optional<ProviderError>& error)
{
    if (!error)
        return QJsonValue::Null;
    return QJsonObject{{QStringLiteral("domain"), error->domain},
                       {QStringLiteral("code"), error->code},
                       {QStringLiteral("description"), error->description}};
}

void answerCompletion(const QString& op, const std::optional<ProviderError>& error = std::nullopt)
{
    answer(op, {{QStringLiteral("error"), errorValue(error)}});
}

std::optional<QJsonObject> jsonObject(const QByteArray& line)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<int> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is checked before the cast, since converting a double outside int's range is
    // undefined. 3.0 passes, 3.5 fails on trunc and 3000000000 on INT_MAX.
    if (std::trunc(number) != number || number < INT_MIN || number > INT_MAX)
        return std::nullopt;
    return int(number);
}

std::optional<QByteArray> base64Bytes(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    // Without the abort option the decoder would skip characters outside the alphabet and return
    // altered bytes. Empty text decodes to an empty array, which counts as a message.
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

enum class LineRead { Line, TooLong, End };

// The next line of standard input without its line feed, kept only up to limit bytes: the rest of a
// longer one is read and dropped.
LineRead readLine(std::string& line, std::size_t limit)
{
    line.clear();
    for (;;) {
        // Takes no lock on the stream, so no other thread may read standard input meanwhile.
        const int c = getc_unlocked(stdin);
        if (c == EOF)
            return line.empty() ? LineRead::End : LineRead::Line;
        if (c == '\n')
            return LineRead::Line;
        // The line feed is tested first, so a line of exactly limit bytes passes: with a limit of
        // 4, "abcd" is a Line and "abcde" is TooLong.
        if (line.size() == limit) {
            int rest = c;
            while (rest != EOF && rest != '\n')
                rest = getc_unlocked(stdin);
            line.clear();
            return LineRead::TooLong;
        }
        line.push_back(char(c));
    }
}

} // namespace

PacketTunnelProviderHost::PacketTunnelProviderHost(PacketTunnelProvider& provider)
    : m_provider(provider)
{
}

int PacketTunnelProviderHost::exec()
{
    bool configured = false;
    std::string line;
    for (LineRead read; (read = readLine(line, maxLineBytes)) != LineRead::End;) {
        const QByteArray bytes = QByteArray::fromStdString(line).trimmed();
        if (read == LineRead::TooLong && configured) {
            hostDiagnostic("ignoring a line longer than 1 MiB.");
            continue;
        }
        // An over-long first line also arrives empty, but must not be skipped as blank: it goes on
        // to takeConfiguration, which refuses it, and exec returns 2.
        if (bytes.isEmpty() && read == LineRead::Line)
            continue;
        if (configured) {
            handleRequest(bytes);
            // The next request reaches the provider only once this one's queued work is done, so
            // that answers and log lines come in the order of the requests: a stop read together
            // with a start must not overtake the start's completion.
            waitForQueuedCompletions();
            continue;
        }
        if (!takeConfiguration(bytes)) {
            hostDiagnostic("the first line must be {\"providerConfiguration\": {...}} or "
                           "{\"providerConfiguration\": null}.");
            return 2;
        }
        configured = true;
    }
    // Unlike the wait between requests, this one has no time limit: exec returns only when the
    // pool's work has ended.
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}

// Returns false with the provider's configuration untouched, as the checks come before the
// assignment. A missing key is refused, while an explicit null is accepted and leaves the
// configuration absent.
bool PacketTunnelProviderHost::takeConfiguration(const QByteArray& line)
{
    const std::optional<QJsonObject> object = jsonObject(line);
    if (!object || !object->contains(QStringLiteral("providerConfiguration")))
        return false;
    const QJsonValue configuration = object->value(QStringLiteral("providerConfiguration"));
    if (configuration.isNull()) {
        m_provider.m_providerConfiguration.reset();
        return true;
    }
    if (!configuration.isObject())
        return false;
    m_provider.m_providerConfiguration = configuration.toObject().toVariantMap();
    return true;
}

void PacketTunnelProviderHost::handleRequest(const QByteArray& line)
{
    const std::optional<QJsonObject> request = jsonObject(line);
    if (!request) {
        hostDiagnostic("ignoring a request that is not a JSON object.");
        return;
    }
    const QString op = request->value(QStringLiteral("op")).toString();
    if (op == QLatin1String("start")) {
        // The completion holds its own copy of op, because it may run on a worker after this
        // method has returned.
        m_provider.startTunnel({}, [op](const std::optional<ProviderError>& error) { answerCompletion(op, error); });
    } else if (op == QLatin1String("stop")) {
        const std::optional<int> reason = wholeNumber(request->value(QStringLiteral("reason")));
        if (!reason) {
            hostDiagnostic("ignoring a stop whose reason is not a whole number.");
            return;
        }
        m_provider.stopTunnel(*reason, [op] { answerCompletion(op); });
    } else if (op == QLatin1String("sleep")) {
        m_provider.sleep([op] { answerCompletion(op); });
    } else if (op == QLatin1String("wake")) {
        m_provider.wake();
        answerCompletion(op);
    } else if (op == QLatin1String("message")) {
        const std::optional<QByteArray> data = base64Bytes(request->value(QStringLiteral("data")));
        if (!data) {
            hostDiagnostic("ignoring a message whose data is not base64 text.");
            return;
        }
        // No reply and an empty reply stay distinct: the first is answered with null, the second
        // with an empty string.
        m_provider.handleAppMessage(*data, [op](const std::optional<QByteArray>& reply) {
            answer(op, {{QStringLiteral("reply"),
                         reply ? QJsonValue(QString::fromLatin1(reply->toBase64())) : QJsonValue(QJsonValue::Null)}});
        });
    } else {
        hostDiagnostic("ignoring a request whose op is none of start, stop, sleep, wake and message.");
    }
}
