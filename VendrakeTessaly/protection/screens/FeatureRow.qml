import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components

// One fixed row of a feature list: a symbol in its own colour, a title over a description, and
// optionally a trailing check mark. It describes; it controls nothing.
RowLayout {
    id: row

    property string icon
    property string title
    property string description
    property color tint: AppPalette.successGreen
    property real iconFrame: 24
    property color titleColor: AppPalette.secondaryText
    property int titleSize: AppFont.subheadline
    property color descriptionColor: "gray"
    property int descriptionSize: AppFont.caption
    property bool checkMark: false

    Layout.fillWidth: true
    spacing: 12

    Item {
        Layout.preferredWidth: row.iconFrame
        Layout.preferredHeight: 18
        Symbol { anchors.centerIn: parent; name: row.icon; size: 18; color: row.tint }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            objectName: "featureTitle"
            text: row.title
            color: row.titleColor
            font.pixelSize: row.titleSize
            font.weight: Font.DemiBold
        }
        Text {
            Layout.fillWidth: true
            text: row.description
            color: row.descriptionColor
            wrapMode: Text.Wrap
            font.pixelSize: row.descriptionSize
        }
    }
    Symbol {
        visible: row.checkMark
        name: "checkmark.circle.fill"
        size: 16
        color: AppPalette.successGreen
    }
}
