/*
 * Runs a delayed check of the typed address against the client's keyword list and keeps the last
 * result and a text log of the checks. A request copies the address and raises the scanning flag;
 * when the timer fires, the client is first asked whether it refuses the address, and the outcome
 * goes into the result, then the log, then the flag is lowered. List state is not copied here: the
 * getters read it from the client, whose signals are passed on as one.
 */
#include "checks/model/URLScannerViewModel.h"

#include "platform/Console.h"
#include "platform/TimeSource.h"

#include <QRegularExpression>

URLScannerViewModel::URLScannerViewModel(URLScannerClient& client, TimeSource& time, QObject* parent)
    : QObject(parent)
{
    attach(client, time);
}

// Leaves the client and time pointers null, so attach() must run before a list getter, startScan()
// or refreshList() is called.
URLScannerViewModel::URLScannerViewModel(QObject* parent)
    : QObject(parent)
{
}

void URLScannerViewModel::attach(URLScannerClient& client, TimeSource& time)
{
    m_client = &client;
    m_time = &time;
    // The status texts each draw on more than one of the client's properties, so a change to one
    // of these announces them all.
    for (auto signal : {&URLScannerClient::threatKeywordsChanged, &URLScannerClient::isLoadingChanged,
                        &URLScannerClient::lastUpdatedChanged, &URLScannerClient::errorMessageChanged})
        connect(m_client, signal, this, &URLScannerViewModel::listChanged);
}

template <class T> void URLScannerViewModel::change(T& member, const T& value, void (URLScannerViewModel::*changed)())
{
    if (member == value)
        return;
    // Has to be read before the member is written, or the comparison below could not see a change.
    // With no check running, going from an empty field to "a" announces canScan; going on to "ab"
    // does not.
    const bool could = canScan();
    member = value;
    emit(this->*changed)();
    if (canScan() != could)
        emit canScanChanged();
}

void URLScannerViewModel::setUrlInput(const QString& text)
{
    change(m_urlInput, text, &URLScannerViewModel::urlInputChanged);
}

void URLScannerViewModel::setScanning(bool scanning)
{
    change(m_isScanning, scanning, &URLScannerViewModel::isScanningChanged);
}

QStringList URLScannerViewModel::shownThreats() const
{
    return m_scanResult ? m_scanResult->foundThreats.mid(0, threatRows) : QStringList();
}

int URLScannerViewModel::moreThreats() const
{
    // 13 threats leave 3 beyond the rows; 4 threats would give -6, hence the floor of 0.
    return m_scanResult ? std::max<int>(0, int(m_scanResult->foundThreats.size()) - threatRows) : 0;
}

bool URLScannerViewModel::listAvailable() const
{
    return m_client->hasLoadedList();
}

bool URLScannerViewModel::isLoading() const
{
    return m_client->isLoading();
}

QString URLScannerViewModel::listStatus() const
{
    // Asked before isLoading(), so a refresh keeps showing the count of the list still in use.
    if (listAvailable())
        return QStringLiteral("%1 threat keywords loaded").arg(m_client->threatKeywords().size());
    return isLoading() ? QStringLiteral("Threat list loading...") : QStringLiteral("Threat list not loaded");
}

QString URLScannerViewModel::lastUpdatedLine() const
{
    if (!listAvailable())
        return {};
    return QStringLiteral("Last updated: ") + shortDateTime(m_client->lastUpdated(), QLocale::system());
}

QString URLScannerViewModel::emptyLog()
{
    return QStringLiteral("Scan logs will appear here...\n");
}

QString URLScannerViewModel::logTime(const QDateTime& when, const QLocale& locale)
{
    // The locale's long time format names the time zone as well ("t"): the log leaves it out.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return locale.toString(when.time(), format.trimmed());
}

QString URLScannerViewModel::shortDateTime(const QDateTime& when, const QLocale& locale)
{
    // The long date format without the weekday, with the month's name abbreviated.
    QString date = locale.dateFormat(QLocale::LongFormat);
    // Takes the separator after the weekday along with it: "dddd, MMMM d, yyyy" becomes "MMMM d,
    // yyyy".
    date.remove(QRegularExpression(QStringLiteral("d{4}[^dMy]*")));
    date.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(when.date(), date.trimmed()) + QLatin1Char(' ') + locale.toString(when.time(), QLocale::ShortFormat);
}

QString URLScannerViewModel::logBlock(const QString& time, const QString& address, const URLScanResult& result)
{
    // The two-argument arg() fills both places in one pass, so a percent sequence in the address
    // is not taken for a placeholder.
    QString block = QStringLiteral("[%1] Scanned: %2\n").arg(time, address);
    block += QStringLiteral("Result: ") + result.message + QLatin1Char('\n');
    if (!result.foundThreats.isEmpty())
        block += QStringLiteral("Threats found: ") + result.foundThreats.mid(0, loggedThreats).join(QStringLiteral(", ")) + QLatin1Char('\n');
    block += QStringLiteral("---\n");
    return block;
}

void URLScannerViewModel::startScan()
{
    if (m_urlInput.isEmpty())
        return;
    setScanning(true);
    m_time->after(checkDelayMs, this, [this, address = m_urlInput] { performScan(address); });
}

void URLScannerViewModel::performScan(const QString& address)
{
    // Asked when the check runs, so a list that finished loading during the delay is used.
    const std::optional<URLCheckRefusal> refused = m_client->refusal(address);
    const URLScanResult result = refused ? URLScanResult{false, {}, refused->message} : m_client->scanURL(address);
    // These fields share one change signal, so all are set before it is emitted.
    m_scanResultChecked = !refused;
    m_scanResultReason = refused ? refused->reason : QString();
    m_scanResult = result;
    emit scanResultChanged();
    m_scanLogs += logBlock(logTime(m_time->now(), QLocale::system()), shownName(URLScannerClient::shortenedAddress(address)), result);
    emit scanLogsChanged();
    setScanning(false);
}

void URLScannerViewModel::clearLogs()
{
    // Checks are appended after the placeholder line, so equality means nothing has been logged
    // since the start or the last clearing.
    if (m_scanLogs == emptyLog())
        return;
    m_scanLogs = emptyLog();
    emit scanLogsChanged();
}

void URLScannerViewModel::refreshList()
{
    // The client starts a new download on each call, so this test keeps a second click from
    // overlapping a running load.
    if (!isLoading())
        m_client->loadThreatDatabase();
}
