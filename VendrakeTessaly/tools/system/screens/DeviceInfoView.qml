pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components
import VendrakeTessaly.tools.system

// Device information: seven facts read once when the screen opens; nothing refreshes them.
ToolScreen {
    id: screen
    objectName: "deviceInfoView"
    navigationTitle: "Device Info"
    header.iconName: "info.circle.fill"
    header.title: "Device Info"
    header.subtitle: "View device details"

    readonly property DeviceInfoViewModel viewModel: DeviceInfoViewModel {}

    Column {
        id: detailList
        objectName: "deviceDetailsList"
        Layout.fillWidth: true
        Layout.margins: 16
        spacing: 12
        Repeater {
            model: screen.viewModel.deviceDetails
            delegate: DeviceInfoItemView {
                required property var model
                width: detailList.width
                label: model.label
                value: model.value
            }
        }
    }
}
