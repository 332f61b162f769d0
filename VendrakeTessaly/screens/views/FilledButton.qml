import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components

// A button filled with one colour: an optional symbol and a title, centred. Buttons of a
// row share its width equally.
Button {
    id: filled

    property string iconName
    property color fill: AppPalette.accentBlue
    property color textColor: AppPalette.darkBackground
    property int textSize: AppFont.subheadline
    property real radius: 10

    Layout.fillWidth: true
    Layout.preferredWidth: 1
    padding: 12
    font.pixelSize: textSize
    font.weight: Font.DemiBold
    contentItem: RowLayout {
        spacing: 0
        Item { Layout.fillWidth: true }
        Symbol {
            Layout.rightMargin: 6
            visible: filled.iconName.length > 0
            name: filled.iconName
            color: filled.textColor
            size: filled.textSize + 2
        }
        Text {
            text: filled.text
            textFormat: Text.PlainText
            color: filled.textColor
            font: filled.font
        }
        Item { Layout.fillWidth: true }
    }
    background: Rectangle {
        radius: filled.radius
        color: filled.fill
        opacity: filled.down ? 0.75 : 1
    }
}
