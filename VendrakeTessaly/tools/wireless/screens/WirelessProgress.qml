import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components

// A tool's work under way: a blue spinner with its label below.
ColumnLayout {
    id: progress

    property string label

    Layout.alignment: Qt.AlignHCenter
    Layout.margins: 16
    spacing: 8

    BusyIndicator {
        Layout.alignment: Qt.AlignHCenter
        running: progress.visible
        palette.dark: AppPalette.accentBlue
    }
    Text {
        objectName: "progressLabel"
        Layout.alignment: Qt.AlignHCenter
        text: progress.label
        color: "white"
        font.pixelSize: AppFont.body
    }
}
