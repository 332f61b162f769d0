import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components
import VendrakeTessaly.tools.system

// The system tools hub: a header and seven rows, each opening its tool in a sheet of its own
// with a new screen (and so a new model) every time. The hub keeps nothing but the flags.
AppScreen {
    id: hub
    objectName: "systemToolsView"
    navigationTitle: "System Tools"
    trailingToolbar: DoneToolbarButton { onClicked: hub.dismiss() }

    property alias showingPrivacyChecker: privacyCheckerSheet.presented
    property alias showingDeviceInfo: deviceInfoSheet.presented
    property alias showingRAMMonitor: ramMonitorSheet.presented
    property alias showingJunkCleaner: junkCleanerSheet.presented
    property alias showingBatteryChecker: batteryCheckerSheet.presented
    property alias showingAppScanner: appScannerSheet.presented
    property alias showingStorageAnalyzer: storageAnalyzerSheet.presented

    component SystemToolsHeaderView: ScreenHeaderView {
        iconName: "wrench.and.screwdriver.fill"
        title: "System Tools"
        titleColor: "white"
        subtitle: "Device optimization and monitoring"
    }

    // In display order; `flag` is the view state the row sets.
    readonly property var entries: [
        { icon: "lock.shield.fill", color: AppPalette.successGreen, title: "Privacy Checker",
          description: "Review privacy settings", flag: "showingPrivacyChecker" },
        { icon: "info.circle.fill", color: AppPalette.accentBlue, title: "Device Info",
          description: "View device details", flag: "showingDeviceInfo" },
        { icon: "memorychip.fill", color: AppPalette.accentCyan, title: "RAM Monitor",
          description: "Check memory usage", flag: "showingRAMMonitor" },
        { icon: "trash.fill", color: AppPalette.warningAmber, title: "Junk File Cleaner",
          description: "Remove temporary files", flag: "showingJunkCleaner" },
        { icon: "battery.100.bolt", color: AppPalette.dangerRed, title: "Battery Checker",
          description: "Monitor battery health", flag: "showingBatteryChecker" },
        { icon: "square.stack.3d.up.fill", color: AppPalette.accentPurple, title: "App Scanner",
          description: "Scan installed apps", flag: "showingAppScanner" },
        { icon: "externaldrive.fill", color: AppPalette.successGreen, title: "Storage Analyzer",
          description: "Analyze storage usage", flag: "showingStorageAnalyzer" }
    ]

    GradientBackground {
        anchors.fill: parent
        endColor: Qt.alpha(AppPalette.darkBackground, 0.95)
    }

    ScrollView {
        id: scroller
        objectName: "systemToolsScroll"
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 25

            SystemToolsHeaderView {
                objectName: "systemToolsHeader"
                Layout.fillWidth: true
                Layout.topMargin: 16
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 12

                Repeater {
                    model: hub.entries
                    delegate: SystemToolButton {
                        required property var modelData
                        objectName: modelData.flag + "Row"
                        iconName: modelData.icon
                        iconColor: modelData.color
                        title: modelData.title
                        description: modelData.description
                    }
                    // A delegate does not see the hub: the hub listens to each row instead.
                    onItemAdded: (index, item) => (item as SystemToolButton).clicked.connect(() => {
                        hub[hub.entries[index].flag] = true
                    })
                }
            }

            Item { Layout.preferredHeight: 20 }
        }
    }

    Sheet {
        id: privacyCheckerSheet
        objectName: "privacyCheckerSheet"
        minimumWidth: 500
        minimumHeight: 600
        content: Component { PrivacyCheckerView {} }
    }
    Sheet {
        id: deviceInfoSheet
        objectName: "deviceInfoSheet"
        minimumWidth: 500
        minimumHeight: 600
        content: Component { DeviceInfoView {} }
    }
    Sheet {
        id: ramMonitorSheet
        objectName: "ramMonitorSheet"
        minimumWidth: 500
        minimumHeight: 600
        content: Component { RAMMonitorView {} }
    }
    Sheet {
        id: junkCleanerSheet
        objectName: "junkCleanerSheet"
        minimumWidth: 500
        minimumHeight: 600
        content: Component { JunkCleanerView {} }
    }
    Sheet {
        id: batteryCheckerSheet
        objectName: "batteryCheckerSheet"
        minimumWidth: 500
        minimumHeight: 600
        content: Component { BatteryCheckerView {} }
    }
    Sheet {
        id: appScannerSheet
        objectName: "appScannerSheet"
        minimumWidth: 500
        minimumHeight: 600
        content: Component { AppScannerView {} }
    }
    Sheet {
        id: storageAnalyzerSheet
        objectName: "storageAnalyzerSheet"
        minimumWidth: 500
        minimumHeight: 600
        content: Component { StorageAnalyzerView {} }
    }
}
