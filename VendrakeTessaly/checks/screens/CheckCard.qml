import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components

// A card of the check screens: a column of its content on a rounded face, optionally outlined.
// Every size and colour is the caller's.
//     CheckCard { padding: 20; spacing: 12; radius: 12; fill: Qt.alpha(AppPalette.cardBackground, 0.3)
//                 stroke: Qt.alpha(AppPalette.accentBlue, 0.2); CardCaption { text: "SCAN URL" } }
Rectangle {
    id: card

    default property alias content: column.data
    property real padding: 16
    property alias spacing: column.spacing
    property color fill: Qt.alpha(AppPalette.cardBackground, 0.4)
    property color stroke: "transparent"

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 2 * padding
    color: fill
    border.width: stroke.a > 0 ? 1 : 0
    border.color: stroke

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: card.padding
    }
}
