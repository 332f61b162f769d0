import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components

// What a tool shows with nothing to show: a large symbol, a line and a blue text button that
// starts the tool's work.
//     WirelessEmptyState { iconName: "wifi.slash"; message: "No networks found"; actionText: "Start Scan"; onActionClicked: ... }
ColumnLayout {
    id: empty

    property string iconName
    property string message
    property string actionText

    signal actionClicked()

    Layout.alignment: Qt.AlignHCenter
    Layout.topMargin: 40
    spacing: 10

    Symbol {
        Layout.alignment: Qt.AlignHCenter
        name: empty.iconName
        size: 34
    }
    Text {
        objectName: "emptyMessage"
        Layout.alignment: Qt.AlignHCenter
        text: empty.message
        color: "white"
        font.pixelSize: AppFont.body
    }
    ToolbarButton {
        objectName: "emptyAction"
        Layout.alignment: Qt.AlignHCenter
        text: empty.actionText
        font.weight: Font.Normal
        onClicked: empty.actionClicked()
    }
}
