/*
 * Downloads a text list of keywords, one to a line, and checks addresses against it by plain
 * substring search. The constructor starts the load, and the reply handler replaces
 * m_threatKeywords only once the whole body has decoded, so a failed load leaves the earlier list
 * in use. Keywords and addresses go through the same folded() step, without which differences in
 * case or in composed spelling would hide a match.
 */
#include "checks/URLScannerClient.h"

#include "platform/Console.h"
#include "platform/MainThread.h"

#include <QNetworkReply>
#include <QStringDecoder>

namespace {

// Tabs and the Unicode space separators, the no-break space among them, are trimmed. Line breaks
// and other control characters are not, which is why parseKeywords() takes off the carriage return
// itself.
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

} // namespace

URLScannerClient::URLScannerClient(const QUrl& listURL, QObject* parent)
    : QObject(parent)
    , m_gistRawURL(listURL)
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

void URLScannerClient::loadThreatDatabase()
{
    setLoading(true);
    // Clearing the old error first means that a load failing with the same text as the last one
    // still signals a change.
    setErrorMessage(QString());
    // A relative address such as list.txt counts as valid for QUrl, so the scheme is tested as
    // well.
    if (!m_gistRawURL.isValid() || m_gistRawURL.scheme().isEmpty()) {
        // Reported from the event loop, like every other outcome of a load.
        onMain(this, [this] {
            setErrorMessage(QStringLiteral("Invalid Gist URL"));
            setLoading(false);
        });
        return;
    }
    QNetworkReply* reply = m_network.get(QNetworkRequest(m_gistRawURL));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // A reply must not be deleted inside its own finished signal; deleteLater() waits for the
        // event loop, so the body can still be read below.
        reply->deleteLater();
        setLoading(false);
        // An answer other than 2xx (a not-found page, a server error) is a failed load, not a list.
        if (reply->error() != QNetworkReply::NoError) {
            setErrorMessage(QStringLiteral("Failed to fetch database: ") + reply->errorString());
            console(QStringLiteral("URLScanner Error: %1 (code %2)").arg(reply->errorString()).arg(int(reply->error())));
            return;
        }
        const std::optional<QStringList> keywords = parseKeywords(reply->readAll());
        if (!keywords) {
            setErrorMessage(QStringLiteral("Failed to parse database"));
            return;
        }
        m_threatKeywords = *keywords;
        emit threatKeywordsChanged();
        m_lastUpdated = QDateTime::currentDateTime();
        emit lastUpdatedChanged();
        console(QStringLiteral("✅ Threat database loaded: %1 keywords").arg(m_threatKeywords.size()));
    });
}

// Null means that the data is not valid UTF-8. Empty data is no failure and gives an empty list.
std::optional<QStringList> URLScannerClient::parseKeywords(const QByteArray& data)
{
    // Stateless treats the data as complete, so a character cut off at the end counts as an error
    // instead of waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    QStringList keywords;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString line : lines) {
        // Lists saved with CR LF line ends load line by line too.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Tab, space, Free-Prize, space is 13 characters long: begin stops at 2 and end at 12,
        // which leaves free-prize after folding. A line of blanks ends with begin equal to end and
        // is dropped; kept as an empty keyword, it would match every address.
        qsizetype begin = 0;
        qsizetype end = line.size();
        while (begin < end && isTrimmed(line.at(begin)))
            ++begin;
        while (end > begin && isTrimmed(line.at(end - 1)))
            --end;
        if (begin < end)
            keywords.append(folded(line.mid(begin, end - begin)));
    }
    return keywords;
}

QString URLScannerClient::listUnavailableMessage()
{
    return QStringLiteral("⚠️ Threat list unavailable - this address could not be checked");
}

QString URLScannerClient::unavailableReason() const
{
    // While a load runs, the loading text takes precedence over an error; with neither, the result
    // is an empty string.
    return m_isLoading ? QStringLiteral("The threat list is still loading - try again in a moment.") : m_errorMessage;
}

URLScanResult URLScannerClient::scanURL(const QString& address) const
{
    return scanURL(address, m_threatKeywords);
}

URLScanResult URLScannerClient::scanURL(const QString& address, const QStringList& keywords)
{
    // Only the address is folded here, so the keywords must come folded already, as
    // parseKeywords() returns them. With the keywords prize and bonus, Free-PRIZE becomes
    // free-prize, foundThreats holds prize and the message counts 1. A keyword listed twice is
    // counted twice.
    const QString subject = folded(address);
    URLScanResult result;
    for (const QString& keyword : keywords)
        if (subject.contains(keyword))
            result.foundThreats.append(keyword);
    result.isValid = result.foundThreats.isEmpty();
    result.message = result.isValid
        ? QStringLiteral("✅ URL appears SAFE, not fount in our Database but still could be malicious")
        : QStringLiteral("⚠️ UNSAFE URL - %1 threat(s) detected").arg(result.foundThreats.size());
    return result;
}
