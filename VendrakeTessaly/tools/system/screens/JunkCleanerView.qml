pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components
import VendrakeTessaly.tools.system

// The junk cleaner: the locations found with their sizes, picked by tapping, removed after a
// confirmation. The model decides what may be removed; this screen only shows and asks.
ToolScreen {
    id: screen
    objectName: "junkCleanerView"
    navigationTitle: "Junk File Cleaner"
    header.iconName: "trash.fill"
    header.title: "Junk File Cleaner"
    header.subtitle: "Remove temporary files"

    readonly property JunkCleanerViewModel viewModel: JunkCleanerViewModel {}
    readonly property bool hasItems: viewModel.junkItems.count > 0

    trailingToolbar: DoneAndIconToolbar {
        iconName: "arrow.clockwise"
        iconEnabled: !screen.viewModel.isScanning && !screen.viewModel.isCleaning
        onClicked: screen.dismiss()
        onIconClicked: screen.viewModel.scanForJunk()
    }

    Component.onCompleted: {
        if (!hasItems)
            viewModel.scanForJunk()
    }

    component Progress: ColumnLayout {
        property alias title: progressTitle.text
        Layout.alignment: Qt.AlignHCenter
        Layout.margins: 16
        spacing: 8
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: parent.visible
            palette.dark: AppPalette.warningAmber
        }
        Text {
            id: progressTitle
            Layout.alignment: Qt.AlignHCenter
            color: AppPalette.warningAmber
            font.pixelSize: AppFont.body
        }
    }

    component MessageCard: Rectangle {
        property alias text: messageText.text
        property alias textColor: messageText.color
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        implicitHeight: messageText.implicitHeight + 32
        radius: 8
        color: Qt.alpha(AppPalette.cardBackground, 0.4)
        Text {
            id: messageText
            anchors.fill: parent
            anchors.margins: 16
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppFont.caption
        }
    }

    Progress {
        objectName: "scanningIndicator"
        visible: screen.viewModel.isScanning
        title: "Scanning for junk files..."
    }
    Progress {
        objectName: "cleaningIndicator"
        visible: screen.viewModel.isCleaning
        title: "Cleaning..."
    }

    Rectangle {
        objectName: "totalJunkCard"
        visible: screen.hasItems
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        implicitHeight: totalRow.implicitHeight + 32
        radius: 12
        color: Qt.alpha(AppPalette.cardBackground, 0.4)
        RowLayout {
            id: totalRow
            anchors.fill: parent
            anchors.margins: 16
            ColumnLayout {
                spacing: 4
                Text {
                    text: "Total Junk Found"
                    color: "white"
                    font.pixelSize: AppFont.caption
                }
                Text {
                    objectName: "totalJunkSize"
                    text: screen.viewModel.totalJunkSize
                    color: AppPalette.warningAmber
                    font.family: AppFont.fixedFamily
                    font.pixelSize: 28
                    font.bold: true
                }
            }
            Item { Layout.fillWidth: true }
            Symbol {
                name: "trash.circle.fill"
                color: AppPalette.warningAmber
                size: 50
            }
        }
    }

    MessageCard {
        objectName: "successMessage"
        visible: text.length > 0
        text: screen.viewModel.successMessage
        textColor: AppPalette.successGreen
    }
    MessageCard {
        objectName: "errorMessage"
        visible: text.length > 0
        text: screen.viewModel.errorMessage
        textColor: AppPalette.dangerRed
    }

    // A positioner, not a layout: each scan replaces the rows.
    Column {
        id: rowList
        visible: screen.hasItems
        Layout.fillWidth: true
        Layout.margins: 16
        spacing: 12
        Repeater {
            model: screen.viewModel.junkItems
            delegate: AbstractButton {
                id: rowButton
                required property var model
                required property int index
                // A refused row says why in place of its size and cannot be picked.
                readonly property bool refused: rowButton.model.refusal.length > 0
                objectName: "junkRow" + index
                width: rowList.width
                padding: 12
                enabled: !refused
                Accessible.name: rowButton.model.title
                Accessible.description: refused ? rowButton.model.refusal : rowButton.model.size
                onClicked: screen.viewModel.toggleSelectionAt(index)
                background: Rectangle {
                    radius: 8
                    color: Qt.alpha(AppPalette.cardBackground, 0.4)
                }
                contentItem: RowLayout {
                    spacing: 12
                    Symbol {
                        objectName: "selectionMark"
                        name: rowButton.refused ? "exclamationmark.triangle.fill"
                                                : rowButton.model.isSelected ? "checkmark.circle.fill" : "circle"
                        color: rowButton.refused ? AppPalette.dangerRed
                                                 : rowButton.model.isSelected ? AppPalette.successGreen : "white"
                        size: 20
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Text {
                            text: rowButton.model.title
                            color: "white"
                            font.pixelSize: AppFont.subheadline
                            font.weight: Font.DemiBold
                        }
                        Text {
                            objectName: "junkRowDetail"
                            Layout.fillWidth: true
                            text: rowButton.refused ? rowButton.model.refusal : rowButton.model.size
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: rowButton.refused ? AppPalette.dangerRed : AppPalette.warningAmber
                            font.pixelSize: AppFont.caption
                        }
                    }
                    Symbol {
                        visible: !rowButton.refused
                        name: "chevron.right"
                        color: "white"
                        size: 14
                    }
                }
            }
        }
    }

    AbstractButton {
        objectName: "cleanSelectedButton"
        Accessible.name: "Clean Selected"
        visible: screen.hasItems
        enabled: !screen.viewModel.isCleaning && screen.viewModel.hasSelection
        opacity: enabled ? 1 : 0.5
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        padding: 16
        onClicked: cleanConfirmation.open()
        background: Rectangle {
            radius: 12
            color: AppPalette.warningAmber
        }
        contentItem: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Symbol {
                name: "trash.fill"
                color: AppPalette.darkBackground
                size: 17
            }
            Text {
                text: "Clean Selected"
                color: AppPalette.darkBackground
                font.pixelSize: AppFont.headline
                font.bold: true
            }
            Item { Layout.fillWidth: true }
        }
    }

    ColumnLayout {
        objectName: "emptyState"
        visible: !screen.hasItems && !screen.viewModel.isScanning
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 40
        spacing: 10
        Symbol {
            Layout.alignment: Qt.AlignHCenter
            name: "trash"
            color: "white"
            size: AppFont.largeTitle
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "No junk files scanned yet"
            color: "white"
            font.pixelSize: AppFont.body
        }
        Button {
            objectName: "scanForJunkButton"
            Accessible.name: "Scan for Junk"
            Layout.alignment: Qt.AlignHCenter
            flat: true
            onClicked: screen.viewModel.scanForJunk()
            contentItem: Text {
                text: "Scan for Junk"
                color: AppPalette.warningAmber
                font.pixelSize: AppFont.body
            }
        }
    }

    AppAlert {
        id: cleanConfirmation
        objectName: "cleanConfirmation"
        title: "Clean Junk Files?"
        message: "This will permanently delete the selected junk files. This action cannot be undone."
        buttons: [
            { text: "Cancel", role: "cancel" },
            { text: "Clean", role: "destructive", action: () => screen.viewModel.cleanSelectedItems() }
        ]
    }
}
