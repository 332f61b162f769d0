import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.protection
import VendrakeTessaly.components

// The network monitor's sheet: its counters, what it does, its switch and its newest log entries.
// It reads the app's one monitor, so opening it makes the monitor if nothing has yet.
ShieldScreen {
    id: screen

    readonly property NetworkMonitor monitor: NetworkMonitor
    // The counters are qint64, a type the 6.4 linter does not know: read untyped.
    readonly property var counters: NetworkMonitor

    objectName: "networkMonitorDetailView"
    title: "Network Security Monitor"
    status: monitor.isEnabled ? "📡 Monitoring" : "Inactive"
    statusColor: monitor.isEnabled ? AppPalette.successGreen : "gray"
    emblemName: "network"
    accent: AppPalette.accentPurple

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        CounterBox {
            objectName: "suspiciousActivity"
            figure: screen.counters.suspiciousConnectionsDetected
            label: "Suspicious Activity"
            tint: AppPalette.accentPurple
        }
        CounterBox {
            objectName: "connectionsLogged"
            figure: screen.monitor.recentConnections.count
            label: "Connections Logged"
            tint: AppPalette.accentCyan
        }
    }

    DescriptionCard {
        text: "Monitors network activity for suspicious patterns. Detects VPN status, tracks connection changes, and alerts you to potential security risks in real-time."
    }

    FeatureCard {
        title: "MONITORING FEATURES"
        tint: AppPalette.accentPurple
        features: [
            { icon: "shield.lefthalf.filled", title: "VPN Detection", description: "Alerts when not using VPN" },
            { icon: "wifi", title: "Network Type Tracking", description: "Monitors WiFi vs Cellular" },
            { icon: "antenna.radiowaves.left.and.right", title: "Connection Patterns", description: "Detects suspicious activity" },
            { icon: "globe", title: "Passive Monitoring", description: "App Store compliant" }
        ]
    }

    ShieldSwitchSection {
        sectionTitle: "MONITOR CONTROL"
        title: "Enable Network Monitoring"
        caption: screen.monitor.isEnabled ? "Monitor is active" : "Monitor is disabled"
        tint: AppPalette.accentPurple
        checked: screen.monitor.isEnabled
        onToggled: on => screen.monitor.isEnabled = on
    }

    RecentLogCard {
        objectName: "recentConnections"
        title: "RECENT CONNECTIONS"
        tint: AppPalette.accentPurple
        noun: "connections"
        entries: screen.monitor.recentConnections
        flagRole: "suspicious"
        detailRole: "destination"
        onClearClicked: screen.monitor.clearRecentConnections()
    }
}
