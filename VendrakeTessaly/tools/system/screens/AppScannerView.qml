pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components
import VendrakeTessaly.tools.system

// The app scanner: the installed desktop applications with their package's version and size,
// and how many there are.
ToolScreen {
    id: screen
    objectName: "appScannerView"
    navigationTitle: "App Scanner"
    header.iconName: "square.stack.3d.up.fill"
    header.title: "App Scanner"
    header.subtitle: "Scan installed apps"

    readonly property AppScannerViewModel viewModel: AppScannerViewModel {}
    readonly property bool hasApps: viewModel.apps.count > 0

    trailingToolbar: DoneAndIconToolbar {
        iconName: "arrow.clockwise"
        onClicked: screen.dismiss()
        onIconClicked: screen.viewModel.scanApplications()
    }

    Component.onCompleted: {
        if (!hasApps)
            viewModel.scanApplications()
    }

    ColumnLayout {
        objectName: "scanningIndicator"
        visible: screen.viewModel.isScanning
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
            text: "Scanning applications..."
            color: AppPalette.accentBlue
            font.pixelSize: AppFont.body
        }
    }

    Rectangle {
        objectName: "countCard"
        visible: screen.viewModel.totalApps >= 1
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        implicitHeight: countLabel.implicitHeight + 32
        radius: 8
        color: Qt.alpha(AppPalette.cardBackground, 0.4)
        Text {
            id: countLabel
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "Total Apps Found:"
            color: "white"
            font.pixelSize: AppFont.body
        }
        Text {
            objectName: "totalApps"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: screen.viewModel.totalApps
            color: AppPalette.accentBlue
            font.family: AppFont.fixedFamily
            font.pixelSize: AppFont.title3
        }
    }

    Rectangle {
        objectName: "errorCard"
        visible: screen.viewModel.errorMessage.length > 0
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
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
            color: AppPalette.warningAmber
            font.pixelSize: AppFont.caption
        }
    }

    // A positioner, not a layout: each scan replaces the rows.
    Column {
        id: rowList
        visible: screen.hasApps
        Layout.fillWidth: true
        Layout.margins: 16
        spacing: 12
        Repeater {
            model: screen.viewModel.apps
            delegate: Rectangle {
                id: row
                required property var model
                required property int index
                objectName: "appRow" + index
                width: rowList.width
                implicitHeight: rowContent.implicitHeight + 24
                radius: 8
                color: Qt.alpha(AppPalette.cardBackground, 0.4)
                RowLayout {
                    id: rowContent
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 12
                    Text {
                        text: row.model.icon
                        textFormat: Text.PlainText
                        font.pixelSize: 30
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Text {
                            Layout.fillWidth: true
                            text: row.model.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: "white"
                            font.pixelSize: AppFont.subheadline
                            font.weight: Font.DemiBold
                        }
                        Text {
                            objectName: "appDetails"
                            Layout.fillWidth: true
                            text: "v" + row.model.version + " \u2022 " + row.model.size
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: "white"
                            font.pixelSize: AppFont.caption
                        }
                    }
                }
            }
        }
    }

    ColumnLayout {
        objectName: "emptyState"
        visible: !screen.hasApps && !screen.viewModel.isScanning
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 40
        spacing: 10
        Symbol {
            Layout.alignment: Qt.AlignHCenter
            name: "square.stack.3d.up"
            color: "white"
            size: AppFont.largeTitle
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "No apps scanned yet"
            color: "white"
            font.pixelSize: AppFont.body
        }
        Button {
            objectName: "startScanButton"
            Accessible.name: "Start Scan"
            Layout.alignment: Qt.AlignHCenter
            flat: true
            onClicked: screen.viewModel.scanApplications()
            contentItem: Text {
                text: "Start Scan"
                color: AppPalette.accentBlue
                font.pixelSize: AppFont.body
            }
        }
    }
}
