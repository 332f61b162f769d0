import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components

// One check of the security analysis: its symbol and status in the check's colour.
Rectangle {
    id: row

    property string name
    property string status
    property string icon
    property color tint: "gray"

    Layout.fillWidth: true
    implicitHeight: layout.implicitHeight + 24
    radius: 8
    color: Qt.alpha(AppPalette.cardBackground, 0.4)

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 12

        Symbol {
            name: row.icon
            color: row.tint
        }
        Text {
            objectName: "checkName"
            text: row.name
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: AppFont.body
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "checkStatus"
            text: row.status
            textFormat: Text.PlainText
            color: row.tint
            font.pixelSize: AppFont.caption
            font.weight: Font.DemiBold
        }
    }
}
