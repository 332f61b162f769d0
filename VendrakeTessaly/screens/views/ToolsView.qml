import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.screens
import VendrakeTessaly.checks
import VendrakeTessaly.protection
import VendrakeTessaly.components
import VendrakeTessaly.tools.system
import VendrakeTessaly.tools.wireless

// The tools menu: the only way into nine screens. Each row sets its own flag, and while a flag
// is true the matching screen is shown in a sheet of its own, created afresh each time.
AppScreen {
    id: menu
    objectName: "toolsView"
    navigationTitle: "Tools & Features"
    trailingToolbar: DoneToolbarButton { onClicked: menu.dismiss() }

    property alias showingHelpSheet: helpSheet.presented
    property alias showingURLScannerSheet: urlScannerSheet.presented
    property alias showingSystemTools: systemToolsSheet.presented
    property alias showingWirelessScans: wirelessScansSheet.presented
    property alias showingThirdPartyScanners: thirdPartyScannersSheet.presented
    property alias showingRemediationCenter: remediationCenterSheet.presented
    property alias showingAdvancedRealtimeShields: advancedRealtimeShieldsSheet.presented
    property alias showingScheduledScan: scheduledScanSheet.presented
    property alias showingDownloadsMonitor: downloadsMonitorSheet.presented

    component ToolsHeaderView: ScreenHeaderView {
        iconName: "wrench.and.screwdriver.fill"
        title: "Security Tools"
        titleColor: "white"
        subtitle: "Advanced security and scanning features"
    }

    // In display order; `flag` is the view state the row sets.
    readonly property var entries: [
        { icon: "clock.badge.checkmark.fill", color: AppPalette.accentPurple, title: "Scheduled Scanning",
          description: "Automatic security scans", flag: "showingScheduledScan" },
        { icon: "arrow.down.circle.fill", color: AppPalette.accentCyan, title: "Download File Scanning",
          description: "Real-time download protection", flag: "showingDownloadsMonitor" },
        { icon: "globe", color: AppPalette.warningAmber, title: "Website URL Checker",
          description: "Check website safety", flag: "showingURLScannerSheet" },
        { icon: "wifi", color: AppPalette.accentPurple, title: "Wireless Scans",
          description: "Scan network connections", flag: "showingWirelessScans" },
        { icon: "wrench.and.screwdriver.fill", color: AppPalette.accentCyan, title: "System Tools",
          description: "System optimization tools", flag: "showingSystemTools" },
        { icon: "shield.fill", color: AppPalette.successGreen, title: "Advanced Real Time Shields",
          description: "Real-time threat protection", flag: "showingAdvancedRealtimeShields" },
        { icon: "square.grid.2x2.fill", color: AppPalette.warningAmber, title: "Third-Party Scanners",
          description: "Additional security tools", flag: "showingThirdPartyScanners" },
        { icon: "bandage.fill", color: AppPalette.accentPurple, title: "Remediation Center",
          description: "Fix detected threats", flag: "showingRemediationCenter" },
        { icon: "questionmark.circle.fill", color: AppPalette.accentBlue, title: "Help and Support",
          description: "Get help and support", flag: "showingHelpSheet" }
    ]

    GradientBackground {
        anchors.fill: parent
        endColor: Qt.alpha(AppPalette.darkBackground, 0.95)
    }

    ScrollView {
        id: scroller
        objectName: "toolsScroll"
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 25

            ToolsHeaderView {
                objectName: "toolsHeader"
                Layout.fillWidth: true
                Layout.topMargin: 16
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 12

                Repeater {
                    model: menu.entries
                    delegate: ToolItemRow {
                        required property var modelData
                        objectName: modelData.flag + "Row"
                        iconName: modelData.icon
                        iconColor: modelData.color
                        title: modelData.title
                        description: modelData.description
                    }
                    // A delegate is a component of its own and does not see the menu: the menu
                    // listens to each row instead.
                    onItemAdded: (index, item) => (item as ToolItemRow).clicked.connect(() => {
                        menu[menu.entries[index].flag] = true
                    })
                }
            }

            Item { Layout.preferredHeight: 20 }
        }
    }

    Sheet {
        id: scheduledScanSheet
        objectName: "scheduledScanSheet"
        minimumWidth: 650
        minimumHeight: 750
        content: Component { ScheduledScanConfigView {} }
    }
    Sheet {
        id: downloadsMonitorSheet
        objectName: "downloadsMonitorSheet"
        minimumWidth: 650
        minimumHeight: 700
        content: Component { DownloadsMonitorView {} }
    }
    Sheet {
        id: urlScannerSheet
        objectName: "urlScannerSheet"
        minimumWidth: 500
        minimumHeight: 700
        content: Component { URLScannerView {} }
    }
    Sheet {
        id: wirelessScansSheet
        objectName: "wirelessScansSheet"
        minimumWidth: 500
        minimumHeight: 700
        content: Component { WirelessScansView {} }
    }
    Sheet {
        id: systemToolsSheet
        objectName: "systemToolsSheet"
        minimumWidth: 500
        minimumHeight: 700
        content: Component { SystemToolsView {} }
    }
    Sheet {
        id: advancedRealtimeShieldsSheet
        objectName: "advancedRealtimeShieldsSheet"
        minimumWidth: 600
        minimumHeight: 750
        content: Component { AdvancedRealtimeShieldsView {} }
    }
    Sheet {
        id: thirdPartyScannersSheet
        objectName: "thirdPartyScannersSheet"
        minimumWidth: 500
        minimumHeight: 700
        content: Component { ThirdPartyScannerView {} }
    }
    Sheet {
        id: remediationCenterSheet
        objectName: "remediationCenterSheet"
        minimumWidth: 700
        minimumHeight: 800
        content: Component { RemediationCenterView {} }
    }
    Sheet {
        id: helpSheet
        objectName: "helpSheet"
        minimumWidth: 500
        minimumHeight: 700
        content: Component { HelpView {} }
    }
}
