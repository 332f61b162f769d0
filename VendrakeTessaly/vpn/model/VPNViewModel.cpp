/*
 * Turns the state of one VPNManager into the text and rows a screen shows, and the user's presses
 * into calls on that manager. No getter keeps a copy: each reads the manager afresh, and the
 * manager's own signals, passed on by attach(), tell the screen when to read again. attach() must
 * therefore run before any getter or slot that uses the manager. The consent flag is kept in the
 * settings, so it outlasts this object, while the alert's visibility is lost with it.
 */
#include "vpn/model/VPNViewModel.h"

#include "platform/Console.h"
#include "platform/SettingsStore.h"
#include "platform/TimeSource.h"

VPNViewModel::VPNViewModel(TimeSource& time, QObject* parent)
    : QObject(parent)
{
    attach(time);
}

// Leaves m_time and m_manager null; until attach() has run, statusText(), servers() and the slots
// that use the manager would dereference a null pointer.
VPNViewModel::VPNViewModel(QObject* parent)
    : QObject(parent)
{
}

VPNViewModel::~VPNViewModel() = default;

void VPNViewModel::attach(TimeSource& time)
{
    m_time = &time;
    m_manager = std::make_unique<VPNManager>(time);
    VPNManager* manager = m_manager.get();
    connect(manager, &VPNManager::connectionStatusChanged, this, &VPNViewModel::statusChanged);
    // A row's isConnected depends on the connection as well as the selection, so both signals must
    // refresh the rows.
    connect(manager, &VPNManager::isConnectedChanged, this, &VPNViewModel::serversChanged);
    connect(manager, &VPNManager::selectedServerChanged, this, &VPNViewModel::serversChanged);
    emit managerChanged();
}

QString VPNViewModel::statusText() const
{
    switch (m_manager->connectionStatus()) {
    case ConnectionStatus::connected:
        return QStringLiteral("Connected");
    case ConnectionStatus::connecting:
        return QStringLiteral("Connecting...");
    case ConnectionStatus::disconnected:
        return QStringLiteral("Disconnected");
    case ConnectionStatus::disconnecting:
        return QStringLiteral("Disconnecting...");
    }
    return {};
}

QString VPNViewModel::connectedToText() const
{
    return QStringLiteral("Connected to ") + m_manager->selectedServer().name;
}

QVariantList VPNViewModel::servers() const
{
    QVariantList rows;
    for (const VPNServerConfig& server : m_manager->availableServers()) {
        // Compares whole entries, id included, so two servers that share a name still get separate
        // marks.
        const bool selected = server == m_manager->selectedServer();
        // A ping of 12 gives "12 ms"; an entry without one gives an empty text, not "0 ms".
        rows.append(QVariantMap{
            {QStringLiteral("name"), server.name},
            {QStringLiteral("trailingText"), server.ping ? QString::number(*server.ping) + QStringLiteral(" ms") : QString()},
            {QStringLiteral("isSelected"), selected},
            {QStringLiteral("isConnected"), selected && m_manager->isConnected()},
        });
    }
    return rows;
}

void VPNViewModel::setShowConsentAlert(bool show)
{
    // Setting the same value again emits nothing, so a binding that writes back what it read stops
    // here.
    if (show == m_showConsentAlert)
        return;
    m_showConsentAlert = show;
    emit showConsentAlertChanged();
}

QString VPNViewModel::consentMessage()
{
    return QStringLiteral(
        "To provide VPN services, Vendrake collects:\n"
        "\n"
        "• Connection timestamps (when you connect/disconnect)\n"
        "• Selected server location\n"
        "• Total bandwidth used per session\n"
        "• Device type and OS version\n"
        "\n"
        "This data is used to:\n"
        "• Optimize server performance and load balancing\n"
        "• Provide usage statistics in your account dashboard\n"
        "• Ensure service quality and monitor uptime\n"
        "• Troubleshoot connection issues when you report problems\n"
        "\n"
        "We DO NOT collect:\n"
        "• Websites you visit\n"
        "• Your browsing history\n"
        "• DNS queries or search terms\n"
        "• Content of your internet traffic\n"
        "• Your real IP address (only VPN server IP is logged)\n"
        "\n"
        "Your data is encrypted in transit and at rest, and is NEVER sold to third parties.\n"
        "\n"
        "Do you consent to this data collection?");
}

void VPNViewModel::toggleConnection()
{
    if (m_manager->isConnected()) {
        m_manager->disconnect();
        return;
    }
    // A missing key reads as false, so the first press asks.
    if (SettingsStore::value(QString::fromLatin1(consentGivenKey), false).toBool()) {
        console(QStringLiteral("✅ Consent already given, connecting..."));
        m_manager->connect();
        return;
    }
    console(QStringLiteral("🔔 Showing consent dialog - no consent given yet"));
    setShowConsentAlert(true);
}

void VPNViewModel::acceptConsent()
{
    setShowConsentAlert(false);
    // Stored before connecting, so later presses in toggleConnection() skip the alert, even after
    // a restart.
    SettingsStore::setValue(QString::fromLatin1(consentGivenKey), true);
    // As every date in the settings: UTC, to the millisecond.
    SettingsStore::setValue(QString::fromLatin1(consentDateKey), m_time->now().toUTC().toString(Qt::ISODateWithMs));
    m_manager->connect();
}

void VPNViewModel::selectServer(int index)
{
    // With two servers, 0 and 1 pass; -1 and 2 leave the selection as it was.
    if (index < 0 || index >= m_manager->availableServers().size())
        return;
    m_manager->setSelectedServer(m_manager->availableServers().at(index));
}
