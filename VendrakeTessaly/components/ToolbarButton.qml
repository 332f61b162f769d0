import QtQuick
import QtQuick.Controls
import VendrakeTessaly.components

// A text button of a sheet's top bar ("Done", "Cancel").
Button {
    id: control

    property color tint: AppPalette.accentBlue

    flat: true
    font.pixelSize: AppFont.body
    font.weight: Font.DemiBold
    contentItem: Text {
        text: control.text
        font: control.font
        color: control.enabled ? control.tint : Qt.rgba(1, 1, 1, 0.3)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 6
        color: control.down ? Qt.rgba(1, 1, 1, 0.12) : control.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
    }
}
