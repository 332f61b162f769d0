pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components
import VendrakeTessaly.vpn

// The VPN sheet: the connection's state, its figures while connected, the connect button, the
// servers and three switches. Each opening makes a new view model and with it a new manager, so
// nothing of a connection outlives the sheet. The switches are this screen's alone: they store
// nothing and drive nothing.
AppScreen {
    id: vpn
    objectName: "vpnView"
    navigationTitle: "Lumirest VPN"
    trailingToolbar: DoneToolbarButton { onClicked: vpn.dismiss() }

    readonly property VPNViewModel viewModel: VPNViewModel {
        onShowConsentAlertChanged: if (showConsentAlert) consentAlert.open()
    }
    readonly property VPNManager manager: viewModel.manager

    // A card of the server list and the settings: a caption title above its rows.
    component SectionCard: Rectangle {
        id: card
        property string title
        property real spacing: AppMetrics.itemSpacing
        property real rowSpacing: 10
        default property alias rows: rowColumn.data

        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 40
        radius: AppMetrics.cardRadius
        color: AppPalette.cardFillFaint
        border.width: AppMetrics.outlineWidth
        border.color: Qt.alpha(AppPalette.accentBlue, 0.2)

        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: 20
            spacing: card.spacing
            Text {
                text: card.title
                color: AppPalette.successGreen
                font.pixelSize: AppFont.caption
                font.weight: Font.Bold
                font.letterSpacing: 1
            }
            ColumnLayout {
                id: rowColumn
                Layout.fillWidth: true
                spacing: card.rowSpacing
            }
        }
    }

    component StatBox: Rectangle {
        id: box
        property string label
        property string value

        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: boxColumn.implicitHeight + 32
        radius: AppMetrics.boxRadius
        color: AppPalette.cardFillDense

        ColumnLayout {
            id: boxColumn
            anchors.centerIn: parent
            spacing: 8
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: box.label
                color: "white"
                font.pixelSize: AppFont.caption
            }
            Text {
                objectName: box.objectName + "Value"
                Layout.alignment: Qt.AlignHCenter
                text: box.value
                textFormat: Text.PlainText
                color: AppPalette.successGreen
                font.family: AppFont.fixedFamily
                font.pixelSize: AppFont.headline
                font.weight: Font.DemiBold
            }
        }
    }

    component ServerButton: Button {
        id: row
        required property var modelData
        required property int index
        readonly property bool isSelected: modelData.isSelected
        readonly property bool isConnected: modelData.isConnected

        objectName: "serverRow" + index
        Layout.fillWidth: true
        Accessible.name: modelData.name
        padding: 12
        onClicked: vpn.viewModel.selectServer(index)

        contentItem: RowLayout {
            spacing: AppMetrics.iconSpacing
            Symbol {
                objectName: row.objectName + "Mark"
                name: row.isConnected ? "checkmark.circle.fill" : "circle"
                color: row.isConnected ? AppPalette.successGreen
                     : row.isSelected ? AppPalette.accentBlue : "white"
                size: 17
            }
            Text {
                Layout.fillWidth: true
                text: row.modelData.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: AppFont.subheadline
                font.weight: Font.DemiBold
            }
            Label {
                objectName: row.objectName + "ActiveBadge"
                visible: row.isConnected
                leftPadding: 8
                rightPadding: 8
                topPadding: 4
                bottomPadding: 4
                text: "ACTIVE"
                color: AppPalette.successGreen
                font.pixelSize: AppFont.caption
                font.weight: Font.Bold
                background: Rectangle {
                    radius: AppMetrics.badgeRadius
                    color: Qt.alpha(AppPalette.successGreen, 0.2)
                }
            }
            Text {
                objectName: row.objectName + "Ping"
                visible: !row.isConnected && text.length > 0
                text: row.modelData.trailingText
                color: "gray"
                font.pixelSize: AppFont.caption
                font.weight: Font.DemiBold
            }
        }
        background: Rectangle {
            objectName: row.objectName + "Background"
            radius: AppMetrics.smallRadius
            color: Qt.alpha(AppPalette.cardBackground, row.isSelected || row.isConnected ? 0.6 : 0.3)
            border.width: row.isConnected || row.isSelected ? 1.5 : 0
            border.color: row.isConnected ? AppPalette.successGreen
                        : row.isSelected ? AppPalette.accentBlue : "transparent"
        }
    }

    component SettingToggle: Rectangle {
        id: toggle
        property string icon
        property string label
        property string description
        property alias isOn: toggleSwitch.checked

        Layout.fillWidth: true
        implicitHeight: toggleRow.implicitHeight + 24
        radius: AppMetrics.smallRadius
        color: Qt.alpha("gray", 0.4)

        RowLayout {
            id: toggleRow
            anchors.fill: parent
            anchors.margins: 12
            spacing: AppMetrics.itemSpacing
            Item {
                Layout.preferredWidth: 30
                Layout.preferredHeight: 20
                Symbol {
                    anchors.centerIn: parent
                    name: toggle.icon
                    color: AppPalette.accentBlue
                    size: 20
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: AppMetrics.textSpacing
                Text {
                    Layout.fillWidth: true
                    text: toggle.label
                    color: AppPalette.secondaryText
                    font.pixelSize: AppFont.subheadline
                    font.weight: Font.DemiBold
                }
                Text {
                    Layout.fillWidth: true
                    text: toggle.description
                    wrapMode: Text.Wrap
                    color: "white"
                    font.pixelSize: AppFont.caption
                }
            }
            Switch {
                id: toggleSwitch
                objectName: toggle.objectName + "Switch"
                padding: 0
                Accessible.name: toggle.label
                Accessible.description: toggle.description
                indicator: Rectangle {
                    implicitWidth: 42
                    implicitHeight: 24
                    radius: height / 2
                    color: toggleSwitch.checked ? AppPalette.successGreen : Qt.rgba(1, 1, 1, 0.2)
                    Rectangle {
                        x: toggleSwitch.checked ? parent.width - width - 2 : 2
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        radius: 10
                        color: "white"
                        Behavior on x { NumberAnimation { duration: 120 } }
                    }
                }
            }
        }
    }

    GradientBackground {
        anchors.fill: parent
        endColor: AppPalette.backdropEnd
    }

    ScrollView {
        id: scroller
        objectName: "vpnScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        ColumnLayout {
            width: scroller.availableWidth - 2 * AppMetrics.screenMargin
            x: AppMetrics.screenMargin
            spacing: 30

            ScreenHeaderView {
                objectName: "vpnHeader"
                Layout.fillWidth: true
                Layout.topMargin: AppMetrics.screenMargin
                iconName: "network.badge.shield.half.filled"
                iconSize: 60
                title: "Lumirest VPN"
                titleSize: 32
                subtitle: "Secure encrypted tunnel for your internet connection"
            }

            // The state: its ring, its words and, while connected, the server and address.
            Rectangle {
                id: statusCard
                objectName: "statusCard"
                readonly property color stateColor: vpn.viewModel.statusColor
                Layout.fillWidth: true
                implicitHeight: statusColumn.implicitHeight + 50
                radius: 15
                color: AppPalette.cardFill
                border.width: AppMetrics.outlineWidth
                border.color: Qt.alpha(stateColor, 0.3)

                ColumnLayout {
                    id: statusColumn
                    anchors.fill: parent
                    anchors.margins: 25
                    spacing: 20

                    Item {
                        id: ring
                        objectName: "statusRing"
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 120
                        implicitHeight: 120

                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: Qt.alpha(statusCard.stateColor, 0.2)
                        }
                        Rectangle {
                            id: outline
                            objectName: "statusRingOutline"
                            // Where the pulse rests; the animation swings the shown opacity
                            // between the old and the new value.
                            readonly property real statusOpacity: vpn.manager.isConnected ? 1.0 : 0.5
                            anchors.fill: parent
                            radius: width / 2
                            color: "transparent"
                            border.width: 2
                            border.color: statusCard.stateColor
                            opacity: statusOpacity
                        }
                        Symbol {
                            objectName: "statusRingImage"
                            anchors.centerIn: parent
                            name: vpn.manager.isConnected ? "checkmark.circle.fill" : "xmark.circle.fill"
                            color: statusCard.stateColor
                            size: 40
                        }

                        // A change of the connection pulses the ring from then on.
                        SequentialAnimation {
                            id: pulse
                            property real from: 0.5
                            property real to: 1.0
                            loops: Animation.Infinite
                            NumberAnimation {
                                target: outline; property: "opacity"
                                from: pulse.from; to: pulse.to
                                duration: 2000; easing.type: Easing.InOutQuad
                            }
                            NumberAnimation {
                                target: outline; property: "opacity"
                                from: pulse.to; to: pulse.from
                                duration: 2000; easing.type: Easing.InOutQuad
                            }
                        }
                        Connections {
                            target: vpn.manager
                            function onIsConnectedChanged() {
                                pulse.stop()
                                pulse.from = vpn.manager.isConnected ? 0.5 : 1.0
                                pulse.to = outline.statusOpacity
                                pulse.start()
                            }
                        }
                    }

                    ColumnLayout {
                        Layout.alignment: Qt.AlignHCenter
                        spacing: 8
                        Text {
                            objectName: "statusText"
                            Layout.alignment: Qt.AlignHCenter
                            text: vpn.viewModel.statusText
                            color: statusCard.stateColor
                            font.family: AppFont.fixedFamily
                            font.pixelSize: 20
                            font.weight: Font.Bold
                        }
                        Text {
                            objectName: "connectedToText"
                            Layout.alignment: Qt.AlignHCenter
                            visible: vpn.manager.isConnected
                            text: vpn.viewModel.connectedToText
                            textFormat: Text.PlainText
                            color: "gray"
                            font.pixelSize: AppFont.caption
                        }
                    }

                    Rectangle {
                        objectName: "ipAddressRow"
                        Layout.fillWidth: true
                        visible: vpn.manager.isConnected && vpn.manager.vpnIPAddress.length > 0
                        implicitHeight: ipRow.implicitHeight + 32
                        radius: AppMetrics.smallRadius
                        color: AppPalette.cardFillFaint
                        RowLayout {
                            id: ipRow
                            anchors.fill: parent
                            anchors.margins: 16
                            Text {
                                text: "IP Address"
                                color: "gray"
                                font.pixelSize: AppFont.body
                            }
                            Item { Layout.fillWidth: true }
                            Text {
                                objectName: "ipAddressText"
                                text: vpn.manager.vpnIPAddress
                                textFormat: Text.PlainText
                                color: AppPalette.accentBlue
                                font.family: AppFont.fixedFamily
                                font.pixelSize: AppFont.caption
                            }
                        }
                    }
                }
            }

            GridLayout {
                objectName: "statsView"
                Layout.fillWidth: true
                visible: vpn.manager.isConnected
                columns: 2
                rowSpacing: 15
                columnSpacing: 15
                StatBox { objectName: "downloadedBox"; label: "Downloaded"; value: vpn.manager.downloadedBytes }
                StatBox { objectName: "uploadedBox"; label: "Uploaded"; value: vpn.manager.uploadedBytes }
                StatBox { objectName: "durationBox"; label: "Connection Time"; value: vpn.manager.connectionDuration }
                StatBox { objectName: "pingBox"; label: "Ping"; value: vpn.manager.latency }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: AppMetrics.itemSpacing

                Button {
                    id: connectButton
                    objectName: "connectButton"
                    readonly property color fill: vpn.manager.isConnected ? AppPalette.dangerRed : AppPalette.successGreen
                    text: vpn.manager.isConnected ? "Disconnect VPN" : "Connect VPN"
                    Layout.fillWidth: true
                    padding: 16
                    enabled: !vpn.manager.isConnecting && !vpn.manager.isDisconnecting
                    onClicked: vpn.viewModel.toggleConnection()

                    contentItem: RowLayout {
                        spacing: AppMetrics.iconSpacing
                        Item { Layout.fillWidth: true }
                        Symbol {
                            name: vpn.manager.isConnected ? "wifi.slash" : "wifi"
                            color: AppPalette.darkBackground
                            size: 17
                        }
                        Text {
                            objectName: "connectButtonText"
                            text: connectButton.text
                            color: AppPalette.darkBackground
                            font.pixelSize: AppFont.headline
                            font.weight: Font.Bold
                        }
                        Item { Layout.fillWidth: true }
                    }
                    background: Rectangle {
                        radius: 12
                        color: connectButton.fill
                        AppShadow { shadowColor: connectButton.fill; shadowOpacity: 0.5; blur: 10; offsetY: 5 }
                        // The platform's own pressed and disabled looks.
                        Rectangle {
                            anchors.fill: parent
                            radius: parent.radius
                            color: Qt.rgba(0, 0, 0, connectButton.down ? 0.18 : 0.3)
                            visible: connectButton.down || !connectButton.enabled
                        }
                    }
                }

                Rectangle {
                    objectName: "progressRow"
                    Layout.fillWidth: true
                    visible: vpn.manager.isConnecting || vpn.manager.isDisconnecting
                    implicitHeight: progressContent.implicitHeight + 24
                    radius: AppMetrics.boxRadius
                    color: AppPalette.cardFillDense
                    RowLayout {
                        id: progressContent
                        anchors.centerIn: parent
                        spacing: AppMetrics.iconSpacing
                        BusyIndicator {
                            Layout.preferredWidth: 24
                            Layout.preferredHeight: 24
                            padding: 0
                            running: parent.visible
                            palette.dark: AppPalette.accentBlue
                        }
                        Text {
                            objectName: "progressText"
                            text: vpn.manager.isConnecting ? "Connecting..." : "Disconnecting..."
                            color: AppPalette.accentBlue
                            font.pixelSize: AppFont.body
                        }
                    }
                }
            }

            SectionCard {
                objectName: "serverSelection"
                title: "SELECT SERVER"
                Repeater {
                    model: vpn.viewModel.servers
                    delegate: ServerButton {}
                }
            }

            SectionCard {
                objectName: "settingsCard"
                title: "SETTINGS"
                spacing: 15
                rowSpacing: 15
                SettingToggle {
                    objectName: "killSwitchToggle"
                    icon: "bolt.fill"
                    label: "Kill Switch"
                    description: "Disconnect internet if VPN fails"
                }
                SettingToggle {
                    objectName: "autoConnectToggle"
                    icon: "arrow.triangle.2.circlepath.circle.fill"
                    label: "Auto-Connect"
                    description: "Automatically connect on app launch"
                }
                SettingToggle {
                    objectName: "adBlockingToggle"
                    icon: "slash.circle.fill"
                    label: "Ad Blocking"
                    description: "Block ads and trackers"
                }
            }

            Item { Layout.preferredHeight: 20 }
        }
    }

    AppAlert {
        id: consentAlert
        objectName: "consentAlert"
        title: "VPN Data Collection"
        message: vpn.viewModel.consentMessage
        buttons: [
            { text: "Accept", role: "default", action: () => vpn.viewModel.acceptConsent() },
            { text: "Decline", role: "cancel" }
        ]
        onClosed: vpn.viewModel.showConsentAlert = false
    }
}
