import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components
import VendrakeTessaly.tools.wireless

// The wireless tools hub: a header and eight tool rows. Each row sets its own flag, and while a
// flag is true that tool's screen is shown in a sheet of its own, created afresh (with a new
// model) each time. The hub measures nothing and starts nothing.
AppScreen {
    id: hub
    objectName: "wirelessScansView"
    navigationTitle: "Wireless Scans"
    trailingToolbar: DoneToolbarButton { onClicked: hub.dismiss() }

    property alias showingWiFiNetworks: wifiNetworksSheet.presented
    property alias showingWiFiSecurity: wifiSecuritySheet.presented
    property alias showingSignalStrength: signalStrengthSheet.presented
    property alias showingSpeedTest: speedTestSheet.presented
    property alias showingBluetoothDevices: bluetoothDevicesSheet.presented
    property alias showingDNSChecker: dnsCheckerSheet.presented
    property alias showingRouterInfo: routerInfoSheet.presented
    property alias showingConnectionQuality: connectionQualitySheet.presented

    // In display order; `flag` is the view state the row sets.
    readonly property var entries: [
        { icon: "wifi", color: AppPalette.accentBlue, title: "WiFi Networks",
          description: "Scan available networks", flag: "showingWiFiNetworks" },
        { icon: "lock.shield.fill", color: AppPalette.successGreen, title: "WiFi Security",
          description: "Analyze WiFi security", flag: "showingWiFiSecurity" },
        { icon: "wifi", color: AppPalette.accentCyan, title: "Signal Strength",
          description: "Monitor signal level", flag: "showingSignalStrength" },
        { icon: "gauge.with.dots.needle.bottom.50percent", color: AppPalette.warningAmber, title: "Speed Test",
          description: "Test connection speed", flag: "showingSpeedTest" },
        { icon: "dot.radiowaves.left.and.right", color: AppPalette.accentPurple, title: "Bluetooth Devices",
          description: "Nearby BLE devices", flag: "showingBluetoothDevices" },
        { icon: "externaldrive.connected.to.line.below", color: AppPalette.successGreen, title: "DNS Checker",
          description: "Check DNS servers", flag: "showingDNSChecker" },
        { icon: "wifi.router.fill", color: AppPalette.dangerRed, title: "Router Info",
          description: "Gateway information", flag: "showingRouterInfo" },
        { icon: "chart.line.uptrend.xyaxis", color: AppPalette.accentBlue, title: "Connection Quality",
          description: "Network quality analysis", flag: "showingConnectionQuality" }
    ]

    component ToolSheet: Sheet {
        minimumWidth: 500
        minimumHeight: 600
    }

    GradientBackground {
        anchors.fill: parent
        endColor: Qt.alpha(AppPalette.darkBackground, 0.95)
    }

    ScrollView {
        id: scroller
        objectName: "hubScroll"
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 25

            ScreenHeaderView {
                objectName: "hubHeader"
                Layout.fillWidth: true
                Layout.topMargin: 16
                iconName: "wifi"
                title: "Wireless Scans"
                titleColor: "white"
                subtitle: "Network analysis and monitoring"
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 12

                Repeater {
                    model: hub.entries
                    delegate: ToolItemRow {
                        required property var modelData
                        objectName: modelData.flag + "Row"
                        iconName: modelData.icon
                        iconColor: modelData.color
                        title: modelData.title
                        titleColor: "white"
                        description: modelData.description
                    }
                    onItemAdded: (index, item) => (item as ToolItemRow).clicked.connect(() => {
                        hub[hub.entries[index].flag] = true
                    })
                }
            }

            Item { Layout.preferredHeight: 20 }
        }
    }

    ToolSheet {
        id: wifiNetworksSheet
        objectName: "wifiNetworksSheet"
        content: Component {
            WiFiNetworksView {}
        }
    }
    ToolSheet {
        id: wifiSecuritySheet
        objectName: "wifiSecuritySheet"
        content: Component {
            WiFiSecurityView {}
        }
    }
    ToolSheet {
        id: signalStrengthSheet
        objectName: "signalStrengthSheet"
        content: Component {
            SignalStrengthView {}
        }
    }
    ToolSheet {
        id: speedTestSheet
        objectName: "speedTestSheet"
        content: Component { SpeedTestView {} }
    }
    ToolSheet {
        id: bluetoothDevicesSheet
        objectName: "bluetoothDevicesSheet"
        content: Component { BluetoothDevicesView {} }
    }
    ToolSheet {
        id: dnsCheckerSheet
        objectName: "dnsCheckerSheet"
        content: Component { DNSCheckerView {} }
    }
    ToolSheet {
        id: routerInfoSheet
        objectName: "routerInfoSheet"
        content: Component {
            RouterInfoView {}
        }
    }
    ToolSheet {
        id: connectionQualitySheet
        objectName: "connectionQualitySheet"
        content: Component { ConnectionQualityView {} }
    }
}
