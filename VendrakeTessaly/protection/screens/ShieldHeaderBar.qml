import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components

// The bar over the shield sheets: the title in the monospaced design over a status line, and a
// close button. It does not scroll with the sheet.
Rectangle {
    id: bar

    property string title
    property string status
    property color statusColor: "gray"

    signal closeClicked()

    implicitHeight: row.implicitHeight + 32
    color: Qt.alpha(AppPalette.cardBackground, 0.5)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 16
        ColumnLayout {
            spacing: 4
            Text {
                objectName: "shieldTitle"
                text: bar.title
                color: AppPalette.secondaryText
                font.family: AppFont.fixedFamily
                font.pixelSize: 24
                font.weight: Font.Bold
            }
            Text {
                objectName: "shieldStatus"
                text: bar.status
                color: bar.statusColor
                font.pixelSize: AppFont.caption
            }
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "closeButton"
            Accessible.name: "Close"
            flat: true
            padding: 4
            onClicked: bar.closeClicked()
            contentItem: Symbol { name: "xmark.circle.fill"; size: 24; color: "gray" }
            background: Item {}
        }
    }
}
