import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.checks
import VendrakeTessaly.components

// The VirusTotal page: whether a key is stored, the way into the key setup and, with a key, a
// scan form. The form's scan sends nothing (see VirusTotalScannerViewModel); the look-ups that
// reach VirusTotal are the file scans', which the stored key switches on.
AppScreen {
    id: page
    objectName: "virusTotalScannerView"
    navigationTitle: "VirusTotal Scanner"
    trailingToolbar: DoneToolbarButton { onClicked: page.dismiss() }

    readonly property VirusTotalScannerViewModel viewModel: VirusTotalScannerViewModel {}
    property alias showingAPISetup: apiSetupSheet.presented

    Rectangle {
        anchors.fill: parent
        color: AppPalette.darkBackground
    }

    ScrollView {
        id: scroller
        objectName: "virusTotalScroll"
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 20

            CheckHeader {
                header.iconName: "magnifyingglass.circle.fill"
                header.title: "VirusTotal API"
                header.subtitle: "Scan files with VirusTotal API"
            }

            CheckCard {
                objectName: "keyStatusCard"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                radius: 10
                fill: Qt.alpha(AppPalette.cardBackground, 0.4)
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Symbol {
                        objectName: "keyStatusIcon"
                        name: page.viewModel.hasAPIKey ? "checkmark.circle.fill" : "xmark.circle.fill"
                        color: page.viewModel.hasAPIKey ? AppPalette.successGreen : AppPalette.dangerRed
                        size: 14
                    }
                    Text {
                        objectName: "keyStatus"
                        text: page.viewModel.hasAPIKey ? "API Connected" : "API Not Connected"
                        color: AppPalette.secondaryText
                        font.pixelSize: AppFont.subheadline
                        font.weight: Font.DemiBold
                    }
                    Item { Layout.fillWidth: true }
                    Button {
                        id: keyButton
                        objectName: "keyButton"
                        text: page.viewModel.hasAPIKey ? "Update" : "Add API"
                        padding: 6
                        leftPadding: 10
                        rightPadding: 10
                        onClicked: page.showingAPISetup = true
                        contentItem: Text {
                            text: keyButton.text
                            color: AppPalette.accentBlue
                            font.pixelSize: AppFont.caption
                            font.weight: Font.DemiBold
                        }
                        background: Rectangle {
                            radius: 6
                            color: Qt.alpha("white", keyButton.down ? 0.16 : 0.08)
                        }
                    }
                }
            }

            CheckCard {
                objectName: "scanForm"
                visible: page.viewModel.hasAPIKey
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                padding: 20
                radius: 12
                spacing: 12
                fill: Qt.alpha(AppPalette.cardBackground, 0.3)
                stroke: Qt.alpha(AppPalette.accentBlue, 0.2)

                CardCaption { text: "FILE TO SCAN" }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    CheckTextField {
                        objectName: "fileField"
                        Layout.fillWidth: true
                        Accessible.name: "File to Scan"
                        placeholderText: "Enter file hash or URL..."
                        text: page.viewModel.fileToScan
                        onTextChanged: page.viewModel.fileToScan = text
                    }
                    ScanSquareButton {
                        objectName: "scanButton"
                        enabled: page.viewModel.canScan
                        busy: page.viewModel.isScanning
                        onClicked: page.viewModel.startVirusTotalScan()
                    }
                }
            }

            CheckCard {
                objectName: "resultCard"
                visible: page.viewModel.hasAPIKey && page.viewModel.scanResult.length > 0
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                padding: 20
                radius: 12
                spacing: 10
                fill: Qt.alpha(AppPalette.cardBackground, 0.3)
                stroke: Qt.alpha(AppPalette.successGreen, 0.2)

                CardCaption { text: "SCAN RESULT" }
                CheckCard {
                    padding: 12
                    radius: 8
                    fill: Qt.alpha(AppPalette.cardBackground, 0.4)
                    Text {
                        objectName: "scanResultText"
                        Layout.fillWidth: true
                        text: page.viewModel.scanResult
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: AppPalette.secondaryText
                        font.pixelSize: AppFont.caption
                    }
                }
            }

            CheckCard {
                objectName: "lockedCard"
                visible: !page.viewModel.hasAPIKey
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                padding: 30
                radius: 12
                spacing: 12
                fill: Qt.alpha(AppPalette.cardBackground, 0.4)

                Symbol {
                    Layout.alignment: Qt.AlignHCenter
                    name: "lock.fill"
                    size: 40
                    color: AppPalette.warningAmber
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "API Key Required"
                    color: AppPalette.secondaryText
                    font.pixelSize: AppFont.subheadline
                    font.weight: Font.DemiBold
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Add your VirusTotal API key to enable scanning"
                    color: "white"
                    font.pixelSize: AppFont.caption
                }
                Button {
                    id: addKeyButton
                    objectName: "addKeyButton"
                    text: "Add API Key"
                    Layout.fillWidth: true
                    padding: 12
                    onClicked: page.showingAPISetup = true
                    contentItem: RowLayout {
                        Item { Layout.fillWidth: true }
                        Symbol { name: "key.fill"; size: 14; color: AppPalette.darkBackground }
                        Text {
                            text: addKeyButton.text
                            color: AppPalette.darkBackground
                            font.pixelSize: AppFont.subheadline
                            font.weight: Font.DemiBold
                        }
                        Item { Layout.fillWidth: true }
                    }
                    background: Rectangle {
                        radius: 8
                        color: addKeyButton.down ? Qt.darker(AppPalette.accentBlue, 1.15) : AppPalette.accentBlue
                    }
                }
            }

            Item { Layout.preferredHeight: 20 }
        }
    }

    Sheet {
        id: apiSetupSheet
        objectName: "apiSetupSheet"
        minimumWidth: 700
        minimumHeight: 800
        content: Component { APIKeySetupView {} }
    }
    // The sheet's screen is made by the sheet: the page hands it its status and hears back here.
    Binding {
        target: apiSetupSheet.screenItem as APIKeySetupView
        property: "hasAPIKey"
        value: page.viewModel.hasAPIKey
    }
    Connections {
        target: apiSetupSheet.screenItem as APIKeySetupView
        function onKeySaved() {
            page.viewModel.hasAPIKey = true
        }
        function onKeyDeleted() {
            page.viewModel.hasAPIKey = false
        }
    }
}
