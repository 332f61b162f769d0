pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components
import VendrakeTessaly.tools.wireless

// The joined network's signal, read every 2 seconds while the screen is open: a gauge with the
// percentage and quality word, five bars and the rated readings. The toolbar pauses and
// resumes; "Done" stops the monitoring before the sheet closes, and a sheet closed any other
// way stops it as the screen goes.
WirelessToolScreen {
    id: screen
    objectName: "signalStrengthView"
    navigationTitle: "Signal Strength"
    header.iconName: "wifi"
    header.title: "Signal Strength"
    header.subtitle: "Monitor signal level"

    readonly property SignalStrengthViewModel viewModel: SignalStrengthViewModel {}
    readonly property color signalColour: paletteColour(viewModel.signalColor)
    readonly property bool monitoring: viewModel.isMonitoring

    trailingToolbar: DoneAndIconToolbar {
        iconName: screen.monitoring ? "pause.circle" : "play.circle"
        iconAccessibleName: screen.monitoring ? "Stop Monitoring" : "Start Monitoring"
        onClicked: {
            screen.viewModel.stopMonitoring()
            screen.dismiss()
        }
        onIconClicked: screen.monitoring ? screen.viewModel.stopMonitoring() : screen.viewModel.startMonitoring()
    }

    Component.onCompleted: viewModel.startMonitoring()
    Component.onDestruction: viewModel.stopMonitoring()

    // Nothing read and nothing being read; an error that stopped the first reading is not shown.
    WirelessEmptyState {
        id: empty
        objectName: "notMonitoring"
        visible: !screen.monitoring && screen.viewModel.signalMetrics.count === 0
        iconName: "wifi.slash"
        message: "Not monitoring"
        actionText: "Start Monitoring"
        onActionClicked: screen.viewModel.startMonitoring()
    }

    ColumnLayout {
        objectName: "readingForm"
        visible: !empty.visible
        Layout.fillWidth: true
        spacing: 20

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 16
            spacing: 16

            Item {
                objectName: "signalGauge"
                Layout.alignment: Qt.AlignHCenter
                Layout.margins: 16
                Layout.preferredWidth: 140
                Layout.preferredHeight: 140

                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: Qt.alpha(screen.signalColour, 0.2)
                }
                Rectangle {
                    id: pulseRing
                    objectName: "pulseRing"
                    anchors.fill: parent
                    radius: width / 2
                    color: "transparent"
                    border.color: Qt.alpha(screen.signalColour, 0.3)
                    border.width: 2

                    // Grows and fades while monitoring; rests whole when paused.
                    states: State {
                        name: "resting"
                        when: !screen.monitoring
                        PropertyChanges { pulseRing.scale: 1; pulseRing.opacity: 1 }
                    }
                    transitions: Transition {
                        to: "resting"
                        NumberAnimation { properties: "scale,opacity"; duration: 250 }
                    }
                    ParallelAnimation {
                        running: screen.monitoring
                        loops: Animation.Infinite
                        NumberAnimation { target: pulseRing; property: "scale"; from: 1; to: 1.2; duration: 1500; easing.type: Easing.OutQuad }
                        NumberAnimation { target: pulseRing; property: "opacity"; from: 1; to: 0; duration: 1500; easing.type: Easing.OutQuad }
                    }
                }
                Column {
                    anchors.centerIn: parent
                    spacing: 8
                    Symbol {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "wifi"
                        size: 40
                        color: screen.signalColour
                    }
                    Text {
                        objectName: "signalPercentageText"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: screen.viewModel.signalPercentage + "%"
                        color: "white"
                        font.family: AppFont.fixedFamily
                        font.pixelSize: 28
                        font.weight: Font.Bold
                    }
                    Text {
                        objectName: "signalQualityText"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: screen.viewModel.signalQuality
                        color: screen.signalColour
                        font.pixelSize: AppFont.caption
                    }
                }
            }

            Row {
                objectName: "signalBars"
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                Repeater {
                    model: 5
                    delegate: Rectangle {
                        required property int index
                        objectName: "signalBar" + index
                        anchors.bottom: parent?.bottom
                        width: 12
                        height: 20 + 8 * index
                        radius: 4
                        color: index < Math.floor(screen.viewModel.signalPercentage / 20) ? screen.signalColour
                                                                                           : AppPalette.cardBackground
                        Behavior on color { ColorAnimation { duration: 500; easing.type: Easing.OutCubic } }
                    }
                }
            }
        }

        WirelessErrorCard {
            visible: screen.viewModel.errorMessage.length > 0
            message: screen.viewModel.errorMessage
        }

        ColumnLayout {
            objectName: "metricList"
            visible: screen.viewModel.signalMetrics.count > 0
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            Repeater {
                model: screen.viewModel.signalMetrics
                delegate: SignalItemView {
                    required property var model
                    label: model.label
                    value: model.value
                    status: model.status
                }
            }
        }

        LiveMonitoringIndicator {
            objectName: "liveMonitoringIndicator"
            visible: screen.monitoring
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 16
        }
    }
}
