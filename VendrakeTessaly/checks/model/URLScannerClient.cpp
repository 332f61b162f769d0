#include "checks/model/URLScannerClient.h"

#include "platform/Console.h"
#include "platform/LocalSockets.h"
#include "platform/MainThread.h"

#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <QStringTokenizer>

namespace {

// Stalls longer than this end a download as a transport error.
constexpr int transferTimeoutMs = 30000;
// What the network layer may hold for a reply this client has not read yet.
constexpr qint64 readBufferBytes = 64 * 1024;
// How much of an address too long to check the screens show.
constexpr qsizetype shownAddressLength = 100;

bool isTrimmed(QChar ch)
{
    return ch == QLatin1Char('\t') || ch.category() == QChar::Separator_Space;
}

// Lower case by the full Unicode mapping (no locale); composed form, so that canonically
// equivalent spellings compare equal.
QString folded(const QString& text)
{
    return text.toLower().normalized(QString::NormalizationForm_C);
}

QString tooLarge()
{
    return QStringLiteral("The threat list is larger than %1 MiB.").arg(URLScannerClient::maxListBytes / (1024 * 1024));
}

QString foreignServer()
{
    return QStringLiteral("The threat list's server on this computer belongs to another user, so nothing was taken from it.");
}

URLScanResult resultOf(const QStringList& keywords, const QList<qsizetype>& positions)
{
    URLScanResult result;
    result.foundThreats.reserve(positions.size());
    for (const qsizetype position : positions)
        result.foundThreats.append(keywords.at(position));
    result.isValid = result.foundThreats.isEmpty();
    result.message = result.isValid
        ? QStringLiteral("✅ URL appears SAFE, not fount in our Database but still could be malicious")
        : QStringLiteral("⚠️ UNSAFE URL - %1 threat(s) detected").arg(result.foundThreats.size());
    return result;
}

} // namespace

// A list as the background pool leaves it for the main thread.
struct URLScannerClient::ParsedList {
    std::optional<QStringList> keywords;
    KeywordMatcher matcher;
};

URLScannerClient::URLScannerClient(const QUrl& listURL, QObject* parent)
    : QObject(parent)
    , m_gistRawURL(listURL)
    , m_matcher(std::make_shared<KeywordMatcher>())
{
    loadThreatDatabase();
}

void URLScannerClient::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void URLScannerClient::setErrorMessage(const QString& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void URLScannerClient::failLoad(const QString& message, const QString& consoleLine)
{
    setLoading(false);
    setErrorMessage(message);
    if (!consoleLine.isEmpty())
        console(consoleLine);
}

void URLScannerClient::loadThreatDatabase()
{
    setLoading(true);
    setErrorMessage(QString());
    // Every outcome of a load is reported from the event loop, as a download's would be.
    if (!m_gistRawURL.isValid() || m_gistRawURL.scheme().isEmpty()) {
        onMain(this, [this] {
            setErrorMessage(QStringLiteral("Invalid Gist URL"));
            setLoading(false);
        });
        return;
    }
    // Any local user can listen on a free port first and serve a list of their own, on any
    // address or name of this machine.
    LocalSockets::checkServer(m_gistRawURL, this, [this](const LocalSockets::ServerCheck& check) {
        switch (check.verdict) {
        case LocalSockets::ServerCheck::Verdict::anotherUsersServer:
            failLoad(QStringLiteral("Failed to fetch database: ") + foreignServer(),
                     QStringLiteral("URLScanner Error: ") + foreignServer());
            return;
        case LocalSockets::ServerCheck::Verdict::unresolved:
            failLoad(QStringLiteral("Failed to fetch database: ") + check.failure,
                     QStringLiteral("URLScanner Error: ") + check.failure);
            return;
        case LocalSockets::ServerCheck::Verdict::mayConnect:
            download();
            return;
        }
    });
}

void URLScannerClient::download()
{
    QNetworkRequest request(m_gistRawURL);
    request.setTransferTimeout(transferTimeoutMs);
    QNetworkReply* reply = m_network.get(request);
    reply->setReadBufferSize(readBufferBytes);
    // Read as it arrives, so that no more than the cap is ever held.
    auto body = std::make_shared<QByteArray>();
    auto refused = std::make_shared<bool>(false);
    const auto take = [reply, body, refused] {
        if (*refused)
            return;
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.toLongLong() > maxListBytes || body->size() + reply->bytesAvailable() > maxListBytes) {
            *refused = true;
            reply->abort();
            return;
        }
        body->append(reply->readAll());
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, take);
    connect(reply, &QNetworkReply::readyRead, this, take);
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, refused, take] {
        reply->deleteLater();
        take();
        if (*refused) {
            failLoad(QStringLiteral("Failed to fetch database: ") + tooLarge(), QStringLiteral("URLScanner Error: ") + tooLarge());
            return;
        }
        // An answer other than 2xx (a not-found page, a server error) is a failed load, not a list.
        if (reply->error() != QNetworkReply::NoError) {
            failLoad(QStringLiteral("Failed to fetch database: ") + reply->errorString(),
                     QStringLiteral("URLScanner Error: %1 (code %2)").arg(reply->errorString()).arg(int(reply->error())));
            return;
        }
        // A long list takes a while to parse and compile: not on the thread that draws the screens.
        runInBackground([self = QPointer<URLScannerClient>(this), body] {
            auto parsed = std::make_shared<ParsedList>();
            parsed->keywords = parseKeywords(*body);
            if (parsed->keywords)
                parsed->matcher = KeywordMatcher(*parsed->keywords);
            onMain([self, parsed = std::shared_ptr<const ParsedList>(std::move(parsed))] {
                if (self)
                    self->finishLoad(parsed);
            });
        });
    });
}

void URLScannerClient::finishLoad(const std::shared_ptr<const ParsedList>& parsed)
{
    if (!parsed->keywords) {
        failLoad(QStringLiteral("Failed to parse database"));
        return;
    }
    setLoading(false);
    m_threatKeywords = *parsed->keywords;
    // Shares the parsed list's matcher; the list is kept alive with it.
    m_matcher = std::shared_ptr<const KeywordMatcher>(parsed, &parsed->matcher);
    emit threatKeywordsChanged();
    m_lastUpdated = QDateTime::currentDateTime();
    emit lastUpdatedChanged();
    console(QStringLiteral("✅ Threat database loaded: %1 keywords").arg(m_threatKeywords.size()));
}

std::optional<QStringList> URLScannerClient::parseKeywords(const QByteArray& data)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    QStringList keywords;
    for (QStringView line : QStringTokenizer(text, u'\n', Qt::SkipEmptyParts)) {
        // Lists saved with CR LF line ends load line by line too.
        if (line.endsWith(u'\r'))
            line.chop(1);
        qsizetype begin = 0;
        qsizetype end = line.size();
        while (begin < end && isTrimmed(line.at(begin)))
            ++begin;
        while (end > begin && isTrimmed(line.at(end - 1)))
            --end;
        if (begin < end)
            keywords.append(folded(line.sliced(begin, end - begin).toString()));
    }
    return keywords;
}

QString URLScannerClient::listUnavailableMessage()
{
    return QStringLiteral("⚠️ Threat list unavailable - this address could not be checked");
}

QString URLScannerClient::unavailableReason() const
{
    return m_isLoading ? QStringLiteral("The threat list is still loading - try again in a moment.") : m_errorMessage;
}

std::optional<URLCheckRefusal> URLScannerClient::refusal(const QString& address) const
{
    if (address.size() > maxAddressLength)
        return URLCheckRefusal{QStringLiteral("⚠️ Address too long - this address could not be checked"),
                               QStringLiteral("Addresses of up to %1 characters can be checked; this one has %2.")
                                   .arg(maxAddressLength)
                                   .arg(address.size())};
    // An empty list would call every address safe: until a list has loaded, nothing is checked.
    if (!hasLoadedList())
        return URLCheckRefusal{listUnavailableMessage(), unavailableReason()};
    return std::nullopt;
}

QString URLScannerClient::shortenedAddress(const QString& address)
{
    return shortenedText(address, maxAddressLength, shownAddressLength);
}

URLScanResult URLScannerClient::scanURL(const QString& address) const
{
    return resultOf(m_threatKeywords, m_matcher->find(folded(address)));
}

URLScanResult URLScannerClient::scanURL(const QString& address, const QStringList& keywords)
{
    return resultOf(keywords, KeywordMatcher(keywords).find(folded(address)));
}
