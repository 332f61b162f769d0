pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components

// One network found by a scan: its name and security label, its channel and a three-bar gauge.
// Names are whatever a nearby radio broadcasts, so every text is plain.
Rectangle {
    id: card

    property string name
    property string security
    property int strength
    property string channel

    // A bar lights per full 35 points, so at most two of the three ever do.
    readonly property int litBars: Math.floor(strength / 35)

    Layout.fillWidth: true
    implicitHeight: layout.implicitHeight + 24
    radius: 8
    color: Qt.alpha(AppPalette.cardBackground, 0.4)

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        RowLayout {
            Text {
                objectName: "networkName"
                Layout.fillWidth: true
                text: card.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: AppFont.subheadline
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "networkSecurity"
                text: card.security
                textFormat: Text.PlainText
                color: AppPalette.successGreen
                font.pixelSize: AppFont.caption
            }
        }
        RowLayout {
            Text {
                objectName: "networkChannel"
                Layout.fillWidth: true
                text: card.channel
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: AppFont.caption
            }
            Row {
                objectName: "signalGauge"
                spacing: 4
                Repeater {
                    model: 3
                    delegate: Rectangle {
                        required property int index
                        objectName: "signalBar" + index
                        anchors.bottom: parent?.bottom
                        width: 3
                        height: 8 + 4 * index
                        radius: 2
                        color: index < card.litBars ? AppPalette.accentBlue : AppPalette.cardBackground
                    }
                }
            }
        }
    }
}
