/*
 * Looks up a list of names one after another and records the address, success and duration of
 * each. A check clears both lists, posts the server row, then enters resolveFrom(), whose callback
 * appends one result and starts the next index. Within a check the results therefore keep the
 * order of the names. A resolver must be in place before a check that has names to look up.
 */
#include "tools/wireless/DNSCheckerViewModel.h"

#include "platform/HostResolver.h"
#include "platform/MainThread.h"
#include "platform/Uuid.h"

#include <QElapsedTimer>

QString DNSResolutionResult::durationText() const
{
    // Rounded to whole milliseconds: 12.6 is shown as "13 ms".
    return QString::asprintf("%.0f ms", duration);
}

DNSCheckerViewModel::DNSCheckerViewModel(std::unique_ptr<HostResolver> resolver, QStringList testNames, QObject* parent)
    : QObject(parent)
    , m_resolver(std::move(resolver))
    , m_testNames(std::move(testNames))
{
}

DNSCheckerViewModel::~DNSCheckerViewModel() = default;

void DNSCheckerViewModel::attach(std::unique_ptr<HostResolver> resolver, QStringList testNames)
{
    m_resolver = std::move(resolver);
    m_testNames = std::move(testNames);
}

void DNSCheckerViewModel::runDNSCheck()
{
    setScanning(true);
    m_dnsServers.clear();
    m_resolutionResults.clear();
    emit dnsServersChanged();
    emit resolutionResultsChanged();
    // The server row comes from the main loop like every other step of a check.
    onMain(this, [this] {
        m_dnsServers = {{uuidText(), QStringLiteral("System Default"), QStringLiteral("ISP / Auto-Configured"), QStringLiteral("Active")}};
        emit dnsServersChanged();
        resolveFrom(0);
    });
}

void DNSCheckerViewModel::resolveFrom(qsizetype index)
{
    // Ends the chain after the last name, and at once when there are no names.
    if (index >= m_testNames.size()) {
        setScanning(false);
        return;
    }
    const QString name = m_testNames.at(index);
    // Timed here, around the hop to the resolver's thread and back: the resolver answers
    // afresh each time, so the figure is the look-up's, not a cache's.
    auto clock = std::make_shared<QElapsedTimer>();
    // The clock is shared with the callback, which reads it after this call may have returned.
    clock->start();
    m_resolver->resolve(name, this, [this, name, clock, index](std::optional<QString> address) {
        DNSResolutionResult result;
        result.id = uuidText();
        result.domain = name;
        // A failed look-up still gets a row with its duration, and the check goes on to the next
        // name.
        result.resolvedIP = address.value_or(QStringLiteral("Failed"));
        // Nanoseconds to milliseconds with the fraction kept: 12,600,000 becomes 12.6.
        result.duration = clock->nsecsElapsed() / 1e6;
        result.isSuccess = address.has_value();
        m_resolutionResults.append(result);
        emit resolutionResultsChanged();
        resolveFrom(index + 1);
    });
}

void DNSCheckerViewModel::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    emit isScanningChanged();
}
