import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.protection
import VendrakeTessaly.components

// The ransomware shield's sheet: its counters, what it looks for, its switch and its newest
// findings. It reads the app's one shield, so opening it makes the shield if nothing has yet.
ShieldScreen {
    id: screen

    readonly property RansomwareShield shield: RansomwareShield
    // The counters are qint64, a type the 6.4 linter does not know: read untyped.
    readonly property var counters: RansomwareShield

    objectName: "ransomwareProtectionDetailView"
    title: "Ransomware Protection"
    status: shield.isEnabled ? "🛡️ Active" : "Inactive"
    statusColor: shield.isEnabled ? AppPalette.successGreen : "gray"
    emblemName: "lock.shield.fill"
    accent: AppPalette.dangerRed

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        CounterBox {
            objectName: "threatsBlocked"
            figure: screen.counters.threatsBlocked
            label: "Threats Blocked"
            tint: AppPalette.dangerRed
        }
        CounterBox {
            objectName: "activitiesLogged"
            figure: screen.shield.suspiciousActivities.count
            label: "Activities Logged"
            tint: AppPalette.accentCyan
        }
    }

    DescriptionCard {
        text: "Monitors your Documents, Desktop, Downloads, and Pictures folders for ransomware activity. Detects suspicious file extensions, rapid encryption patterns, and ransom notes in real-time."
    }

    FeatureCard {
        title: "DETECTION METHODS"
        tint: AppPalette.dangerRed
        features: [
            { icon: "doc.badge.clock", title: "Extension Monitoring", description: "Detects .encrypted, .locked, .crypto files" },
            { icon: "bolt.fill", title: "Rapid Change Detection", description: "Catches mass file encryption" },
            { icon: "exclamationmark.triangle.fill", title: "Ransom Note Detection", description: "Finds DECRYPT_INSTRUCTIONS files" },
            { icon: "clock.badge.checkmark", title: "Real-time Monitoring", description: "Checks every 5 seconds" }
        ]
    }

    ShieldSwitchSection {
        sectionTitle: "SHIELD CONTROL"
        title: "Enable Ransomware Protection"
        caption: screen.shield.isEnabled ? "Shield is active and monitoring" : "Shield is disabled"
        tint: AppPalette.dangerRed
        checked: screen.shield.isEnabled
        onToggled: on => screen.shield.isEnabled = on
    }

    RecentLogCard {
        objectName: "recentActivity"
        title: "RECENT ACTIVITY"
        tint: AppPalette.dangerRed
        noun: "activities"
        entries: screen.shield.suspiciousActivities
        flaggedSymbol: "exclamationmark.shield.fill"
        detailRole: "fileName"
        onClearClicked: screen.shield.clearSuspiciousActivities()
    }
}
