pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components
import VendrakeTessaly.tools.wireless

// The machine's address, mask, router, interface and address assignment as rows, read as the
// screen opens and again from the toolbar. Every failure is a row, never a message.
WirelessToolScreen {
    id: screen
    objectName: "routerInfoView"
    navigationTitle: "Router Info"
    horizontalPadding: false
    header.iconName: "wifi.router.fill"
    header.title: "Router Info"
    header.subtitle: "Gateway Configuration"

    readonly property RouterInfoViewModel viewModel: RouterInfoViewModel {}

    trailingToolbar: DoneAndIconToolbar {
        iconName: "arrow.clockwise"
        onClicked: screen.dismiss()
        onIconClicked: screen.viewModel.refreshRouterInfo()
    }

    Component.onCompleted: viewModel.refreshRouterInfo()

    WirelessProgress {
        objectName: "readingProgress"
        visible: screen.viewModel.isScanning
        label: "Reading configuration..."
    }

    ColumnLayout {
        objectName: "networkDetails"
        visible: !screen.viewModel.isScanning && screen.viewModel.routerInfo.count > 0
        Layout.fillWidth: true
        spacing: 10

        Text {
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            text: "NETWORK DETAILS"
            color: "white"
            font.pixelSize: AppFont.caption
            font.weight: Font.Bold
        }

        Rectangle {
            id: rowsCard
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            implicitHeight: rows.implicitHeight
            // The rows share one card background: a rounded card clips alike, and Qt Quick clips
            // only to rectangles.
            radius: 12
            color: Qt.alpha(AppPalette.cardBackground, 0.4)

            ColumnLayout {
                id: rows
                width: parent.width
                spacing: 0

                Repeater {
                    model: screen.viewModel.routerInfo
                    delegate: ColumnLayout {
                        id: entry
                        required property var model
                        required property int index
                        objectName: "routerRow"
                        Layout.fillWidth: true
                        spacing: 0

                        Item {
                            Layout.fillWidth: true
                            implicitHeight: line.implicitHeight + 32
                            RowLayout {
                                id: line
                                anchors.fill: parent
                                anchors.margins: 16
                                Symbol {
                                    Layout.preferredWidth: 24
                                    name: entry.model.icon
                                    color: AppPalette.accentBlue
                                }
                                Text {
                                    objectName: "routerLabel"
                                    text: entry.model.label
                                    textFormat: Text.PlainText
                                    color: "white"
                                    font.pixelSize: AppFont.body
                                }
                                Item { Layout.fillWidth: true }
                                Text {
                                    objectName: "routerValue"
                                    text: entry.model.value
                                    textFormat: Text.PlainText
                                    color: "white"
                                    font.family: AppFont.fixedFamily
                                    font.pixelSize: AppFont.subheadline
                                }
                            }
                        }
                        Rectangle {
                            objectName: "routerDivider"
                            visible: entry.index < screen.viewModel.routerInfo.count - 1
                            Layout.fillWidth: true
                            implicitHeight: 1
                            color: Qt.alpha("gray", 0.2)
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 10
            Symbol {
                Layout.alignment: Qt.AlignTop
                name: "info.circle"
                color: "gray"
            }
            Text {
                Layout.fillWidth: true
                text: "Your Gateway IP is the address of your Router. Access this IP in a browser to configure your network settings."
                wrapMode: Text.Wrap
                color: "white"
                font.pixelSize: AppFont.caption
            }
        }
    }

    WirelessEmptyState {
        objectName: "noNetworkInfo"
        visible: !screen.viewModel.isScanning && screen.viewModel.routerInfo.count === 0
        Layout.topMargin: 20
        spacing: 15
        iconName: "wifi.slash"
        message: "No Network Info"
        actionText: "Refresh"
        onActionClicked: screen.viewModel.refreshRouterInfo()
    }
}
