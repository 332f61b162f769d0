import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.screens
import VendrakeTessaly.components

// Help and support: links to the maker's pages, which open in the user's browser, and the
// support contacts, which open a new e-mail or a call through the desktop's handlers. Nothing
// here closes the sheet but "Done".
AppScreen {
    id: help
    objectName: "helpView"
    navigationTitle: "Help & Support"
    trailingToolbar: DoneToolbarButton { onClicked: help.dismiss() }

    // The last target nothing on this machine would open; empty once one opens. Without it the
    // user would see nothing happen and the reason only on the console.
    property string unopenedTarget

    component HelpHeaderView: ScreenHeaderView {
        iconName: "questionmark.circle.fill"
        title: "Help & Support"
        titleColor: "white"
        subtitle: "Get assistance and find answers"
    }

    // One card: its section title above its rows.
    component HelpCard: Rectangle {
        id: card
        property string title
        property color outline: AppPalette.accentBlue
        default property alias rows: rowColumn.data

        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 32
        radius: 12
        color: Qt.alpha(AppPalette.cardBackground, 0.3)
        border.width: 1
        border.color: Qt.alpha(outline, 0.2)

        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12
            Text {
                text: card.title
                color: AppPalette.successGreen
                font.pixelSize: AppFont.caption
                font.weight: Font.Bold
                font.letterSpacing: 1
            }
            ColumnLayout {
                id: rowColumn
                Layout.fillWidth: true
                spacing: 10
            }
        }
    }

    // The row both kinds share: a badge, a title over a second line, and a trailing symbol.
    component HelpRow: IconTitleCard {
        id: helpRow

        // An empty URL is a contact that does not make a link: nothing happens.
        function open(url) {
            if (url.toString().length > 0)
                help.unopenedTarget = Qt.openUrlExternally(url) ? "" : url.toString() // qmllint disable unqualified
        }

        Layout.fillWidth: true
        padding: 12
        spacing: 12
        iconColor: AppPalette.accentBlue
        iconSize: 18
        discSize: 45
        subtitleObjectName: helpRow.objectName + "Detail"
        trailingIconName: "chevron.right"
        trailingIconColor: Qt.rgba(0.5, 0.5, 0.5, 0.6)
        trailingIconSize: 12
        cardRadius: 10
    }

    component HelpLinkButton: HelpRow {
        property url url
        onClicked: open(url)
    }

    component ContactMethodButton: HelpRow {
        iconColor: AppPalette.accentPurple
        subtitleColor: AppPalette.accentPurple
        subtitleFont: Qt.font({ pixelSize: AppFont.caption, weight: Font.DemiBold })
        trailingIconName: "arrow.up.right"
        trailingIconColor: Qt.alpha(AppPalette.accentPurple, 0.6)
    }

    GradientBackground {
        anchors.fill: parent
        endColor: Qt.alpha(AppPalette.darkBackground, 0.95)
    }

    ScrollView {
        id: scroller
        objectName: "helpScroll"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: unopenedNote.visible ? unopenedNote.top : parent.bottom
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 20

            HelpHeaderView {
                objectName: "helpHeader"
                Layout.fillWidth: true
                Layout.topMargin: 16
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                spacing: 20

                HelpCard {
                    objectName: "quickLinksCard"
                    title: "QUICK LINKS"
                    HelpLinkButton {
                        objectName: "manageDevicesRow"
                        iconName: "laptopcomputer.and.iphone"
                        title: "Manage Devices"
                        subtitle: "Manage your active sessions"
                        url: HelpTargets.manageDevicesURL
                    }
                    HelpLinkButton {
                        objectName: "appManualRow"
                        iconName: "book.fill"
                        title: "App Manual"
                        subtitle: "Complete user guide"
                        url: HelpTargets.appManualURL
                    }
                    HelpLinkButton {
                        objectName: "mainWebsiteRow"
                        iconName: "globe"
                        title: "Main Website"
                        subtitle: "Visit Vendrake"
                        url: HelpTargets.mainWebsiteURL
                    }
                    HelpLinkButton {
                        objectName: "helpCenterRow"
                        iconName: "questionmark.circle.fill"
                        title: "Help Center"
                        subtitle: "Frequently asked questions"
                        url: HelpTargets.helpCenterURL
                    }
                }

                HelpCard {
                    objectName: "legalCard"
                    title: "LEGAL"
                    HelpLinkButton {
                        objectName: "privacyPolicyRow"
                        iconName: "lock.fill"
                        title: "Privacy Policy"
                        subtitle: "Data protection & privacy"
                        url: HelpTargets.privacyPolicyURL
                    }
                    HelpLinkButton {
                        objectName: "reportBugRow"
                        iconName: "exclamationmark.triangle.fill"
                        title: "Report a Bug"
                        subtitle: "Help us improve the app"
                        url: HelpTargets.reportBugURL
                    }
                }

                HelpCard {
                    objectName: "contactCard"
                    title: "CONTACT US"
                    outline: AppPalette.accentPurple
                    ContactMethodButton {
                        objectName: "emailRow"
                        iconName: "envelope.fill"
                        title: "Email"
                        subtitle: HelpTargets.supportEmailAddress
                        onClicked: open(HelpTargets.emailURL)
                    }
                    ContactMethodButton {
                        objectName: "phoneRow"
                        iconName: "phone.fill"
                        title: "Phone"
                        subtitle: HelpTargets.supportPhoneNumber
                        onClicked: open(HelpTargets.phoneURL)
                    }
                }

                Rectangle {
                    objectName: "needHelpNote"
                    Layout.fillWidth: true
                    implicitHeight: noteRow.implicitHeight + 32
                    radius: 10
                    color: Qt.alpha(AppPalette.accentBlue, 0.1)

                    RowLayout {
                        id: noteRow
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 12
                        Symbol {
                            Layout.alignment: Qt.AlignTop
                            name: "info.circle.fill"
                            color: AppPalette.accentBlue
                            size: 20
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Text {
                                text: "Need Help?"
                                color: "white"
                                font.pixelSize: AppFont.subheadline
                                font.weight: Font.Bold
                            }
                            Text {
                                Layout.fillWidth: true
                                text: "Visit our help center or contact our support team. We're here to assist you 24/7."
                                wrapMode: Text.Wrap
                                color: "white"
                                font.pixelSize: AppFont.caption
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: unopenedNote
        objectName: "unopenedNote"
        visible: help.unopenedTarget.length > 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        implicitHeight: unopenedText.implicitHeight + 24
        color: Qt.alpha(AppPalette.warningAmber, 0.15)

        TextEdit {
            id: unopenedText
            objectName: "unopenedText"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            // Selectable, so the address can still be copied by hand.
            readOnly: true
            selectByMouse: true
            text: "Nothing on this machine opens " + help.unopenedTarget
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            color: "white"
            selectionColor: AppPalette.accentBlue
            font.pixelSize: AppFont.caption
        }
    }
}
