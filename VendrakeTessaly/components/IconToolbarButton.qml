import QtQuick
import QtQuick.Controls
import VendrakeTessaly.components

// An image button of a sheet's top bar ("arrow.clockwise", "pause.circle"). The image says
// nothing to a screen reader: the screen names the button (Accessible.name: "Refresh").
Button {
    id: control

    property string iconName
    property color tint: AppPalette.accentBlue
    property real symbolSize: 18

    flat: true
    implicitWidth: Math.max(32, symbolSize + 8)
    implicitHeight: Math.max(32, symbolSize + 8)
    contentItem: Item {
        Symbol {
            anchors.centerIn: parent
            name: control.iconName
            size: control.symbolSize
            color: control.enabled ? control.tint : Qt.rgba(1, 1, 1, 0.3)
        }
    }
    background: Rectangle {
        radius: 6
        color: control.down ? Qt.rgba(1, 1, 1, 0.12) : control.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
    }
}
