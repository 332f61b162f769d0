pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.screens
import VendrakeTessaly.components

// The file scanner: pick one file, scan it, read the verdict. The scan and everything the
// screen shows of it live in the view model; this file lays the screen out.
AppScreen {
    id: screen
    objectName: "fileScannerView"
    windowTitle: header.title
    minimumWidth: 600
    minimumHeight: 500

    readonly property FileScannerViewModel viewModel: FileScannerViewModel {}
    // A file not read, or read only in part, is a warning, never green.
    readonly property color verdictColor: viewModel.resultHasThreats ? AppPalette.dangerRed
                                        : viewModel.resultIsClean ? AppPalette.successGreen : AppPalette.warningAmber

    leadingToolbar: ToolbarButton {
        objectName: "closeButton"
        Accessible.name: "Close"
        contentItem: Symbol { name: "xmark.circle.fill"; color: AppPalette.accentBlue; size: 24 }
        onClicked: screen.dismiss()
    }

    GradientBackground {
        anchors.fill: parent
        endColor: Qt.alpha(AppPalette.darkBackground, 0.95)
    }

    ScrollView {
        id: scroller
        objectName: "fileScannerScroll"
        anchors.fill: parent
        contentWidth: availableWidth

        // Padded on every side, so the column's own height leaves room below it too.
        Item {
            width: scroller.availableWidth
            implicitHeight: content.implicitHeight + 40
            ColumnLayout {
                id: content
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 24

                // Sized by its width, not by a layout that would ask the header for its own.
                Item {
                    Layout.fillWidth: true
                    implicitHeight: header.implicitHeight
                    ScreenHeaderView {
                        id: header
                        width: parent.width
                        spacing: 12
                        iconName: "doc.text.magnifyingglass"
                        title: "FILE SCANNER"
                        titleTracking: 2
                        subtitle: "Scan individual files for threats"
                        subtitleColor: "gray"
                    }
                }

                ScanCard {
                    objectName: "fileCard"
                    outlined: true
                    accent: AppPalette.successGreen
                    RowLayout {
                        Layout.fillWidth: true
                        Symbol { name: "doc.fill"; color: AppPalette.successGreen; size: 18 }
                        Text {
                            text: "SELECT FILE"
                            textFormat: Text.PlainText
                            color: AppPalette.successGreen
                            font.pixelSize: AppFont.caption
                            font.weight: Font.Bold
                            font.letterSpacing: 1
                        }
                        Item { Layout.fillWidth: true }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Text {
                                objectName: "fileNameText"
                                Layout.fillWidth: true
                                text: screen.viewModel.fileName
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                                color: AppPalette.secondaryText
                                font.pixelSize: AppFont.subheadline
                                font.weight: Font.DemiBold
                            }
                            Text {
                                objectName: "fileHintText"
                                text: screen.viewModel.hasSelectedFile ? "Ready to scan" : "Choose a file"
                                textFormat: Text.PlainText
                                color: screen.viewModel.hasSelectedFile ? AppPalette.successGreen : "gray"
                                font.pixelSize: AppFont.caption
                            }
                        }
                        Button {
                            id: browseButton
                            objectName: "browseButton"
                            text: "Browse"
                            leftPadding: 16
                            rightPadding: 16
                            topPadding: 8
                            bottomPadding: 8
                            onClicked: filePicker.open()
                            contentItem: Row {
                                spacing: 6
                                Symbol {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "folder.fill"
                                    color: AppPalette.darkBackground
                                    size: AppFont.caption + 2
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: browseButton.text
                                    textFormat: Text.PlainText
                                    color: AppPalette.darkBackground
                                    font.pixelSize: AppFont.caption
                                    font.weight: Font.DemiBold
                                }
                            }
                            background: Rectangle {
                                radius: 8
                                color: AppPalette.successGreen
                                opacity: browseButton.down ? 0.8 : 1
                            }
                        }
                    }
                }

                ScanCard {
                    objectName: "progressCard"
                    visible: screen.viewModel.isScanning
                    spacing: 12
                    Row {
                        Layout.alignment: Qt.AlignHCenter
                        spacing: 8
                        SpinningSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "gear"
                            color: AppPalette.accentBlue
                            size: AppFont.caption + 4
                            spinning: screen.viewModel.isScanning
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "SCANNING..."
                            textFormat: Text.PlainText
                            color: AppPalette.accentBlue
                            font.pixelSize: AppFont.caption
                            font.weight: Font.Bold
                            font.letterSpacing: 1
                        }
                    }
                    Rectangle {
                        id: progressTrack
                        Layout.fillWidth: true
                        implicitHeight: 8
                        radius: 8
                        color: AppPalette.cardBackground
                        Rectangle {
                            objectName: "progressFill"
                            height: parent.height
                            width: progressTrack.width * screen.viewModel.scanProgress
                            radius: 8
                            color: AppPalette.accentBlue
                        }
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Analyzing file..."
                        textFormat: Text.PlainText
                        color: "gray"
                        font.pixelSize: AppFont.caption2
                    }
                }

                ScanCard {
                    objectName: "resultsCard"
                    visible: screen.viewModel.hasResult && !screen.viewModel.isScanning
                    outlined: true
                    accent: screen.verdictColor
                    RowLayout {
                        spacing: 8
                        Symbol {
                            objectName: "resultSymbol"
                            name: screen.viewModel.resultIsClean ? "checkmark.shield.fill" : "exclamationmark.triangle.fill"
                            color: screen.verdictColor
                            size: AppFont.caption + 6
                        }
                        Text {
                            text: "SCAN RESULTS"
                            textFormat: Text.PlainText
                            color: screen.verdictColor
                            font.pixelSize: AppFont.caption
                            font.weight: Font.Bold
                            font.letterSpacing: 1
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: panel.implicitHeight + 24
                        radius: 8
                        color: Qt.alpha(AppPalette.cardBackground, 0.3)
                        ColumnLayout {
                            id: panel
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 12
                            ResultRow {
                                label: "Status:"
                                value: screen.viewModel.resultStatus
                                valueColor: screen.verdictColor
                                valueObjectName: "statusValue"
                            }
                            ResultRow {
                                visible: screen.viewModel.resultContent.length > 0
                                label: "Content:"
                                value: screen.viewModel.resultContent
                                valueColor: AppPalette.warningAmber
                                valueObjectName: "contentValue"
                            }
                            ResultRow {
                                label: "Threats Found:"
                                value: String(screen.viewModel.resultThreatCount)
                                valueColor: screen.verdictColor
                                valueObjectName: "threatCountValue"
                            }
                            ResultRow {
                                label: "Scan Duration:"
                                value: screen.viewModel.resultDuration
                                valueColor: AppPalette.accentCyan
                                valueObjectName: "durationValue"
                            }
                            Rectangle {
                                visible: threatList.visible
                                Layout.fillWidth: true
                                implicitHeight: 1
                                color: Qt.alpha("gray", 0.3)
                            }
                            ColumnLayout {
                                id: threatList
                                objectName: "threatList"
                                Layout.alignment: Qt.AlignHCenter
                                visible: screen.viewModel.listedThreats.length > 0
                                spacing: 6
                                Text {
                                    text: "Detected Threats:"
                                    textFormat: Text.PlainText
                                    color: AppPalette.dangerRed
                                    font.pixelSize: AppFont.caption
                                    font.weight: Font.Bold
                                }
                                Repeater {
                                    objectName: "threatRows"
                                    model: screen.viewModel.listedThreats
                                    delegate: Row {
                                        id: threatRow
                                        required property string modelData
                                        spacing: 6
                                        Symbol {
                                            anchors.verticalCenter: parent.verticalCenter
                                            name: "exclamationmark.circle.fill"
                                            color: AppPalette.dangerRed
                                            size: 10
                                        }
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: threatRow.modelData
                                            textFormat: Text.PlainText
                                            maximumLineCount: 1
                                            color: "white"
                                            font.pixelSize: AppFont.caption2
                                        }
                                    }
                                }
                                Text {
                                    objectName: "moreThreatsText"
                                    visible: text.length > 0
                                    text: screen.viewModel.moreThreatsText
                                    textFormat: Text.PlainText
                                    color: "gray"
                                    font.pixelSize: AppFont.caption2
                                }
                            }
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    BigButton {
                        objectName: "scanFileButton"
                        text: screen.viewModel.isScanning ? "SCANNING..." : "SCAN FILE"
                        iconName: screen.viewModel.isScanning ? "gear" : "magnifyingglass"
                        spinning: screen.viewModel.isScanning
                        tint: AppPalette.accentBlue
                        enabled: screen.viewModel.hasSelectedFile && !screen.viewModel.isScanning
                        opacity: screen.viewModel.hasSelectedFile ? 1 : 0.5
                        onClicked: screen.viewModel.startFileScan()
                    }
                    BigButton {
                        objectName: "fixThreatsButton"
                        visible: screen.viewModel.resultHasThreats && !screen.viewModel.isScanning
                        text: "FIX THREATS"
                        iconName: "bandage.fill"
                        tint: AppPalette.dangerRed
                        onClicked: {
                            if (screen.viewModel.fixThreats())
                                screen.dismiss()
                        }
                    }
                }

                Item { Layout.preferredHeight: 20 }
            }
        }
    }

    // Any kind of file; the choice replaces the last one and clears its result.
    OpenFilePanel {
        id: filePicker
        objectName: "filePicker"
        presenter: screen
        onAccepted: screen.viewModel.handleFileImport(selectedFile)
    }

    AppAlert {
        id: completionAlert
        objectName: "scanCompleteAlert"
        title: "Scan Complete"
        message: screen.viewModel.alertMessage
        onClosed: screen.viewModel.showResultAlert = false
    }
    Connections {
        target: screen.viewModel
        function onShowResultAlertChanged() {
            if (screen.viewModel.showResultAlert)
                completionAlert.open()
        }
    }
}
