/*
 * Runs a check as a chain of callbacks: runDNSCheck empties both lists and starts at the first
 * name, and resolveFrom looks up one name and calls itself with the next index once that name has
 * settled. An answer and a time-out settle a name through the same function, so one slow name
 * delays the chain but does not end it. The busy flag falls when the index passes the last name.
 */
#include "tools/wireless/model/DNSCheckerViewModel.h"

#include "platform/Console.h"
#include "platform/HostResolver.h"
#include "platform/MainThread.h"
#include "platform/Uuid.h"

#include <QElapsedTimer>
#include <QTimer>

#include <utility>

QString DNSResolutionResult::durationText() const
{
    // Rounding is for display only: 49.6 reads "50 ms" while isFast() still counts it as fast.
    return QString::asprintf("%.0f ms", duration);
}

DNSCheckerViewModel::DNSCheckerViewModel(std::unique_ptr<HostResolver> resolver, QStringList testNames, int resolutionTimeoutMs,
    QObject* parent)
    : QObject(parent)
    , m_resolver(std::move(resolver))
    , m_testNames(std::move(testNames))
    , m_resolutionTimeoutMs(resolutionTimeoutMs)
{
}

// The resolver stays null and the name list empty until attach(), which leaves the 5000 ms limit
// as it is.
DNSCheckerViewModel::DNSCheckerViewModel(QObject* parent)
    : DNSCheckerViewModel(nullptr, {}, 5000, parent)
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
    // The server row comes from the main loop like every other step of a check.
    onMain(this, [this] {
        m_dnsServers.reset({{uuidText(), QStringLiteral("System Default"), QStringLiteral("ISP / Auto-Configured"), QStringLiteral("Active")}});
        resolveFrom(0);
    });
}

void DNSCheckerViewModel::resolveFrom(qsizetype index)
{
    // With no names this holds at index 0, so the check ends with the server row alone and the
    // resolver is not touched.
    if (index >= m_testNames.size()) {
        setScanning(false);
        return;
    }
    const QString name = m_testNames.at(index);
    // Timed here, around the hop to the resolver and back: the resolver answers afresh each
    // time, so the figure is the look-up's, not a cache's.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // The name's own context: when it goes, the resolver lets go of the name.
    auto* lookup = new QObject(this);
    // The timer and the resolver each hold a copy of finish, so the flag is shared between the
    // copies: whichever comes first records the row, and the later one returns without adding a
    // second row or starting a second chain.
    auto settled = std::make_shared<bool>(false);
    auto finish = [this, name, clock, index, lookup, settled](HostResolver::Result answer) {
        if (std::exchange(*settled, true))
            return;
        // Also cancels the time-out when the answer came first, since the timer is bound to this
        // object.
        lookup->deleteLater();
        DNSResolutionResult result;
        result.id = uuidText();
        result.domain = shownName(name);
        result.resolvedIP = answer.address ? shownName(*answer.address) : QStringLiteral("Failed");
        result.duration = clock->nsecsElapsed() / 1e6;
        result.isSuccess = answer.address.has_value();
        result.failureReason = result.isSuccess ? QString() : answer.failure;
        m_resolutionResults.append(result);
        resolveFrom(index + 1);
    };
    QTimer::singleShot(m_resolutionTimeoutMs, Qt::PreciseTimer, lookup, [finish, timeoutMs = m_resolutionTimeoutMs] {
        // Divided as a double to keep fractions: 5000 gives "5 s", 1500 gives "1.5 s".
        finish({std::nullopt, QStringLiteral("No answer within %1 s").arg(QString::number(timeoutMs / 1000.0))});
    });
    m_resolver->resolve(name, lookup, finish);
}

void DNSCheckerViewModel::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    emit isScanningChanged();
}
