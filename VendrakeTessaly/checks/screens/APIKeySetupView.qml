pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.checks
import VendrakeTessaly.components

// The key setup sheet: a masked field for a new key, Save, Delete while a key is stored, and
// Cancel. The stored key is never shown: each opening starts with an empty field. A save or
// delete that did not happen keeps the sheet open and says why; the opener hears only of one
// that did (keySaved, keyDeleted).
AppScreen {
    id: setup
    objectName: "apiKeySetupView"
    navigationTitle: "API Setup"

    // The opener's key status: shows or hides Delete.
    property bool hasAPIKey: false
    signal keySaved()
    signal keyDeleted()

    readonly property APIKeySetupViewModel viewModel: APIKeySetupViewModel {}

    component SetupButton: Button {
        id: setupButton
        property string iconName
        property color foreground
        property color fill

        Layout.fillWidth: true
        padding: 20
        opacity: enabled ? 1 : 0.5
        contentItem: RowLayout {
            Item { Layout.fillWidth: true }
            Symbol {
                visible: setupButton.iconName.length > 0
                name: setupButton.iconName
                size: 20
                color: setupButton.foreground
            }
            Text {
                text: setupButton.text
                color: setupButton.foreground
                font.pixelSize: AppFont.title2
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
        }
        background: Rectangle {
            radius: 12
            color: setupButton.down ? Qt.darker(setupButton.fill, 1.15) : setupButton.fill
        }
    }

    Rectangle {
        anchors.fill: parent
        color: AppPalette.darkBackground
    }

    ScrollView {
        id: scroller
        objectName: "apiSetupScroll"
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 40

            CheckHeader {
                margin: 40
                header.topPadding: 40
                header.bottomPadding: 40
                header.spacing: 20
                header.iconName: "key.fill"
                header.iconSize: 80
                header.title: "Add VirusTotal API Key"
                header.titleSize: 40
                header.subtitle: "Connect your VirusTotal account to enable file scanning"
            }

            CheckCard {
                objectName: "keyCard"
                Layout.leftMargin: 40
                Layout.rightMargin: 40
                padding: 35
                radius: 20
                spacing: 20
                fill: Qt.alpha(AppPalette.cardBackground, 0.3)

                CardCaption {
                    text: "API KEY"
                    font.pixelSize: AppFont.title2
                    font.letterSpacing: 2
                }
                CheckTextField {
                    id: keyField
                    objectName: "keyField"
                    Layout.fillWidth: true
                    Accessible.name: "API Key"
                    echoMode: TextInput.Password
                    // Input methods are told not to learn from it or suggest it elsewhere.
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhHiddenText
                    placeholderText: "Paste your VirusTotal API key..."
                    padding: 20
                    radius: 12
                    font.family: AppFont.fixedFamily
                    font.pixelSize: AppFont.title3
                }
                Text {
                    objectName: "signUpLine"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: "Get your free API key at " + OutsideServiceLinks.virusTotalSignUp
                    color: "white"
                    font.pixelSize: AppFont.title3
                }
                Text {
                    objectName: "errorText"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: setup.viewModel.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppPalette.dangerRed
                    font.pixelSize: AppFont.body
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 40
                Layout.rightMargin: 40
                spacing: 15

                SetupButton {
                    objectName: "saveButton"
                    text: "Save API Key"
                    iconName: "checkmark.circle.fill"
                    foreground: AppPalette.darkBackground
                    fill: AppPalette.successGreen
                    enabled: keyField.text.length > 0
                    onClicked: {
                        if (setup.viewModel.saveAPIKey(keyField.text)) {
                            setup.keySaved()
                            setup.dismiss()
                        }
                    }
                }
                SetupButton {
                    objectName: "deleteButton"
                    visible: setup.hasAPIKey
                    text: "Delete API Key"
                    iconName: "trash.fill"
                    foreground: AppPalette.darkBackground
                    fill: AppPalette.dangerRed
                    onClicked: {
                        if (setup.viewModel.deleteAPIKey()) {
                            keyField.clear()
                            setup.keyDeleted()
                            setup.dismiss()
                        }
                    }
                }
                SetupButton {
                    objectName: "cancelButton"
                    text: "Cancel"
                    foreground: AppPalette.accentBlue
                    fill: Qt.alpha(AppPalette.cardBackground, 0.4)
                    onClicked: setup.dismiss()
                }
            }

            Item { Layout.preferredHeight: 40 }
        }
    }
}
