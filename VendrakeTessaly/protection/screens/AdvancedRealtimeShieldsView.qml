import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.protection
import VendrakeTessaly.components

// The real-time shields in one place: how many are on, and a card per shield that opens its
// sheet. Reading both monitors here makes them, so the first opening in a run is what starts a
// monitor whose stored setting is on. The AI shield is this sheet's own state: on at every
// opening, stored nowhere, read by nothing else.
ShieldScreen {
    id: screen

    property bool tessalyAIEnabled: true
    property alias showTessalyAI: tessalyAISheet.presented
    property alias showRansomwareProtection: ransomwareSheet.presented
    property alias showNetworkHoneypot: networkSheet.presented
    readonly property RansomwareShield ransomwareShield: RansomwareShield
    readonly property NetworkMonitor networkMonitor: NetworkMonitor
    readonly property int activeShields: (tessalyAIEnabled ? 1 : 0) + (ransomwareShield.isEnabled ? 1 : 0)
                                         + (networkMonitor.isEnabled ? 1 : 0)

    objectName: "advancedRealtimeShieldsView"
    title: "Advanced Realtime Shields"
    status: "Threat detection & protection"
    backgroundEnd: Qt.alpha(AppPalette.darkBackground, 0.95)

    Rectangle {
        Layout.fillWidth: true
        Layout.margins: 16
        implicitHeight: summary.implicitHeight + 24
        radius: 10
        color: Qt.alpha(AppPalette.cardBackground, 0.4)
        ColumnLayout {
            id: summary
            anchors.centerIn: parent
            spacing: 4
            Text {
                objectName: "activeShieldsCount"
                Layout.alignment: Qt.AlignHCenter
                text: screen.activeShields
                color: AppPalette.successGreen
                font.pixelSize: AppFont.headline
                font.weight: Font.Bold
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Active Shields"
                color: "gray"
                font.pixelSize: AppFont.caption
            }
        }
    }

    ShieldCard {
        fill: 0.3
        padding: 0

        CardTitle {
            Layout.topMargin: 16
            Layout.leftMargin: 16
            text: "AVAILABLE SHIELDS"
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            ShieldCardButton {
                objectName: "tessalyAICard"
                symbol: "brain.fill"
                accent: AppPalette.accentBlue
                title: "Tessaly AI"
                description: "Advanced AI threat intelligence"
                isOn: screen.tessalyAIEnabled
                onClicked: screen.showTessalyAI = true
            }
            ShieldCardButton {
                objectName: "ransomwareCard"
                symbol: "lock.shield.fill"
                accent: AppPalette.dangerRed
                title: "Ransomware Protection"
                description: "Detect & block encryption attacks"
                isOn: screen.ransomwareShield.isEnabled
                onClicked: screen.showRansomwareProtection = true
            }
            ShieldCardButton {
                objectName: "networkCard"
                symbol: "network"
                accent: AppPalette.accentPurple
                title: "Network Security Monitor"
                description: "Monitor suspicious network activity"
                isOn: screen.networkMonitor.isEnabled
                onClicked: screen.showNetworkHoneypot = true
            }
        }
    }

    // No frame is given for the shields' sheets; this size shows each without scrolling sideways.
    Sheet {
        id: tessalyAISheet
        objectName: "tessalyAISheet"
        minimumWidth: 560
        minimumHeight: 700
        content: Component { TessalyAIDetailView {} }
    }
    // The AI sheet shows and switches this sheet's own state, from outside its component: the
    // sheet builds the component in a context of its own.
    Binding {
        target: tessalyAISheet.screenItem
        property: "isEnabled"
        value: screen.tessalyAIEnabled
        when: !!tessalyAISheet.screenItem
    }
    Connections {
        target: tessalyAISheet.screenItem as TessalyAIDetailView
        ignoreUnknownSignals: true
        function onToggled(on: bool) {
            screen.tessalyAIEnabled = on
        }
    }
    Sheet {
        id: ransomwareSheet
        objectName: "ransomwareProtectionSheet"
        minimumWidth: 560
        minimumHeight: 700
        content: Component { RansomwareProtectionDetailView {} }
    }
    Sheet {
        id: networkSheet
        objectName: "networkMonitorSheet"
        minimumWidth: 560
        minimumHeight: 700
        content: Component { NetworkMonitorDetailView {} }
    }
}
