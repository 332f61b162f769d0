import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components

// A card of the scan sheets: its content in a padded column on a faint rounded face, with a
// thin outline in `accent` when `outlined`.
Rectangle {
    id: card

    default property alias content: column.data
    property color accent: AppPalette.accentBlue
    property bool outlined: false
    property real padding: 16
    property alias spacing: column.spacing

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 2 * padding
    radius: 12
    color: Qt.alpha(AppPalette.cardBackground, 0.4)
    border.width: outlined ? 1 : 0
    border.color: Qt.alpha(accent, 0.3)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: card.padding
        spacing: 16
    }
}
