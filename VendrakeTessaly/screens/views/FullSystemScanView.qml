pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.screens
import VendrakeTessaly.components

// The full-system scan: start (or cancel) a scan of the home folders and read its totals and
// infected files. The run and everything the screen shows of it live in the view model; this
// file lays the screen out.
AppScreen {
    id: screen
    objectName: "fullSystemScanView"
    windowTitle: header.title
    minimumWidth: 650
    minimumHeight: 550

    readonly property FullSystemScanViewModel viewModel: FullSystemScanViewModel {}
    // Files not read, or read only in part, make a warning, never green.
    readonly property color verdictColor: viewModel.threatsFound >= 1 ? AppPalette.dangerRed
                                        : viewModel.isClean ? AppPalette.successGreen : AppPalette.warningAmber

    leadingToolbar: ToolbarButton {
        objectName: "closeButton"
        Accessible.name: "Close"
        contentItem: Symbol { name: "xmark.circle.fill"; color: AppPalette.accentBlue; size: 24 }
        onClicked: screen.dismiss()
    }

    // A figure over its label, on a card of an equal share of the row.
    component CounterCard: ScanCard {
        id: counter
        property string figure
        property color figureColor
        property string label
        property string figureObjectName
        spacing: 6
        Text {
            objectName: counter.figureObjectName
            Layout.alignment: Qt.AlignHCenter
            text: counter.figure
            textFormat: Text.PlainText
            color: counter.figureColor
            font.family: AppFont.fixedFamily
            font.pixelSize: 32
            font.weight: Font.Bold
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: counter.label
            textFormat: Text.PlainText
            color: "gray"
            font.pixelSize: AppFont.caption
        }
    }

    GradientBackground {
        anchors.fill: parent
        endColor: Qt.alpha(AppPalette.darkBackground, 0.95)
    }

    ScrollView {
        id: scroller
        objectName: "fullSystemScanScroll"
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
                        iconName: "internaldrive.fill"
                        title: "FULL SYSTEM SCAN"
                        titleTracking: 2
                        subtitle: "Comprehensive system security check"
                        subtitleColor: "gray"
                    }
                }

                ScanCard {
                    objectName: "progressCard"
                    outlined: true
                    accent: AppPalette.accentBlue
                    padding: 20
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        RowLayout {
                            Layout.fillWidth: true
                            Text {
                                objectName: "percentText"
                                text: screen.viewModel.percentText
                                textFormat: Text.PlainText
                                color: AppPalette.accentBlue
                                font.pixelSize: AppFont.headline
                                font.weight: Font.Bold
                            }
                            Item { Layout.fillWidth: true }
                            Text {
                                objectName: "statusText"
                                text: screen.viewModel.statusText
                                textFormat: Text.PlainText
                                color: "gray"
                                font.pixelSize: AppFont.caption
                            }
                        }
                        Rectangle {
                            id: progressTrack
                            Layout.fillWidth: true
                            implicitHeight: 12
                            radius: 8
                            color: AppPalette.cardBackground
                            Rectangle {
                                objectName: "progressFill"
                                height: parent.height
                                width: progressTrack.width * Math.max(0, screen.viewModel.scanProgress)
                                radius: 8
                                gradient: Gradient {
                                    orientation: Gradient.Horizontal
                                    GradientStop { position: 0; color: AppPalette.accentBlue }
                                    GradientStop { position: 1; color: AppPalette.successGreen }
                                }
                                Behavior on width { NumberAnimation { duration: 250 } }
                            }
                        }
                    }
                    Row {
                        objectName: "deepScanRow"
                        visible: screen.viewModel.isScanning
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
                            text: "Deep scanning in progress..."
                            textFormat: Text.PlainText
                            color: AppPalette.accentBlue
                            font.pixelSize: AppFont.caption
                        }
                    }
                }

                // A plain row of halves: a RowLayout's spacing here feeds back into the widths
                // of the column and loops the header's bindings.
                Row {
                    id: counterRow
                    Layout.fillWidth: true
                    spacing: 16
                    CounterCard {
                        width: (counterRow.width - counterRow.spacing) / 2
                        figure: String(screen.viewModel.filesScanned)
                        figureColor: AppPalette.accentCyan
                        label: "Files Scanned"
                        figureObjectName: "filesScannedFigure"
                    }
                    CounterCard {
                        width: (counterRow.width - counterRow.spacing) / 2
                        figure: String(screen.viewModel.threatsFound)
                        figureColor: screen.verdictColor
                        label: "Threats Found"
                        figureObjectName: "threatsFoundFigure"
                    }
                }

                ScanCard {
                    objectName: "currentFileCard"
                    visible: screen.viewModel.isScanning && screen.viewModel.currentFile.length > 0
                    outlined: true
                    accent: AppPalette.warningAmber
                    spacing: 8
                    Row {
                        spacing: 6
                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "doc.text.fill"
                            color: AppPalette.warningAmber
                            size: AppFont.caption + 4
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "SCANNING NOW"
                            textFormat: Text.PlainText
                            color: AppPalette.warningAmber
                            font.pixelSize: AppFont.caption
                            font.weight: Font.Bold
                            font.letterSpacing: 1
                        }
                    }
                    Text {
                        objectName: "currentFileText"
                        Layout.fillWidth: true
                        text: screen.viewModel.currentFile
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: "white"
                        font.pixelSize: AppFont.caption
                    }
                }

                ScanCard {
                    objectName: "resultsCard"
                    visible: screen.viewModel.scanComplete && !screen.viewModel.isScanning
                    outlined: true
                    accent: screen.verdictColor
                    RowLayout {
                        spacing: 8
                        Symbol {
                            objectName: "resultSymbol"
                            name: screen.viewModel.isClean ? "checkmark.shield.fill" : "exclamationmark.triangle.fill"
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
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        ResultRow {
                            label: "Status:"
                            value: screen.viewModel.resultStatus
                            valueColor: screen.verdictColor
                            valueObjectName: "statusValue"
                        }
                        ResultRow {
                            label: "Files Scanned:"
                            value: String(screen.viewModel.filesScanned)
                            valueColor: AppPalette.accentCyan
                            valueObjectName: "filesScannedValue"
                        }
                        ResultRow {
                            label: "Threats Found:"
                            value: String(screen.viewModel.threatsFound)
                            valueColor: screen.verdictColor
                            valueObjectName: "threatsFoundValue"
                        }
                        ResultRow {
                            visible: screen.viewModel.filesNotScanned > 0
                            label: "Not Scanned:"
                            value: String(screen.viewModel.filesNotScanned)
                            valueColor: AppPalette.warningAmber
                            valueObjectName: "notScannedValue"
                        }
                        ResultRow {
                            visible: screen.viewModel.filesPartlyScanned > 0
                            label: "Partly Scanned:"
                            value: String(screen.viewModel.filesPartlyScanned)
                            valueColor: AppPalette.warningAmber
                            valueObjectName: "partlyScannedValue"
                        }
                        ResultRow {
                            visible: screen.viewModel.durationText.length > 0
                            label: "Duration:"
                            value: screen.viewModel.durationText
                            valueColor: AppPalette.accentCyan
                            valueObjectName: "durationValue"
                        }
                        Rectangle {
                            visible: infectedList.visible
                            Layout.fillWidth: true
                            implicitHeight: 1
                            color: Qt.alpha("gray", 0.3)
                        }
                        ColumnLayout {
                            id: infectedList
                            objectName: "infectedList"
                            Layout.fillWidth: true
                            visible: screen.viewModel.listedInfectedFiles.length > 0
                            spacing: 6
                            Text {
                                text: "Infected Files:"
                                textFormat: Text.PlainText
                                color: AppPalette.dangerRed
                                font.pixelSize: AppFont.caption
                                font.weight: Font.Bold
                            }
                            Repeater {
                                objectName: "infectedRows"
                                model: screen.viewModel.listedInfectedFiles
                                delegate: RowLayout {
                                    id: infectedRow
                                    required property var modelData
                                    Layout.fillWidth: true
                                    spacing: 6
                                    Symbol {
                                        name: "exclamationmark.circle.fill"
                                        color: AppPalette.dangerRed
                                        size: 10
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: infectedRow.modelData.fileName
                                        textFormat: Text.PlainText
                                        maximumLineCount: 1
                                        elide: Text.ElideMiddle
                                        color: "white"
                                        font.pixelSize: AppFont.caption2
                                    }
                                    Text {
                                        text: "(" + infectedRow.modelData.threatCount + ")"
                                        textFormat: Text.PlainText
                                        color: AppPalette.dangerRed
                                        font.pixelSize: AppFont.caption2
                                    }
                                }
                            }
                            Text {
                                objectName: "moreInfectedText"
                                visible: text.length > 0
                                text: screen.viewModel.moreInfectedText
                                textFormat: Text.PlainText
                                color: "gray"
                                font.pixelSize: AppFont.caption2
                            }
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    BigButton {
                        objectName: "scanButton"
                        text: screen.viewModel.isScanning ? "CANCEL SCAN" : "START SCAN"
                        iconName: screen.viewModel.isScanning ? "xmark.circle.fill" : "play.circle.fill"
                        tint: screen.viewModel.isScanning ? AppPalette.dangerRed : AppPalette.accentBlue
                        onClicked: {
                            if (screen.viewModel.isScanning)
                                screen.viewModel.cancelFullScan()
                            else
                                screen.viewModel.startFullScan()
                        }
                    }
                    BigButton {
                        objectName: "fixAllButton"
                        visible: screen.viewModel.threatsFound >= 1 && screen.viewModel.scanComplete
                                 && !screen.viewModel.isScanning
                        text: "FIX ALL THREATS"
                        iconName: "bandage.fill"
                        tint: AppPalette.successGreen
                        onClicked: {
                            screen.viewModel.fixAllThreats()
                            screen.dismiss()
                        }
                    }
                }

                Item { Layout.preferredHeight: 20 }
            }
        }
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
