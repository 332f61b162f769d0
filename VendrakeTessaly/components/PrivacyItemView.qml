import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components

// One permission row: a symbol, the resource's title and, at the trailing edge, its state. It
// has no action of its own; a screen that makes it clickable uses it as a button's content.
Rectangle {
    id: row

    property string title
    property string status
    property string iconName

    implicitWidth: layout.implicitWidth + 24
    implicitHeight: layout.implicitHeight + 24
    radius: 8
    color: AppPalette.cardFill

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        Item {
            Layout.preferredWidth: 30
            Layout.preferredHeight: icon.height
            Symbol {
                id: icon
                anchors.centerIn: parent
                name: row.iconName
                color: AppPalette.accentBlue
            }
        }
        ColumnLayout {
            spacing: 4
            Text {
                objectName: "privacyItemTitle"
                text: row.title
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: AppFont.subheadline
                font.weight: Font.DemiBold
            }
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "privacyItemStatus"
            text: row.status
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: AppFont.caption
        }
    }
}
