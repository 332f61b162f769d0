pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components
import VendrakeTessaly.tools.wireless

// The DNS checker: the system's own resolver configuration as one server row, then how each
// test name resolved and how long it took (green below 50 ms), or why it failed. A check runs
// every time the screen is shown and again from the toolbar, also while one runs; "Done" stops
// nothing.
WirelessToolScreen {
    id: screen
    objectName: "dnsCheckerView"
    navigationTitle: "DNS Checker"
    horizontalPadding: false
    header.iconName: "externaldrive.connected.to.line.below"
    header.title: "DNS Checker"
    header.subtitle: "Analyze DNS Configuration"

    readonly property DNSCheckerViewModel viewModel: DNSCheckerViewModel {}

    trailingToolbar: DoneAndIconToolbar {
        iconName: "arrow.clockwise"
        onClicked: screen.dismiss()
        onIconClicked: screen.viewModel.runDNSCheck()
    }

    Component.onCompleted: viewModel.runDNSCheck()

    component DNSItemView: Rectangle {
        id: item
        property string name
        property string address
        property string provider
        property string status

        implicitHeight: itemColumn.implicitHeight + 24
        radius: 8
        color: Qt.alpha(AppPalette.cardBackground, 0.4)

        ColumnLayout {
            id: itemColumn
            anchors.fill: parent
            anchors.margins: 12
            spacing: 8
            RowLayout {
                Text {
                    text: item.name
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: AppFont.subheadline
                    font.weight: Font.DemiBold
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "serverStatus"
                    text: item.status
                    textFormat: Text.PlainText
                    color: AppPalette.successGreen
                    font.pixelSize: AppFont.caption
                }
            }
            ColumnLayout {
                spacing: 2
                Text {
                    objectName: "serverAddress"
                    text: item.address
                    textFormat: Text.PlainText
                    color: AppPalette.accentBlue
                    font.pixelSize: AppFont.caption
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "serverProvider"
                    text: item.provider
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: AppFont.caption2
                }
            }
        }
    }

    component SectionTitle: Text {
        Layout.leftMargin: 16
        color: "white"
        font.pixelSize: AppFont.caption
        font.bold: true
    }

    ColumnLayout {
        objectName: "scanningState"
        Layout.alignment: Qt.AlignHCenter
        Layout.margins: 16
        visible: screen.viewModel.isScanning
        spacing: 8
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: parent.visible
            palette.dark: AppPalette.accentBlue
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Analyzing DNS..."
            color: AppPalette.secondaryText
        }
    }

    ColumnLayout {
        objectName: "resultsState"
        Layout.fillWidth: true
        visible: !screen.viewModel.isScanning && screen.viewModel.dnsServers.count > 0
        spacing: 20

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            SectionTitle { text: "CONFIGURED SERVERS" }
            Column {
                id: serverList
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 12
                Repeater {
                    model: screen.viewModel.dnsServers
                    delegate: DNSItemView {
                        required property var model
                        objectName: "serverRow"
                        width: serverList.width
                        name: "DNS Server"
                        address: model.ipAddress
                        provider: model.providerName
                        status: "\u2705 " + model.status
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            SectionTitle { text: "RESOLUTION TEST" }
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                implicitHeight: resultColumn.implicitHeight
                radius: 12
                color: "transparent"
                clip: true

                // A positioner, not a layout: every row goes when a check starts, and a layout
                // rearranging while its delegates go does not survive that.
                Column {
                    id: resultColumn
                    width: parent.width
                    Repeater {
                        id: results
                        model: screen.viewModel.resolutionResults
                        delegate: Item {
                            id: resultRow
                            required property var model
                            required property int index
                            objectName: "resultRow"
                            width: resultColumn.width
                            height: resultCard.height + (divider.visible ? divider.height : 0)

                            Rectangle {
                                id: resultCard
                                width: parent.width
                                height: resultContent.implicitHeight + 32
                                color: Qt.alpha(AppPalette.cardBackground, 0.4)
                                RowLayout {
                                    id: resultContent
                                    anchors.fill: parent
                                    anchors.margins: 16
                                    ColumnLayout {
                                        spacing: 2
                                        Text {
                                            objectName: "resultDomain"
                                            text: resultRow.model.domain
                                            textFormat: Text.PlainText
                                            color: AppPalette.secondaryText
                                            font.pixelSize: AppFont.subheadline
                                            font.weight: Font.Medium
                                        }
                                        Text {
                                            objectName: "resultAddress"
                                            text: resultRow.model.resolvedIP
                                            textFormat: Text.PlainText
                                            color: "white"
                                            font.pixelSize: AppFont.caption
                                            font.family: AppFont.fixedFamily
                                        }
                                        Text {
                                            objectName: "resultReason"
                                            visible: !resultRow.model.isSuccess && text.length > 0
                                            text: resultRow.model.failureReason
                                            textFormat: Text.PlainText
                                            color: AppPalette.secondaryText
                                            font.pixelSize: AppFont.caption2
                                        }
                                    }
                                    Item { Layout.fillWidth: true }
                                    Text {
                                        objectName: "resultDuration"
                                        visible: resultRow.model.isSuccess
                                        text: resultRow.model.durationText
                                        color: resultRow.model.isFast ? AppPalette.successGreen : AppPalette.warningAmber
                                        font.pixelSize: AppFont.caption
                                        font.bold: true
                                    }
                                    Symbol {
                                        objectName: "resultFailed"
                                        visible: !resultRow.model.isSuccess
                                        name: "exclamationmark.triangle.fill"
                                        color: AppPalette.dangerRed
                                    }
                                }
                            }
                            Rectangle {
                                id: divider
                                objectName: "resultDivider"
                                anchors.top: resultCard.bottom
                                width: parent.width
                                height: 1
                                visible: resultRow.index < results.count - 1
                                color: Qt.rgba(0.5, 0.5, 0.5, 0.2)
                            }
                        }
                    }
                }
            }
        }
    }

    ColumnLayout {
        objectName: "emptyState"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 20
        visible: !screen.viewModel.isScanning && screen.viewModel.dnsServers.count === 0
        spacing: 15
        Symbol {
            Layout.alignment: Qt.AlignHCenter
            name: "network.slash"
            size: AppFont.largeTitle
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "No DNS Data"
            color: "white"
        }
        Button {
            objectName: "runCheckButton"
            Layout.alignment: Qt.AlignHCenter
            flat: true
            text: "Run Check"
            palette.buttonText: AppPalette.accentBlue
            onClicked: screen.viewModel.runDNSCheck()
        }
    }

    Item { Layout.fillHeight: true }
}
