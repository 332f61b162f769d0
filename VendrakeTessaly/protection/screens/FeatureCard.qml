pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components

// A titled card of fixed feature rows; `features` holds { icon, title, description }.
ShieldCard {
    id: card

    property string title
    property var features: []
    property color tint: AppPalette.successGreen

    CardTitle { text: card.title }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 10
        Repeater {
            model: card.features
            FeatureRow {
                required property var modelData
                icon: modelData.icon
                title: modelData.title
                description: modelData.description
                tint: card.tint
            }
        }
    }
}
