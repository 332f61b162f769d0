import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.screens
import VendrakeTessaly.components

// What a user who is not signed in sees: the logo and title, the e-mail and password fields
// bound to the view model, its status line and the three buttons that start its operations.
// Everything shown comes from the view model; the screen keeps no state of its own.
Rectangle {
    id: screen
    objectName: "loginScreen"

    required property LoginViewModel viewModel
    readonly property bool hasStatus: viewModel.statusKind !== LoginViewModel.None
    readonly property string status: hasStatus ? viewModel.errorMessage : ""

    color: AppPalette.darkBackground

    // Return in either field does what SECURE LOGIN does, and nothing while it is unavailable.
    function submit() {
        if (loginButton.enabled)
            viewModel.login()
    }

    Flickable {
        id: scroll
        objectName: "loginScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        // At most 600 points wide with 40 points of padding inside, centred, 16 points of
        // padding outside.
        Rectangle {
            id: content
            objectName: "loginColumn"
            width: Math.min(600, scroll.width - 32)
            height: column.implicitHeight + 80
            x: (scroll.width - width) / 2
            color: AppPalette.darkBackground

            ColumnLayout {
                id: column
                x: 40
                y: 40
                width: content.width - 80
                spacing: 20

                Image {
                    objectName: "loginLogo"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 150
                    Layout.preferredHeight: 150
                    Layout.bottomMargin: 10
                    source: "qrc:/VendrakeTessaly/resources/VendrakeLogo.svg"
                    sourceSize.width: 300
                    sourceSize.height: 300
                    fillMode: Image.PreserveAspectFit
                }

                Text {
                    id: title
                    objectName: "loginTitle"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 10
                    text: "Vendrake Tessaly"
                    textFormat: Text.PlainText
                    color: AppPalette.accentBlue
                    font.family: AppFont.fixedFamily
                    font.pixelSize: 30
                    font.weight: Font.Bold
                    AppShadow { shadowColor: AppPalette.accentBlue; shadowOpacity: 0.7; blur: 5 }
                }

                Text {
                    objectName: "loginSubtitle"
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Secure System Login")
                    color: AppPalette.secondaryText
                    font.pixelSize: AppFont.title3
                }

                Rectangle {
                    objectName: "loginSeparator"
                    Layout.fillWidth: true
                    Layout.leftMargin: 40
                    Layout.rightMargin: 40
                    Layout.bottomMargin: 20
                    implicitHeight: 1
                    color: Qt.alpha(AppPalette.accentBlue, 0.4)
                }

                // The status line: shown while the view model has one; drawn in green when it
                // reports a success, in red otherwise. Its text may come from the sign-in
                // service or hold the typed address: plain text only.
                Rectangle {
                    objectName: "loginStatusBox"
                    visible: screen.hasStatus
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: column.width
                    Layout.preferredWidth: Math.min(column.width, statusText.implicitWidth + 40)
                    implicitHeight: statusText.implicitHeight + 20
                    radius: 8
                    color: Qt.alpha(AppPalette.cardBackground, 0.3)

                    Text {
                        id: statusText
                        objectName: "loginStatus"
                        x: 20
                        y: 10
                        width: parent.width - 40
                        text: screen.status
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        color: screen.viewModel.statusColor
                        font.family: AppFont.fixedFamily
                        font.pixelSize: AppFont.subheadline
                    }
                }

                LoginField {
                    objectName: "loginEmailGroup"
                    Layout.fillWidth: true
                    label: qsTr("Email Address")
                    fieldName: "loginEmailField"
                    placeholder: qsTr("Enter email")
                    value: screen.viewModel.email
                    onEdited: (text) => { screen.viewModel.email = text }
                    onAccepted: screen.submit()
                }

                LoginField {
                    objectName: "loginPasswordGroup"
                    Layout.fillWidth: true
                    label: qsTr("Password")
                    fieldName: "loginPasswordField"
                    placeholder: qsTr("Enter password")
                    secure: true
                    value: screen.viewModel.password
                    onEdited: (text) => { screen.viewModel.password = text }
                    onAccepted: screen.submit()
                }

                Button {
                    id: loginButton
                    objectName: "loginButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 20
                    enabled: !screen.viewModel.isLoading
                    text: screen.viewModel.isLoading ? qsTr("ACCESSING...") : qsTr("SECURE LOGIN")
                    padding: 12
                    font.pixelSize: AppFont.headline
                    font.weight: Font.Bold
                    contentItem: Text {
                        text: loginButton.text
                        font: loginButton.font
                        color: AppPalette.darkBackground
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: 8
                        color: AppPalette.successGreen
                        opacity: loginButton.enabled ? (loginButton.down ? 0.8 : 1) : 0.5
                    }
                    onClicked: screen.viewModel.login()
                }

                RowLayout {
                    objectName: "loginLinkRow"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.bottomMargin: 20
                    spacing: 20
                    enabled: !screen.viewModel.isLoading

                    LoginLinkButton {
                        objectName: "forgotPasswordButton"
                        text: qsTr("Forgot Password?")
                        tint: AppPalette.dangerRed
                        onClicked: screen.viewModel.requestPasswordReset()
                    }
                    LoginLinkButton {
                        objectName: "createAccountButton"
                        text: qsTr("Create Account")
                        tint: AppPalette.accentBlue
                        onClicked: screen.viewModel.createAccount()
                    }
                }
            }
        }
    }

    // A caption label above a field; both fields share one look.
    component LoginField: ColumnLayout {
        id: group
        property string label
        property string fieldName
        property string placeholder
        property bool secure: false
        property string value
        signal edited(string text)
        signal accepted()

        spacing: 5

        Text {
            text: group.label
            color: AppPalette.successGreen
            font.pixelSize: AppFont.caption
        }
        TextField {
            id: field
            objectName: group.fieldName
            Layout.fillWidth: true
            Accessible.name: group.label
            text: group.value
            placeholderText: group.placeholder
            echoMode: group.secure ? TextInput.Password : TextInput.Normal
            padding: 10
            color: "gray"
            // Well below the typed text's grey, so an empty field never reads as a filled one.
            placeholderTextColor: Qt.rgba(0.5, 0.5, 0.5, 0.4)
            selectionColor: AppPalette.accentBlue
            font.pixelSize: AppFont.body
            background: Rectangle {
                radius: 8
                color: AppPalette.cardBackground
                border.width: 1
                border.color: field.activeFocus ? Qt.alpha(AppPalette.accentBlue, 0.6)
                                                : Qt.rgba(1, 1, 1, 0.12)
            }
            onTextEdited: group.edited(text)
            onAccepted: group.accepted()
        }
    }

    // A small bordered button in the caption style.
    component LoginLinkButton: Button {
        id: link
        property color tint
        padding: 6
        leftPadding: 10
        rightPadding: 10
        font.pixelSize: AppFont.caption
        contentItem: Text {
            text: link.text
            font: link.font
            color: link.tint
            opacity: link.enabled ? 1 : 0.4
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 5
            color: link.down ? Qt.rgba(1, 1, 1, 0.16) : Qt.rgba(1, 1, 1, 0.08)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.1)
        }
    }
}
