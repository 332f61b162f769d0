import QtQuick
import VendrakeTessaly.components

// Shown by a monitoring screen while its model reports that monitoring is on.
Row {
    spacing: 8

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 8
        height: 8
        radius: 4
        color: AppPalette.successGreen
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "Monitoring in real-time"
        color: "white"
        font.pixelSize: AppFont.caption
    }
}
