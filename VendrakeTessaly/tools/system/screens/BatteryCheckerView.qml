pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components
import VendrakeTessaly.tools.system

// The battery checker: the charge level and its colour, the charging state and the rated rows
// of every power source, read again every 5 seconds while the screen is open. "Done" stops the
// monitoring before the sheet closes; a sheet closed any other way stops it as the screen goes.
ToolScreen {
    id: screen
    objectName: "batteryCheckerView"
    navigationTitle: "Battery Checker"
    header.iconName: "battery.100.bolt"
    header.title: "Battery Checker"
    header.subtitle: "Monitor battery health"

    readonly property BatteryCheckerViewModel viewModel: BatteryCheckerViewModel {}

    trailingToolbar: DoneAndIconToolbar {
        iconName: "arrow.clockwise"
        onClicked: {
            screen.viewModel.stopMonitoring()
            screen.dismiss()
        }
        onIconClicked: screen.viewModel.updateBatteryInfo()
    }

    Component.onCompleted: viewModel.startMonitoring()
    Component.onDestruction: viewModel.stopMonitoring()

    // One reading: its label in a column of its own, the value, and the rating at the end.
    component BatteryInfoItem: Rectangle {
        id: item
        property string label
        property string value
        property string status

        implicitHeight: itemRow.implicitHeight + 24
        radius: 8
        color: Qt.alpha(AppPalette.cardBackground, 0.4)

        RowLayout {
            id: itemRow
            anchors.fill: parent
            anchors.margins: 12
            Text {
                Layout.preferredWidth: 80
                text: item.label
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: AppFont.body
                elide: Text.ElideRight
            }
            Text {
                objectName: "batteryInfoValue"
                text: item.value
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: AppFont.body
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "batteryInfoStatus"
                text: item.status
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: AppFont.caption
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.margins: 16
        spacing: 20

        Rectangle {
            objectName: "levelCard"
            Layout.fillWidth: true
            Layout.preferredHeight: 100
            radius: 15
            color: Qt.alpha(AppPalette.cardBackground, 0.3)

            RowLayout {
                anchors.fill: parent
                anchors.margins: 20
                spacing: 20

                ColumnLayout {
                    spacing: 4
                    Text {
                        objectName: "batteryLevelText"
                        Layout.alignment: Qt.AlignHCenter
                        text: screen.viewModel.batteryLevel + "%"
                        color: screen.viewModel.batteryColor
                        font.family: AppFont.fixedFamily
                        font.pixelSize: 40
                        font.weight: Font.Bold
                    }
                    Text {
                        objectName: "batteryStateText"
                        Layout.alignment: Qt.AlignHCenter
                        text: screen.viewModel.batteryState
                        color: "white"
                        font.pixelSize: AppFont.caption
                    }
                }
                Item { Layout.fillWidth: true }
                Symbol {
                    objectName: "batterySymbol"
                    name: screen.viewModel.isCharging ? "battery.100.bolt" : "battery.100"
                    color: screen.viewModel.batteryColor
                    size: 50
                }
            }
        }

        Rectangle {
            objectName: "batteryErrorCard"
            visible: screen.viewModel.errorMessage.length > 0
            Layout.fillWidth: true
            implicitHeight: errorText.implicitHeight + 32
            radius: 8
            color: Qt.alpha(AppPalette.cardBackground, 0.4)
            Text {
                id: errorText
                objectName: "batteryErrorText"
                anchors.fill: parent
                anchors.margins: 16
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
                text: screen.viewModel.errorMessage
                textFormat: Text.PlainText
                color: AppPalette.warningAmber
                font.pixelSize: AppFont.caption
            }
        }

        // A positioner, not a layout: every reading replaces the rows, and a layout in Qt 6.4
        // can still be arranging rows that the repeater has just let go.
        Column {
            id: infoList
            objectName: "batteryInfoList"
            visible: screen.viewModel.batteryInfoItems.count > 0
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            Repeater {
                model: screen.viewModel.batteryInfoItems
                delegate: BatteryInfoItem {
                    required property var model
                    width: infoList.width
                    label: model.label
                    value: model.value
                    status: model.status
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
