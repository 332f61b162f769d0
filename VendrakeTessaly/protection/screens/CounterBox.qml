import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components

// A figure over its label, sharing a row's width equally with its neighbours.
Rectangle {
    id: box

    property string figure
    property string label
    property color tint: AppPalette.accentCyan
    property int figureSize: 28
    property bool monospaced: true
    property color labelColor: "gray"
    property real padding: 16
    property alias spacing: column.spacing

    Layout.fillWidth: true
    Layout.preferredWidth: 1
    implicitHeight: column.implicitHeight + 2 * padding
    radius: 12
    color: Qt.alpha(AppPalette.cardBackground, 0.4)

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        spacing: 4
        Text {
            objectName: box.objectName + "Figure"
            Layout.alignment: Qt.AlignHCenter
            text: box.figure
            color: box.tint
            font.family: box.monospaced ? AppFont.fixedFamily : labelText.font.family
            font.pixelSize: box.figureSize
            font.weight: Font.Bold
        }
        Text {
            id: labelText
            Layout.alignment: Qt.AlignHCenter
            text: box.label
            color: box.labelColor
            font.pixelSize: AppFont.caption
        }
    }
}
