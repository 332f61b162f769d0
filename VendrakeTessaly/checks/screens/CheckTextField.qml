import QtQuick
import QtQuick.Controls
import VendrakeTessaly.components

// A check's one-line field: plain, padded, on a rounded face of the caller's colour.
TextField {
    id: field

    property color fill: AppPalette.cardBackground
    property real radius: 8

    padding: 12
    color: AppPalette.secondaryText
    placeholderTextColor: Qt.alpha(AppPalette.secondaryText, 0.45)
    selectByMouse: true
    font.pixelSize: AppFont.body
    background: Rectangle {
        radius: field.radius
        color: field.fill
    }
}
