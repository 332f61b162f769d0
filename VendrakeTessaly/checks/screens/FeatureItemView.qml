import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.checks
import VendrakeTessaly.components

// One titled entry of an outside-service page's card.
CheckCard {
    id: item

    property string title
    property string description

    padding: 12
    radius: 8
    fill: Qt.alpha(AppPalette.cardBackground, 0.5)

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        Symbol { name: "checkmark.circle.fill"; size: 18; color: AppPalette.successGreen }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "featureTitle"
                text: item.title
                color: AppPalette.secondaryText
                font.pixelSize: AppFont.subheadline
                font.weight: Font.DemiBold
            }
            Text {
                Layout.fillWidth: true
                text: item.description
                wrapMode: Text.Wrap
                color: "white"
                font.pixelSize: AppFont.caption
            }
        }
    }
}
