pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.tools.wireless

// The Wi-Fi networks in range, strongest first. A scan starts as the screen opens; closing the
// sheet lets it run out into a model that nothing shows any more. A failed scan offers no
// button: opening the tool again scans with a new model.
WirelessToolScreen {
    id: screen
    objectName: "wifiNetworksView"
    navigationTitle: "WiFi Networks"
    header.iconName: "wifi"
    header.title: "WiFi Networks"
    header.subtitle: "Available networks"

    readonly property WiFiScanningViewModel viewModel: WiFiScanningViewModel {}

    // A strength of 100 from -50 dBm up, two points per dBm below that, 0 at -100 dBm.
    function strengthFor(rssi: int): int {
        return Math.max(0, Math.min(100, 2 * (rssi + 100)))
    }

    Component.onCompleted: viewModel.scanNetworks()

    WirelessErrorCard {
        visible: screen.viewModel.errorMessage.length > 0
        message: screen.viewModel.errorMessage
    }

    WirelessProgress {
        objectName: "scanProgress"
        visible: screen.viewModel.isScanning
        label: "Scanning spectrum..."
    }

    WirelessEmptyState {
        objectName: "noNetworks"
        visible: !screen.viewModel.isScanning && screen.viewModel.networks.count === 0
                 && screen.viewModel.errorMessage.length === 0
        iconName: "wifi.slash"
        message: "No networks found"
        actionText: "Start Scan"
        onActionClicked: screen.viewModel.scanNetworks()
    }

    ColumnLayout {
        objectName: "networkList"
        visible: !screen.viewModel.isScanning && screen.viewModel.networks.count > 0
        Layout.fillWidth: true
        Layout.margins: 16
        spacing: 12

        Repeater {
            model: screen.viewModel.networks
            delegate: NetworkItemView {
                required property var model
                name: model.ssid
                security: model.security
                strength: screen.strengthFor(model.rssi)
                channel: model.channel
            }
        }
    }
}
