import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components
import VendrakeTessaly.tools.system

// The RAM monitor: the used share on a ring, its pressure band and the figures in GB, read
// again every 2 seconds while the screen is open. "Done" stops the monitoring before the sheet
// closes; a sheet closed any other way stops it as the screen goes.
ToolScreen {
    id: screen
    objectName: "ramMonitorView"
    navigationTitle: "RAM Monitor"
    header.iconName: "memorychip.fill"
    header.title: "RAM Monitor"
    header.subtitle: "Check memory usage"

    readonly property RAMMonitorViewModel viewModel: RAMMonitorViewModel {}

    trailingToolbar: DoneAndIconToolbar {
        iconName: "arrow.clockwise"
        onClicked: {
            screen.viewModel.stopMonitoring()
            screen.dismiss()
        }
        onIconClicked: screen.viewModel.updateMemoryInfo()
    }

    Component.onCompleted: viewModel.startMonitoring()
    Component.onDestruction: viewModel.stopMonitoring()

    component FigureRow: RowLayout {
        id: figure
        property string label
        property double gigabytes
        property color valueColor: "white"
        Layout.fillWidth: true
        Text {
            text: figure.label
            color: "white"
            font.pixelSize: AppFont.body
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "figureValue"
            text: figure.gigabytes.toFixed(2) + " GB"
            color: figure.valueColor
            font.pixelSize: AppFont.body
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.margins: 16
        spacing: 20

        Item {
            objectName: "memoryGauge"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 150
            Layout.preferredHeight: 150

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Qt.alpha(AppPalette.cardBackground, 0.3)
            }
            RingGauge {
                objectName: "memoryRing"
                anchors.fill: parent
                color: screen.viewModel.memoryPressureColor
                lineWidth: 8
                trim: screen.viewModel.usagePercentage / 100
                Behavior on trim { SpringAnimation { spring: 4; damping: 1; epsilon: 0.001 } }
            }
            Column {
                anchors.centerIn: parent
                spacing: 4
                Text {
                    objectName: "usagePercentageText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: screen.viewModel.usagePercentage + "%"
                    color: screen.viewModel.memoryPressureColor
                    font.family: AppFont.fixedFamily
                    font.pixelSize: 32
                    font.weight: Font.Bold
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Used"
                    color: "white"
                    font.pixelSize: AppFont.caption
                }
            }
        }

        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: screen.viewModel.memoryPressureColor
            }
            Text {
                objectName: "memoryPressureText"
                anchors.verticalCenter: parent.verticalCenter
                text: screen.viewModel.memoryPressure
                color: "white"
                font.pixelSize: AppFont.caption
            }
        }

        Rectangle {
            objectName: "memoryFiguresCard"
            Layout.fillWidth: true
            implicitHeight: figures.implicitHeight + 32
            radius: 10
            color: Qt.alpha(AppPalette.cardBackground, 0.4)
            ColumnLayout {
                id: figures
                anchors.fill: parent
                anchors.margins: 16
                spacing: 12
                FigureRow {
                    objectName: "totalRAMRow"
                    label: "Total RAM"
                    gigabytes: screen.viewModel.totalMemoryGB
                }
                FigureRow {
                    objectName: "usedRAMRow"
                    label: "Used"
                    gigabytes: screen.viewModel.usedMemoryGB
                    valueColor: AppPalette.dangerRed
                }
                FigureRow {
                    objectName: "availableRAMRow"
                    label: "Available"
                    gigabytes: screen.viewModel.freeMemoryGB
                    valueColor: AppPalette.successGreen
                }
            }
        }

        LiveMonitoringIndicator {
            objectName: "liveMonitoringIndicator"
            visible: screen.viewModel.isMonitoring
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
