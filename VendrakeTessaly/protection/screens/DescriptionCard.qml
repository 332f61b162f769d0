import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components

// "WHAT IT DOES": a fixed description under its section title.
ShieldCard {
    id: card

    property string text

    CardTitle { text: "WHAT IT DOES" }
    Text {
        objectName: "shieldDescription"
        Layout.fillWidth: true
        text: card.text
        color: "white"
        wrapMode: Text.Wrap
        lineHeight: 1.15
        font.pixelSize: AppFont.body
    }
}
