pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components
import VendrakeTessaly.tools.wireless

// The Bluetooth scanner: the radio's state with a pulsing dot while it listens, how many devices
// were heard, and a row per device, strongest first. It listens from the moment it is shown until
// it goes; the toolbar pauses and resumes, and "Done" pauses before the sheet closes. Device names
// are whatever a device advertises, so they are shown as plain text.
WirelessToolScreen {
    id: screen
    objectName: "bluetoothDevicesView"
    navigationTitle: "Bluetooth Devices"
    header.iconName: "dot.radiowaves.left.and.right"
    header.title: "Bluetooth Devices"
    header.subtitle: "Nearby BLE devices"

    readonly property BluetoothScanningViewModel viewModel: BluetoothScanningViewModel {}

    trailingToolbar: DoneAndIconToolbar {
        iconName: screen.viewModel.isScanning ? "pause.circle" : "play.circle"
        iconAccessibleName: screen.viewModel.isScanning ? "Stop Scanning" : "Start Scanning"
        onClicked: {
            screen.viewModel.stopScanning()
            screen.dismiss()
        }
        onIconClicked: screen.viewModel.isScanning ? screen.viewModel.stopScanning() : screen.viewModel.startScanning()
    }

    Component.onCompleted: viewModel.startScanning()
    Component.onDestruction: viewModel.stopScanning()

    component BluetoothItemView: Rectangle {
        id: row
        property string name
        property string rssi
        property string distance

        implicitHeight: rowContent.implicitHeight + 24
        radius: 8
        color: Qt.alpha(AppPalette.cardBackground, 0.4)

        RowLayout {
            id: rowContent
            anchors.fill: parent
            anchors.margins: 12
            Symbol {
                name: "bolt.horizontal.fill"
                color: AppPalette.accentPurple
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    objectName: "deviceName"
                    Layout.fillWidth: true
                    text: row.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "white"
                    font.pixelSize: AppFont.subheadline
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "deviceSignal"
                    text: row.rssi + " \u2022 " + row.distance
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: AppFont.caption
                }
            }
        }
    }

    RowLayout {
        objectName: "statusBar"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16

        Rectangle {
            objectName: "statusDot"
            implicitWidth: 8
            implicitHeight: 8
            radius: 4
            color: screen.viewModel.isScanning ? AppPalette.successGreen : AppPalette.dangerRed
            PulseEffect { isActive: screen.viewModel.isScanning }
        }
        Text {
            objectName: "statusText"
            text: screen.viewModel.statusMessage
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: AppFont.caption
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "foundText"
            text: screen.viewModel.discoveredDevices.count + " Found"
            color: AppPalette.accentBlue
            font.pixelSize: AppFont.caption
            font.bold: true
        }
    }

    ColumnLayout {
        id: listeningState
        objectName: "listeningState"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 40
        visible: screen.viewModel.discoveredDevices.count === 0 && screen.viewModel.isScanning
        spacing: 15
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: parent.visible
            palette.dark: AppPalette.accentBlue
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Listening for signals..."
            color: "white"
        }
    }

    // A positioner, not a layout: every advertisement makes the rows anew.
    Column {
        id: deviceList
        objectName: "deviceList"
        Layout.fillWidth: true
        Layout.margins: 16
        visible: !listeningState.visible
        spacing: 12

        Repeater {
            model: screen.viewModel.discoveredDevices
            delegate: BluetoothItemView {
                required property var model
                objectName: "deviceRow"
                width: deviceList.width
                name: model.name
                rssi: model.rssi + " dBm"
                distance: model.distanceText
            }
        }
    }
}
