pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components
import VendrakeTessaly.tools.system

// The storage analyser: the home volume's used space by category, largest first, each with its
// share of the volume on a bar, and the volume's totals below.
ToolScreen {
    id: screen
    objectName: "storageAnalyzerView"
    navigationTitle: "Storage Analyzer"
    header.iconName: "externaldrive.fill"
    header.title: "Storage Analyzer"
    header.subtitle: "Analyze storage usage"

    readonly property StorageAnalyzerViewModel viewModel: StorageAnalyzerViewModel {}
    readonly property bool hasCategories: viewModel.storageCategories.count > 0

    trailingToolbar: DoneAndIconToolbar {
        iconName: "arrow.clockwise"
        onClicked: screen.dismiss()
        onIconClicked: screen.viewModel.analyzeStorage()
    }

    Component.onCompleted: {
        if (!hasCategories)
            viewModel.analyzeStorage()
    }

    component TotalRow: Item {
        property alias label: labelText.text
        property alias value: valueText.text
        property alias valueColor: valueText.color
        Layout.fillWidth: true
        implicitHeight: Math.max(labelText.implicitHeight, valueText.implicitHeight)
        Text {
            id: labelText
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            color: "white"
            font.pixelSize: AppFont.body
        }
        Text {
            id: valueText
            objectName: "totalValue"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: AppFont.body
        }
    }

    ColumnLayout {
        objectName: "analyzingIndicator"
        visible: screen.viewModel.isAnalyzing
        Layout.alignment: Qt.AlignHCenter
        Layout.margins: 16
        spacing: 8
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: parent.visible
            palette.dark: AppPalette.accentBlue
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Analyzing storage..."
            color: AppPalette.accentBlue
            font.pixelSize: AppFont.body
        }
    }

    Rectangle {
        objectName: "errorCard"
        visible: screen.viewModel.errorMessage.length > 0
        Layout.fillWidth: true
        Layout.margins: 16
        implicitHeight: errorText.implicitHeight + 32
        radius: 8
        color: Qt.alpha(AppPalette.cardBackground, 0.4)
        Text {
            id: errorText
            anchors.fill: parent
            anchors.margins: 16
            text: screen.viewModel.errorMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: AppPalette.dangerRed
            font.pixelSize: AppFont.caption
        }
    }

    // A positioner, not a layout: each analysis replaces the rows.
    Column {
        id: rowList
        visible: screen.hasCategories
        Layout.fillWidth: true
        Layout.margins: 16
        spacing: 12
        Repeater {
            model: screen.viewModel.storageCategories
            delegate: Rectangle {
                id: row
                required property var model
                required property int index
                readonly property color tint: screen.viewModel.colorOf(model.tone)
                objectName: "storageRow" + index
                width: rowList.width
                implicitHeight: rowColumn.implicitHeight + 24
                radius: 8
                color: Qt.alpha(AppPalette.cardBackground, 0.4)
                ColumnLayout {
                    id: rowColumn
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            text: row.model.category
                            color: "white"
                            font.pixelSize: AppFont.subheadline
                            font.weight: Font.DemiBold
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            objectName: "usageText"
                            text: row.model.percentage + "%"
                            color: row.tint
                            font.pixelSize: AppFont.caption
                            font.weight: Font.DemiBold
                        }
                    }
                    Rectangle {
                        id: track
                        Layout.fillWidth: true
                        implicitHeight: 8
                        radius: 4
                        color: Qt.alpha(AppPalette.cardBackground, 0.5)
                        Rectangle {
                            objectName: "usageBar"
                            width: track.width * row.model.barShare
                            height: parent.height
                            radius: 4
                            color: row.tint
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "totalsCard"
        visible: screen.hasCategories
        Layout.fillWidth: true
        Layout.margins: 16
        implicitHeight: totals.implicitHeight + 32
        radius: 10
        color: Qt.alpha(AppPalette.cardBackground, 0.4)
        ColumnLayout {
            id: totals
            anchors.fill: parent
            anchors.margins: 16
            spacing: 10
            TotalRow { label: "Total Storage"; value: screen.viewModel.totalStorage; valueColor: "white" }
            TotalRow { label: "Used"; value: screen.viewModel.usedStorage; valueColor: AppPalette.dangerRed }
            TotalRow { label: "Available"; value: screen.viewModel.availableStorage; valueColor: AppPalette.successGreen }
            TotalRow { label: "Usage"; value: screen.viewModel.usagePercentage + "%"; valueColor: AppPalette.warningAmber }
        }
    }

    ColumnLayout {
        objectName: "emptyState"
        visible: !screen.hasCategories && !screen.viewModel.isAnalyzing
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 40
        spacing: 10
        Symbol {
            Layout.alignment: Qt.AlignHCenter
            name: "externaldrive"
            color: "white"
            size: AppFont.largeTitle
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "No storage analysis yet"
            color: "white"
            font.pixelSize: AppFont.body
        }
        Button {
            objectName: "analyzeStorageButton"
            Accessible.name: "Analyze Storage"
            Layout.alignment: Qt.AlignHCenter
            flat: true
            onClicked: screen.viewModel.analyzeStorage()
            contentItem: Text {
                text: "Analyze Storage"
                color: AppPalette.accentBlue
                font.pixelSize: AppFont.body
            }
        }
    }
}
