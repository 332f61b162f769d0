pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import VendrakeTessaly.components
import VendrakeTessaly.tools.wireless

// The speed test: download and upload as rings (full from 100 Mbps on), ping and jitter cards,
// the step under way while a test runs, the reason a step gave no figure, and the start button.
// Nothing starts until the button is pressed; "Done" stops the test under way before the sheet
// closes, and a sheet closed any other way takes its model, and the test, with it.
WirelessToolScreen {
    id: screen
    objectName: "speedTestView"
    navigationTitle: "Speed Test"
    header.iconName: "gauge.with.dots.needle.bottom.50percent"
    header.title: "Speed Test"
    header.subtitle: "Test connection speed"

    readonly property SpeedTestViewModel viewModel: SpeedTestViewModel {}

    trailingToolbar: DoneToolbarButton {
        onClicked: {
            screen.viewModel.stopTest()
            screen.dismiss()
        }
    }

    component SpeedCard: ColumnLayout {
        id: card
        property real figure
        property string figureText
        property color tint
        property string iconName
        property string title

        spacing: 12

        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 140
            implicitHeight: 140

            RingGauge {
                anchors.fill: parent
                trim: 1
                color: AppPalette.cardBackground
                lineWidth: 12
            }
            RingGauge {
                objectName: "speedArc"
                anchors.fill: parent
                trim: Math.min(1, card.figure / 100)
                color: card.tint
                lineWidth: 12
                capStyle: ShapePath.RoundCap
                Behavior on trim { NumberAnimation { duration: 500; easing.type: Easing.OutCubic } }
            }
            ColumnLayout {
                anchors.centerIn: parent
                spacing: 4
                Symbol {
                    Layout.alignment: Qt.AlignHCenter
                    name: card.iconName
                    color: card.tint
                    size: AppFont.title2
                }
                Text {
                    objectName: "speedFigure"
                    Layout.alignment: Qt.AlignHCenter
                    text: card.figureText
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 24
                    font.bold: true
                    font.family: AppFont.fixedFamily
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Mbps"
                    color: "white"
                    font.pixelSize: AppFont.caption
                }
            }
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: card.title
            color: "white"
            font.pixelSize: AppFont.caption
        }
    }

    component FigureCard: Rectangle {
        id: figureCard
        property string value
        property color tint
        property string label

        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: figureColumn.implicitHeight + 32
        radius: 12
        color: Qt.alpha(AppPalette.cardBackground, 0.4)

        ColumnLayout {
            id: figureColumn
            anchors.centerIn: parent
            spacing: 8
            Text {
                objectName: "figureValue"
                Layout.alignment: Qt.AlignHCenter
                text: figureCard.value
                textFormat: Text.PlainText
                color: figureCard.tint
                font.pixelSize: 28
                font.bold: true
                font.family: AppFont.fixedFamily
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: figureCard.label
                color: "white"
                font.pixelSize: AppFont.caption
            }
        }
    }

    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.margins: 16
        spacing: 20
        SpeedCard {
            objectName: "downloadCard"
            figure: screen.viewModel.downloadSpeedMbps
            figureText: screen.viewModel.downloadSpeed
            tint: AppPalette.accentBlue
            iconName: "arrow.down.circle.fill"
            title: "Download"
        }
        SpeedCard {
            objectName: "uploadCard"
            figure: screen.viewModel.uploadSpeedMbps
            figureText: screen.viewModel.uploadSpeed
            tint: AppPalette.successGreen
            iconName: "arrow.up.circle.fill"
            title: "Upload"
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 16
        FigureCard {
            objectName: "pingCard"
            value: screen.viewModel.ping
            tint: AppPalette.warningAmber
            label: "Ping (ms)"
        }
        FigureCard {
            objectName: "jitterCard"
            value: screen.viewModel.jitter
            tint: AppPalette.accentPurple
            label: "Jitter (ms)"
        }
    }

    ColumnLayout {
        objectName: "progressSection"
        Layout.fillWidth: true
        Layout.margins: 16
        visible: screen.viewModel.isTesting
        spacing: 8

        ProgressBar {
            id: progressBar
            objectName: "progressBar"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: screen.viewModel.testProgress
            background: Rectangle {
                implicitHeight: 8
                radius: 4
                color: Qt.alpha(AppPalette.cardBackground, 0.8)
            }
            contentItem: Item {
                implicitHeight: 8
                Rectangle {
                    width: progressBar.visualPosition * parent.width
                    height: parent.height
                    radius: 4
                    color: AppPalette.accentBlue
                }
            }
        }
        Text {
            objectName: "currentTestText"
            Layout.alignment: Qt.AlignHCenter
            text: screen.viewModel.currentTest
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: AppFont.caption
        }
    }

    Rectangle {
        objectName: "errorRow"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: parent.width
        visible: screen.viewModel.errorMessage.length > 0
        implicitWidth: errorText.implicitWidth + 32
        implicitHeight: errorText.implicitHeight + 32
        radius: 8
        color: Qt.alpha(AppPalette.cardBackground, 0.4)
        Text {
            id: errorText
            objectName: "errorText"
            anchors.fill: parent
            anchors.margins: 16
            text: screen.viewModel.errorMessage
            // What a failed request says is the server's word, not ours to format.
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppPalette.dangerRed
            font.pixelSize: AppFont.caption
        }
    }

    Button {
        id: startButton
        objectName: "startButton"
        readonly property color fill: screen.viewModel.isTesting ? AppPalette.dangerRed : AppPalette.accentBlue
        text: screen.viewModel.isTesting ? "Stop Test" : "Start Test"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        // A test under way ends early only when the sheet closes.
        enabled: !screen.viewModel.isTesting
        padding: 16
        onClicked: screen.viewModel.startTest()

        contentItem: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Symbol {
                name: screen.viewModel.isTesting ? "stop.circle.fill" : "play.circle.fill"
                color: "white"
                size: AppFont.title2
            }
            Text {
                objectName: "startButtonText"
                text: startButton.text
                color: "white"
                font.pixelSize: AppFont.headline
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
        }
        background: Rectangle {
            radius: 12
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: startButton.fill }
                GradientStop { position: 1; color: Qt.alpha(startButton.fill, 0.7) }
            }
            AppShadow { shadowColor: startButton.fill; shadowOpacity: 0.5; blur: 10 }
        }
    }

    Text {
        objectName: "noteText"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        text: "Note: Speed test results may vary based on server location and network conditions."
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        color: "white"
        font.pixelSize: AppFont.caption2
    }
}
