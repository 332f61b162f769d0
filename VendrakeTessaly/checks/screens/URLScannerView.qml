pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.checks
import VendrakeTessaly.components

// The URL checker: the state of the keyword list, the address field with its delayed check,
// the verdict of the latest check and the log of this opening's checks. Addresses and keywords
// are outside text and shown as plain text. Before any list has loaded, a check says the
// address could not be checked; it never calls it safe.
AppScreen {
    id: screen
    objectName: "urlScannerView"
    navigationTitle: "Website URL Checker"
    trailingToolbar: DoneToolbarButton { onClicked: screen.dismiss() }

    readonly property URLScannerViewModel viewModel: URLScannerViewModel {}

    component URLScannerHeaderView: CheckHeader {
        header.iconName: "globe"
        header.title: "Website URL Checker"
        header.subtitle: "Scan URLs against threat database"
    }

    component DatabaseStatusView: CheckCard {
        id: status
        required property URLScannerViewModel model
        padding: 16
        radius: 10
        fill: Qt.alpha(AppPalette.cardBackground, 0.4)
        stroke: Qt.alpha(AppPalette.successGreen, 0.2)

        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                CardCaption { text: "DATABASE STATUS" }
                RowLayout {
                    spacing: 8
                    Symbol {
                        objectName: "listStatusIcon"
                        name: status.model.listAvailable ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
                        color: status.model.listAvailable ? AppPalette.successGreen : AppPalette.warningAmber
                        size: 14
                    }
                    Text {
                        objectName: "listStatus"
                        Layout.fillWidth: true
                        text: status.model.listStatus
                        wrapMode: Text.Wrap
                        color: AppPalette.secondaryText
                        font.pixelSize: AppFont.subheadline
                    }
                }
                Text {
                    objectName: "lastUpdated"
                    visible: text.length > 0
                    text: status.model.lastUpdatedLine
                    color: "gray"
                    font.pixelSize: AppFont.caption2
                }
            }
            Button {
                id: refreshButton
                objectName: "refreshButton"
                Accessible.name: "Refresh"
                enabled: !status.model.isLoading
                padding: 8
                onClicked: status.model.refreshList()
                contentItem: Item {
                    implicitWidth: 20
                    implicitHeight: 20
                    BusyIndicator {
                        objectName: "refreshBusy"
                        anchors.fill: parent
                        padding: 0
                        visible: status.model.isLoading
                        running: status.model.isLoading
                        palette.dark: AppPalette.accentBlue
                    }
                    Symbol {
                        anchors.centerIn: parent
                        visible: !status.model.isLoading
                        name: "arrow.clockwise"
                        size: 16
                        color: AppPalette.accentBlue
                    }
                }
                background: Rectangle {
                    radius: 6
                    color: Qt.alpha("white", refreshButton.down ? 0.16 : 0.08)
                }
            }
        }
    }

    component ScanResultView: ColumnLayout {
        id: card
        required property URLScannerViewModel model
        readonly property urlScanResult result: model.scanResult
        readonly property color verdictColor: !model.scanResultChecked ? AppPalette.warningAmber
                                              : result.isValid ? AppPalette.successGreen : AppPalette.dangerRed
        spacing: 15

        CheckCard {
            objectName: "verdictRow"
            padding: 16
            radius: 10
            fill: Qt.alpha(card.verdictColor, 0.1)
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Symbol {
                    objectName: "verdictIcon"
                    name: card.model.scanResultChecked && card.result.isValid ? "checkmark.circle.fill"
                                                                              : "exclamationmark.triangle.fill"
                    size: 24
                    color: card.verdictColor
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Text {
                        objectName: "verdictMessage"
                        Layout.fillWidth: true
                        text: card.result.message
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: card.verdictColor
                        font.pixelSize: AppFont.subheadline
                        font.weight: Font.Bold
                    }
                    Text {
                        objectName: "verdictReason"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: card.model.scanResultReason
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: AppPalette.secondaryText
                        font.pixelSize: AppFont.caption
                    }
                }
            }
        }

        CheckCard {
            objectName: "threatsCard"
            visible: card.result.foundThreats.length > 0
            padding: 16
            radius: 10
            spacing: 10
            fill: Qt.alpha(AppPalette.cardBackground, 0.3)
            stroke: Qt.alpha(AppPalette.dangerRed, 0.2)

            CardCaption { text: "THREATS DETECTED"; color: AppPalette.dangerRed }
            CheckCard {
                padding: 12
                radius: 8
                spacing: 6
                fill: Qt.alpha(AppPalette.cardBackground, 0.5)
                Repeater {
                    objectName: "threatRows"
                    model: card.model.shownThreats
                    delegate: RowLayout {
                        id: threatRow
                        required property string modelData
                        Layout.fillWidth: true
                        spacing: 8
                        Symbol { name: "xmark.circle.fill"; color: AppPalette.dangerRed; size: 11 }
                        Text {
                            objectName: "threatKeyword"
                            Layout.fillWidth: true
                            text: threatRow.modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.WrapAnywhere
                            color: AppPalette.secondaryText
                            font.pixelSize: AppFont.caption
                        }
                    }
                }
                Text {
                    objectName: "moreThreats"
                    visible: card.model.moreThreats > 0
                    text: "...and " + card.model.moreThreats + " more"
                    color: "gray"
                    font.pixelSize: AppFont.caption2
                }
            }
        }
    }

    GradientBackground {
        anchors.fill: parent
        endColor: Qt.alpha(AppPalette.darkBackground, 0.95)
    }

    ScrollView {
        id: scroller
        objectName: "urlScannerScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 20

            URLScannerHeaderView {}

            DatabaseStatusView {
                objectName: "databaseStatus"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                model: screen.viewModel
            }

            CheckCard {
                objectName: "inputCard"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                padding: 20
                radius: 12
                spacing: 12
                fill: Qt.alpha(AppPalette.cardBackground, 0.3)
                stroke: Qt.alpha(AppPalette.accentBlue, 0.2)

                CardCaption { text: "SCAN URL" }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    CheckTextField {
                        objectName: "urlField"
                        Layout.fillWidth: true
                        Accessible.name: "URL to check"
                        placeholderText: "Enter URL to check..."
                        // The platform's standard blue.
                        fill: "#0a84ff"
                        placeholderTextColor: Qt.alpha(AppPalette.secondaryText, 0.6)
                        text: screen.viewModel.urlInput
                        onTextChanged: screen.viewModel.urlInput = text
                        // Return asks again while a check waits; the button does not.
                        onAccepted: screen.viewModel.startScan()
                    }
                    ScanSquareButton {
                        objectName: "scanButton"
                        enabled: screen.viewModel.canScan
                        busy: screen.viewModel.isScanning
                        onClicked: screen.viewModel.startScan()
                    }
                }
            }

            ScanResultView {
                objectName: "scanResult"
                visible: screen.viewModel.hasScanResult
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                model: screen.viewModel
            }

            CheckCard {
                objectName: "logCard"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                padding: 20
                radius: 12
                spacing: 12
                fill: Qt.alpha(AppPalette.cardBackground, 0.3)
                stroke: Qt.alpha(AppPalette.accentBlue, 0.2)

                RowLayout {
                    Layout.fillWidth: true
                    CardCaption { text: "SCAN LOGS" }
                    Item { Layout.fillWidth: true }
                    Button {
                        id: clearButton
                        objectName: "clearLogsButton"
                        Accessible.name: "Clear Logs"
                        padding: 6
                        onClicked: screen.viewModel.clearLogs()
                        contentItem: Symbol { name: "trash"; size: 12; color: "gray" }
                        background: Rectangle {
                            radius: 6
                            color: Qt.alpha("white", clearButton.down ? 0.16 : 0.08)
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 200
                    radius: 8
                    color: AppPalette.cardBackground
                    clip: true
                    ScrollView {
                        anchors.fill: parent
                        TextArea {
                            objectName: "scanLogs"
                            Accessible.name: "Scan Logs"
                            readOnly: true
                            activeFocusOnPress: false
                            text: screen.viewModel.scanLogs
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            color: "gray"
                            font.family: AppFont.fixedFamily
                            font.pixelSize: AppFont.caption
                            background: null
                        }
                    }
                }
            }

            Item {
                Layout.preferredHeight: 20
                Layout.bottomMargin: 16
            }
        }
    }
}
