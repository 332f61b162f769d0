import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components

// One reading of the signal monitor. The status is green whatever its rating: the rating's
// colour belongs to the gauge.
Rectangle {
    id: row

    property string label
    property string value
    property string status

    Layout.fillWidth: true
    implicitHeight: layout.implicitHeight + 24
    radius: 8
    color: Qt.alpha(AppPalette.cardBackground, 0.4)

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 12

        Text {
            objectName: "metricLabel"
            Layout.preferredWidth: 60
            text: row.label
            color: "gray"
            font.pixelSize: AppFont.body
        }
        Text {
            objectName: "metricValue"
            text: row.value
            color: "white"
            font.family: AppFont.fixedFamily
            font.pixelSize: AppFont.subheadline
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "metricStatus"
            text: row.status
            color: AppPalette.successGreen
            font.pixelSize: AppFont.caption
        }
    }
}
