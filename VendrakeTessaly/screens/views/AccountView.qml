import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.screens
import VendrakeTessaly.components

// The account sheet: who is signed in, permanent deletion of the account (after a
// confirmation) and sign-out. The sheet closes itself once the user is gone; the root view
// then shows the login screen.
AppScreen {
    id: account
    objectName: "accountView"
    navigationTitle: "Account"
    minimumWidth: 400
    minimumHeight: 450
    trailingToolbar: DoneToolbarButton { onClicked: account.dismiss() }

    readonly property AccountViewModel viewModel: AccountViewModel {
        onDismissRequested: account.dismiss()
        onShowDeleteErrorChanged: if (showDeleteError) errorAlert.open()
    }
    property bool showingDeleteConfirmation: false

    onShowingDeleteConfirmationChanged: if (showingDeleteConfirmation) deleteConfirmation.open()

    // The label both buttons share: a symbol and a title on a red bar as wide as the screen.
    component AccountButton: Button {
        id: accountButton

        property string iconName
        property string title
        property color fill: AppPalette.dangerRed

        padding: 16
        Accessible.name: title
        contentItem: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Symbol {
                name: accountButton.iconName
                size: 17
            }
            Text {
                text: accountButton.title
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: AppFont.headline
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
        }
        background: Rectangle {
            radius: 8
            color: accountButton.fill
            // The platform's own pressed feedback.
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: Qt.rgba(0, 0, 0, 0.18)
                visible: accountButton.down
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: AppPalette.darkBackground
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 20

        Rectangle {
            objectName: "accountCard"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 40
            Layout.maximumWidth: account.width - 32
            implicitWidth: Math.max(loggedInLabel.implicitWidth, emailText.implicitWidth) + 32
            implicitHeight: cardColumn.implicitHeight + 32
            radius: 10
            color: AppPalette.cardBackground

            ColumnLayout {
                id: cardColumn
                anchors.fill: parent
                anchors.margins: 16
                spacing: 8
                Text {
                    id: loggedInLabel
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Logged in as:"
                    color: AppPalette.secondaryText
                    font.pixelSize: AppFont.body
                }
                Text {
                    id: emailText
                    objectName: "userEmail"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: account.viewModel.userEmail
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    color: AppPalette.secondaryText
                    font.pixelSize: AppFont.headline
                    font.weight: Font.DemiBold
                }
            }
        }

        Item { Layout.fillHeight: true }

        AccountButton {
            objectName: "deleteAccountButton"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            iconName: "trash.fill"
            title: "Delete Account"
            fill: Qt.alpha(AppPalette.dangerRed, 0.8)
            onClicked: account.showingDeleteConfirmation = true
        }

        Item { Layout.fillHeight: true }

        AccountButton {
            objectName: "logoutButton"
            Layout.fillWidth: true
            Layout.margins: 16
            iconName: "arrow.backward.circle.fill"
            title: "Logout"
            onClicked: account.viewModel.logout()
        }
    }

    AppAlert {
        id: deleteConfirmation
        objectName: "deleteConfirmationAlert"
        title: "Delete Account?"
        message: "Are you sure you want to permanently delete your account? This action cannot be undone. All your data will be removed from our servers."
        buttons: [
            { text: "Cancel", role: "cancel" },
            { text: "Delete", role: "destructive", action: () => account.viewModel.deleteAccount() }
        ]
        onClosed: account.showingDeleteConfirmation = false
    }

    AppAlert {
        id: errorAlert
        objectName: "deleteErrorAlert"
        title: "Error"
        message: account.viewModel.deleteErrorText
        buttons: [{ text: "OK", role: "cancel" }]
        onClosed: account.viewModel.showDeleteError = false
    }
}
