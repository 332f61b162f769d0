import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components

// The shield's switch under its section title: what it switches, its state in words, and the
// switch. The section title stands outside the card.
ColumnLayout {
    id: section

    property string sectionTitle
    property string title
    property string caption
    property alias checked: shieldSwitch.checked
    property alias tint: shieldSwitch.tint

    signal toggled(bool on)

    Layout.fillWidth: true
    spacing: 12

    CardTitle { text: section.sectionTitle }
    ShieldCard {
        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 4
                Text {
                    text: section.title
                    color: AppPalette.secondaryText
                    font.pixelSize: AppFont.subheadline
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "switchCaption"
                    text: section.caption
                    color: "gray"
                    font.pixelSize: AppFont.caption
                }
            }
            Item { Layout.fillWidth: true }
            TintedSwitch {
                id: shieldSwitch
                objectName: "shieldSwitch"
                Accessible.name: section.title
                onToggled: section.toggled(checked)
            }
        }
    }
}
