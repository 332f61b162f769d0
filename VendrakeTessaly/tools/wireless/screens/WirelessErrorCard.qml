import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components

// A tool's error text in red on a card. Messages carry names and the service's own words, so
// they are shown as plain text.
Rectangle {
    id: card

    property string message

    Layout.fillWidth: true
    implicitHeight: messageText.implicitHeight + 32
    radius: 8
    color: Qt.alpha(AppPalette.cardBackground, 0.4)

    Text {
        id: messageText
        objectName: "errorText"
        anchors.fill: parent
        anchors.margins: 16
        text: card.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppPalette.dangerRed
        font.pixelSize: AppFont.caption
    }
}
