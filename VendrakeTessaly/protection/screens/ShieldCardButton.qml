import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components

// One shield on the overview: its symbol, name and description, and whether it is on. Pressing
// it opens the shield's sheet; the card has no switch of its own.
Button {
    id: card

    property string symbol
    property color accent: AppPalette.accentBlue
    property string title
    property string description
    property bool isOn: false

    Layout.fillWidth: true
    padding: 16
    Accessible.name: title
    Accessible.description: description
    background: Rectangle {
        radius: 12
        color: Qt.alpha(AppPalette.cardBackground, card.down ? 0.55 : 0.4)
        border.width: 1
        border.color: Qt.alpha(card.accent, card.isOn ? 0.3 : 0.1)
    }
    contentItem: RowLayout {
        ColumnLayout {
            spacing: 4
            RowLayout {
                spacing: 8
                Symbol { name: card.symbol; size: 20; color: card.accent }
                Text {
                    text: card.title
                    color: AppPalette.secondaryText
                    font.pixelSize: AppFont.subheadline
                    font.weight: Font.DemiBold
                }
            }
            Text {
                text: card.description
                color: "gray"
                font.pixelSize: AppFont.caption
            }
        }
        Item { Layout.fillWidth: true }
        ColumnLayout {
            spacing: 4
            Rectangle {
                objectName: card.objectName + "Dot"
                Layout.alignment: Qt.AlignRight
                implicitWidth: 12
                implicitHeight: 12
                radius: 6
                color: card.isOn ? AppPalette.successGreen : Qt.alpha("gray", 0.5)
            }
            Text {
                objectName: card.objectName + "Status"
                Layout.alignment: Qt.AlignRight
                text: card.isOn ? "ON" : "OFF"
                color: card.isOn ? AppPalette.successGreen : "gray"
                font.pixelSize: AppFont.caption2
                font.weight: Font.Bold
            }
        }
    }
}
