import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components

// One label-and-value row: the label in white at the leading edge, the value in the monospaced
// design in blue at the trailing edge. An empty value still draws the whole row.
Rectangle {
    id: row

    property string label
    property string value

    implicitWidth: layout.implicitWidth + 24
    implicitHeight: Math.max(layout.implicitHeight, labelText.font.pixelSize) + 24
    radius: 8
    color: AppPalette.cardFill

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 12

        Text {
            id: labelText
            objectName: "deviceInfoItemLabel"
            text: row.label
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: AppFont.body
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "deviceInfoItemValue"
            text: row.value
            textFormat: Text.PlainText
            color: AppPalette.accentBlue
            font.family: AppFont.fixedFamily
            font.pixelSize: AppFont.subheadline
        }
    }
}
