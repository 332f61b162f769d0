pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.screens
import VendrakeTessaly.components

// The remediation centre's whitelist dialog, one per opening: the details of the row it was
// opened for and a reason. Confirming whitelists the row in the centre and closes the dialog
// half a second later; Close and Cancel change nothing.
AppScreen {
    id: dialog

    property alias center: whitelist.center

    objectName: "whitelistView"
    navigationTitle: "Whitelist"
    trailingToolbar: ToolbarButton {
        objectName: "whitelistCloseButton"
        text: "Close"
        onClicked: dialog.dismiss()
    }

    // One line of the file details: a gray label, then the value in its colour.
    component DetailLine: RowLayout {
        id: line
        property string label
        property string value
        property color valueColor: AppPalette.accentBlue
        property string valueObjectName
        Layout.fillWidth: true
        Text {
            text: line.label
            textFormat: Text.PlainText
            color: "gray"
            font.pixelSize: AppFont.subheadline
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: line.valueObjectName
            Layout.maximumWidth: 320
            text: line.value
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: line.valueColor
            font.pixelSize: AppFont.subheadline
        }
    }

    // A card of the dialog: a caption over its content.
    component DialogCard: Rectangle {
        id: card
        property string title
        default property alias content: cardColumn.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 40
        radius: 12
        color: Qt.alpha(AppPalette.cardBackground, 0.3)
        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: 20
            spacing: 12
            SectionTitle { text: card.title }
        }
    }

    WhitelistViewModel {
        id: whitelist
        onDismissRequested: dialog.dismiss()
    }

    Rectangle {
        anchors.fill: parent
        color: AppPalette.darkBackground
    }
    ScrollView {
        id: dialogScroller
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: dialogScroller.availableWidth
            spacing: 20

            ScreenHeaderView {
                Layout.fillWidth: true
                Layout.margins: 16
                iconName: "checkmark.shield.fill"
                iconColor: AppPalette.successGreen
                title: "Whitelist File"
            }
            DialogCard {
                objectName: "fileDetailsCard"
                visible: whitelist.hasSelectedThreat
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                title: "FILE DETAILS"
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: details.implicitHeight + 24
                    radius: 8
                    color: Qt.alpha(AppPalette.cardBackground, 0.4)
                    ColumnLayout {
                        id: details
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 10
                        DetailLine { label: "Name:"; value: whitelist.selectedThreat.name; valueObjectName: "detailName" }
                        DetailLine { label: "Type:"; value: whitelist.selectedThreat.type; valueObjectName: "detailType" }
                        DetailLine {
                            label: "Status:"
                            value: whitelist.selectedThreat.status
                            valueColor: AppPalette.successGreen
                            valueObjectName: "detailStatus"
                        }
                    }
                }
            }
            DialogCard {
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                title: "REASON FOR WHITELIST"
                TextArea {
                    objectName: "whitelistReasonField"
                    Accessible.name: "Reason for Whitelist"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 100
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    color: AppPalette.secondaryText
                    font.pixelSize: AppFont.subheadline
                    text: whitelist.whitelistReason
                    onTextChanged: whitelist.whitelistReason = text
                    background: Rectangle {
                        radius: 8
                        color: AppPalette.cardBackground
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 12
                FilledButton {
                    objectName: "confirmWhitelistButton"
                    text: "Confirm Whitelist"
                    iconName: "checkmark.circle.fill"
                    fill: AppPalette.successGreen
                    textSize: AppFont.headline
                    padding: 16
                    onClicked: whitelist.confirmWhitelist()
                }
                FilledButton {
                    objectName: "cancelWhitelistButton"
                    text: "Cancel"
                    fill: Qt.alpha(AppPalette.cardBackground, 0.4)
                    textColor: AppPalette.accentBlue
                    textSize: AppFont.headline
                    padding: 16
                    onClicked: dialog.dismiss()
                }
            }
            Item { Layout.fillHeight: true }
        }
    }
}
