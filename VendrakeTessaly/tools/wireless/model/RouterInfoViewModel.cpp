/*
 * Gathers the local network's details on a background thread, turns them into labelled rows there
 * and swaps the finished rows in on the main thread. The background task works on its own copies
 * of the interface pointer and the roots and does not touch the model; buildRows is static and
 * depends on its two arguments alone, which is what lets it run there.
 */
#include "tools/wireless/model/RouterInfoViewModel.h"

#include "platform/Console.h"
#include "platform/MainThread.h"
#include "platform/Uuid.h"

#include <QPointer>

RouterInfoViewModel::RouterInfoViewModel(std::shared_ptr<WifiInterface> wifi, SystemRoots roots, QObject* parent)
    : QObject(parent)
    , m_wifi(std::move(wifi))
    , m_roots(std::move(roots))
{
}

QList<RouterInfoItem> RouterInfoViewModel::buildRows(const LocalNetworkInfo& info, const InterfaceSetup& setup)
{
    QList<RouterInfoItem> rows;
    const auto add = [&rows](const QString& label, const QString& value, const QString& icon) {
        rows.append({uuidText(), label, value, icon});
    };
    if (info.address)
        add(QStringLiteral("Device IP"), *info.address, QStringLiteral("iphone"));
    else
        add(QStringLiteral("Status"), QStringLiteral("Not Connected"), QStringLiteral("wifi.slash"));
    if (info.mask)
        add(QStringLiteral("Subnet Mask"), *info.mask, QStringLiteral("network"));
    if (info.gateway)
        add(QStringLiteral("Gateway (Router)"), *info.gateway, QStringLiteral("wifi.router"));
    else if (info.address && info.address->contains(QLatin1Char('.')))
        add(QStringLiteral("Gateway (Estimated)"), info.address->left(info.address->lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".1"),
            QStringLiteral("wifi.router"));
    if (info.interfaceName)
        add(QStringLiteral("Interface"), shownName(*info.interfaceName) + (setup.wireless ? QStringLiteral(" (WiFi)") : QString()),
            QStringLiteral("cable.connector"));
    else
        add(QStringLiteral("Interface"), QStringLiteral("Unknown"), QStringLiteral("questionmark.circle"));
    // Whatever is neither DHCP nor manual reads "Unknown", so this row is present in each result.
    const QString assignment = setup.assignment == AddressAssignment::dhcp     ? QStringLiteral("DHCP (Dynamic)")
                               : setup.assignment == AddressAssignment::manual ? QStringLiteral("Static (Manual)")
                                                                               : QStringLiteral("Unknown");
    add(QStringLiteral("Assignment"), assignment, QStringLiteral("arrow.triangle.2.circlepath"));
    return rows;
}

void RouterInfoViewModel::refreshRouterInfo()
{
    publish(this, m_isScanning, true, &RouterInfoViewModel::isScanningChanged);
    m_routerInfo.clear();
    publish(this, m_errorMessage, QString(), &RouterInfoViewModel::errorMessageChanged);

    runInBackground([wifi = m_wifi, roots = m_roots, self = QPointer(this)] {
        const LocalNetworkInfo info = readLocalNetwork(roots);
        // The interface can only be asked about by name; without one, a default setup stands in
        // and buildRows still gets both arguments.
        const InterfaceSetup setup = info.interfaceName ? wifi->interfaceSetup(*info.interfaceName) : InterfaceSetup{};
        const QList<RouterInfoItem> rows = buildRows(info, setup);
        onMain([self, rows] {
            // The model may have been destroyed during the reading. The pointer is tested here, on
            // the main thread, and not in the background, where the model could go between the
            // test and its use.
            RouterInfoViewModel* model = self.data();
            if (!model)
                return;
            // Rows go in before the busy flag falls, so a listener to isScanningChanged finds them
            // in place.
            model->m_routerInfo.reset(rows);
            publish(model, model->m_isScanning, false, &RouterInfoViewModel::isScanningChanged);
        });
    });
}
