pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components
import VendrakeTessaly.tools.wireless

// The connection-quality test: it starts as soon as the screen is shown, then lists the four
// rated rows and a card with the score as stars. The toolbar runs it again, also while one runs;
// "Done" stops nothing.
WirelessToolScreen {
    id: screen
    objectName: "connectionQualityView"
    navigationTitle: "Connection Quality"
    header.iconName: "chart.line.uptrend.xyaxis"
    header.title: "Connection Quality"
    header.subtitle: "Network Stability Analysis"

    readonly property ConnectionQualityViewModel viewModel: ConnectionQualityViewModel {}

    trailingToolbar: DoneAndIconToolbar {
        iconName: "arrow.clockwise"
        onClicked: screen.dismiss()
        onIconClicked: screen.viewModel.runQualityTest()
    }

    Component.onCompleted: {
        if (viewModel.metrics.count === 0)
            viewModel.runQualityTest()
    }

    component QualityMetricView: Rectangle {
        id: metric
        property string name
        property string value
        property string status
        property color tint

        implicitHeight: metricRow.implicitHeight + 24
        radius: 8
        color: Qt.alpha(AppPalette.cardBackground, 0.4)

        RowLayout {
            id: metricRow
            anchors.fill: parent
            anchors.margins: 12
            ColumnLayout {
                spacing: 4
                Text {
                    objectName: "metricName"
                    text: metric.name
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: AppFont.subheadline
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "metricValue"
                    text: metric.value
                    textFormat: Text.PlainText
                    color: metric.tint
                    font.pixelSize: AppFont.caption
                }
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "metricStatus"
                text: metric.status
                textFormat: Text.PlainText
                color: metric.tint
                font.pixelSize: AppFont.caption
                font.weight: Font.DemiBold
            }
        }
    }

    ColumnLayout {
        objectName: "testingState"
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredHeight: 200
        visible: screen.viewModel.isTesting
        spacing: 20
        Item { Layout.fillHeight: true }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            scale: 1.2
            spacing: 8
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: parent.visible
                palette.dark: AppPalette.accentBlue
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Analyzing Stability..."
                color: AppPalette.secondaryText
            }
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Pinging global servers..."
            color: "white"
            font.pixelSize: AppFont.caption
        }
        Item { Layout.fillHeight: true }
    }

    ColumnLayout {
        objectName: "resultsState"
        Layout.fillWidth: true
        visible: !screen.viewModel.isTesting && screen.viewModel.metrics.count > 0
        spacing: 0

        Column {
            id: metricList
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            Repeater {
                model: screen.viewModel.metrics
                delegate: QualityMetricView {
                    required property var model
                    objectName: "metricRow"
                    width: metricList.width
                    name: model.name
                    value: model.value
                    status: model.status
                    tint: AppPalette[model.color]
                }
            }
        }

        Rectangle {
            objectName: "ratingCard"
            Layout.fillWidth: true
            Layout.margins: 16
            implicitHeight: ratingColumn.implicitHeight + 32
            radius: 10
            color: Qt.alpha(AppPalette.cardBackground, 0.4)

            ColumnLayout {
                id: ratingColumn
                anchors.centerIn: parent
                spacing: 10
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "QUALITY RATING"
                    color: AppPalette.successGreen
                    font.pixelSize: AppFont.caption
                    font.bold: true
                    font.letterSpacing: 1
                }
                Row {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 4
                    Repeater {
                        model: 5
                        delegate: Symbol {
                            required property int index
                            objectName: "star"
                            readonly property bool lit: index < screen.viewModel.litStars
                            name: "star.fill"
                            size: 24
                            color: lit ? AppPalette.warningAmber : Qt.rgba(0.5, 0.5, 0.5, 0.3)
                        }
                    }
                }
                Text {
                    objectName: "scoreLine"
                    Layout.alignment: Qt.AlignHCenter
                    text: screen.viewModel.scoreLine
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: AppFont.headline
                }
            }
        }
    }

    ColumnLayout {
        objectName: "idleState"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 40
        visible: !screen.viewModel.isTesting && screen.viewModel.metrics.count === 0
        spacing: 15
        Symbol {
            Layout.alignment: Qt.AlignHCenter
            name: "waveform.path.ecg"
            size: AppFont.largeTitle
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Ready to Test"
            color: "white"
        }
        Button {
            objectName: "startAnalysisButton"
            Layout.alignment: Qt.AlignHCenter
            flat: true
            text: "Start Analysis"
            palette.buttonText: AppPalette.accentBlue
            onClicked: screen.viewModel.runQualityTest()
        }
    }

    Item { Layout.fillHeight: true }
}
