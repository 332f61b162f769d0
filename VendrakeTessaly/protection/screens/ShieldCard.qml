import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components

// A card of the shield screens: a column (spacing 12) on cardBackground at `fill`, rounded,
// with an optional outline.
Rectangle {
    id: card

    property real fill: 0.4
    property real padding: 16
    property alias spacing: column.spacing
    default property alias content: column.data

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 2 * padding
    radius: 12
    color: Qt.alpha(AppPalette.cardBackground, fill)
    border.width: 0

    ColumnLayout {
        id: column
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        spacing: 12
    }
}
