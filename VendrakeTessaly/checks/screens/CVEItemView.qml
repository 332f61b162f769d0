import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.checks
import VendrakeTessaly.components

// One entry of the CVE card with its severity badge. The badge's colour goes by the exact
// word: any other spelling ("critical") is green.
CheckCard {
    id: item

    property string cveId
    property string severity
    property string description

    readonly property color severityColor: severity === "CRITICAL" ? AppPalette.dangerRed
                                         : severity === "HIGH" ? AppPalette.warningAmber
                                         : severity === "MEDIUM" ? "#ff9500" // the platform's standard orange
                                         : AppPalette.successGreen

    padding: 12
    radius: 8
    fill: Qt.alpha(AppPalette.cardBackground, 0.5)

    RowLayout {
        Layout.fillWidth: true
        ColumnLayout {
            spacing: 4
            Text {
                objectName: "cveId"
                text: item.cveId
                color: AppPalette.accentBlue
                font.pixelSize: AppFont.caption
                font.weight: Font.DemiBold
            }
            Text {
                text: item.description
                color: "white"
                font.pixelSize: AppFont.caption
            }
        }
        Item { Layout.fillWidth: true }
        Rectangle {
            objectName: "severityBadge"
            implicitWidth: badgeText.implicitWidth + 12
            implicitHeight: badgeText.implicitHeight + 12
            radius: 4
            color: item.severityColor
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: item.severity
                color: AppPalette.darkBackground
                font.pixelSize: AppFont.caption2
                font.weight: Font.Bold
            }
        }
    }
}
