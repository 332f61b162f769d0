import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components

// One line of a scan sheet's results: a label, then its value in bold at the end.
RowLayout {
    id: row

    property string label
    property string value
    property color valueColor: "white"
    property string valueObjectName

    Layout.fillWidth: true
    Text {
        text: row.label
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: AppFont.caption
    }
    Item { Layout.fillWidth: true }
    Text {
        objectName: row.valueObjectName
        text: row.value
        textFormat: Text.PlainText
        color: row.valueColor
        font.pixelSize: AppFont.caption
        font.weight: Font.Bold
    }
}
