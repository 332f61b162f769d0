/*
 * Takes one snapshot of the machine's details and presents it as labelled rows. attach() leads
 * straight to loadDeviceInfo(), which reads the values from the DeviceInfo, formats them with the
 * static helpers and passes the finished list to the model in a later main-thread step. The rows,
 * uptime included, therefore show the moment of loading, and the list is still empty when the
 * constructor returns.
 */
#include "tools/system/model/DeviceInfoViewModel.h"

#include "platform/ByteCountFormatter.h"
#include "platform/Console.h"
#include "platform/MainThread.h"
#include "platform/Uuid.h"

#include <cmath>

namespace {

// The id is requested anew for every row, so it doesn't identify a label from one load to the
// next.
DeviceDetail detail(const QString& label, const QString& value, const QString& icon)
{
    return {uuidText(), label, value, icon};
}

} // namespace

DeviceInfoViewModel::DeviceInfoViewModel(QObject* parent)
    : QObject(parent)
{
}

DeviceInfoViewModel::DeviceInfoViewModel(DeviceInfo& device, QObject* parent)
    : QObject(parent)
{
    attach(device);
}

void DeviceInfoViewModel::attach(DeviceInfo& device)
{
    loadDeviceInfo(device);
}

QString DeviceInfoViewModel::uptimeText(double seconds)
{
    // Negative input counts as zero, and part seconds are dropped. For 93784 seconds the result is
    // "1d 2h 3m"; below 86400 the day part is left out.
    const qint64 s = qint64(std::trunc(std::max(0.0, seconds)));
    const qint64 hours = (s % 86400) / 3600;
    const qint64 minutes = (s % 3600) / 60;
    if (s < 86400)
        return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
    return QStringLiteral("%1d %2h %3m").arg(s / 86400).arg(hours).arg(minutes);
}

QString DeviceInfoViewModel::resolutionText(double width, double height, double scale)
{
    // The scale turns the size into pixels, with fractions cut off: 1366 by 768 at 1.25 gives
    // "1707 x 960".
    return QStringLiteral("%1 x %2").arg(qint64(std::trunc(width * scale))).arg(qint64(std::trunc(height * scale)));
}

QString DeviceInfoViewModel::versionText(const DeviceInfo::Version& version)
{
    return QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.patch);
}

void DeviceInfoViewModel::loadDeviceInfo(DeviceInfo& device)
{
    // Collected locally and copied into the posted step, which therefore no longer needs the
    // device.
    QList<DeviceDetail> details;
    const QString host = device.hostName();
    details << detail(QStringLiteral("Device Name"), host.isEmpty() ? QStringLiteral("Mac") : shownName(host), QStringLiteral("tag.fill"));
    const QString machine = device.machine();
    details << detail(QStringLiteral("Model ID"), machine.isEmpty() ? QStringLiteral("Unknown") : machine,
                      QStringLiteral("iphone.gen3"));
    details << detail(QStringLiteral("OS Version"), versionText(device.osVersion()), QStringLiteral("gearshape.fill"));
    details << detail(QStringLiteral("Processors"),
                      QStringLiteral("%1 Cores Active / %2 Total").arg(device.activeProcessorCount()).arg(device.processorCount()),
                      QStringLiteral("cpu"));
    details << detail(QStringLiteral("System Uptime"), uptimeText(device.uptimeSeconds()), QStringLiteral("clock.fill"));
    details << detail(QStringLiteral("Total Memory"),
                      ByteCountFormatter::format(qint64(device.physicalMemory()), ByteCountFormatter::Style::memory),
                      QStringLiteral("memorychip"));
    // Without a main screen the Resolution row is left out, not shown as unknown.
    if (const auto screen = device.mainScreen())
        details << detail(QStringLiteral("Resolution"), resolutionText(screen->width, screen->height, screen->scale),
                          QStringLiteral("display"));
    // Shown a turn after the screen that made the model, never while it is being built.
    onMain(this, [this, details] { m_details.reset(details); });
}
