pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import VendrakeTessaly.components
import VendrakeTessaly.tools.wireless

// The security of the joined Wi-Fi network: a score ring with the level word and one row per
// check. An analysis starts as the screen opens and again from the toolbar, which stays enabled
// while one runs (both publish, the last stays).
WirelessToolScreen {
    id: screen
    objectName: "wifiSecurityView"
    navigationTitle: "WiFi Security"
    header.iconName: "lock.shield.fill"
    header.title: "WiFi Security"
    header.subtitle: "Analyze security"

    readonly property WiFiSecurityViewModel viewModel: WiFiSecurityViewModel {}
    readonly property int score: viewModel.overallSecurityScore

    trailingToolbar: DoneAndIconToolbar {
        iconName: "arrow.clockwise"
        onClicked: screen.dismiss()
        onIconClicked: screen.viewModel.analyzeSecurity()
    }

    Component.onCompleted: viewModel.analyzeSecurity()

    ColumnLayout {
        objectName: "scoreSection"
        visible: !screen.viewModel.isAnalyzing && screen.viewModel.securityChecks.count > 0
        Layout.alignment: Qt.AlignHCenter
        spacing: 12

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Security Score"
            color: "white"
            font.pixelSize: AppFont.subheadline
        }
        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 16
            Layout.preferredWidth: 120
            Layout.preferredHeight: 120

            RingGauge {
                anchors.fill: parent
                trim: 1
                color: AppPalette.cardBackground
                lineWidth: 12
            }
            // Out of 100 although the best score is 90: a perfect network fills nine tenths.
            RingGauge {
                objectName: "scoreRing"
                anchors.fill: parent
                trim: screen.score / 100
                color: screen.score >= 70 ? AppPalette.successGreen
                     : screen.score >= 50 ? AppPalette.warningAmber : AppPalette.dangerRed
                lineWidth: 12
                capStyle: ShapePath.RoundCap
            }
            Column {
                anchors.centerIn: parent
                spacing: 4
                Text {
                    objectName: "scoreText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: screen.score
                    color: "white"
                    font.family: AppFont.fixedFamily
                    font.pixelSize: 36
                    font.weight: Font.Bold
                }
                Text {
                    objectName: "securityLevelText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: screen.viewModel.securityLevel
                    color: "white"
                    font.pixelSize: AppFont.caption
                }
            }
        }
    }

    WirelessErrorCard {
        visible: screen.viewModel.errorMessage.length > 0
        message: screen.viewModel.errorMessage
    }

    WirelessProgress {
        objectName: "analysisProgress"
        visible: screen.viewModel.isAnalyzing
        label: "Analyzing security..."
    }

    WirelessEmptyState {
        objectName: "noAnalysis"
        visible: !screen.viewModel.isAnalyzing && screen.viewModel.securityChecks.count === 0
                 && screen.viewModel.errorMessage.length === 0
        iconName: "lock.shield"
        message: "No analysis available"
        actionText: "Start Analysis"
        onActionClicked: screen.viewModel.analyzeSecurity()
    }

    ColumnLayout {
        objectName: "checkList"
        visible: !screen.viewModel.isAnalyzing && screen.viewModel.securityChecks.count > 0
        Layout.fillWidth: true
        Layout.margins: 16
        spacing: 12

        Repeater {
            model: screen.viewModel.securityChecks
            delegate: SecurityCheckItem {
                required property var model
                name: model.name
                status: model.status
                icon: model.icon
                tint: screen.paletteColour(model.color)
            }
        }
    }
}
