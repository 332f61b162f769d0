import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly

// Help and support: links to the maker's pages, which open in the user's browser, and the
// support contacts, which open a new e-mail or a call through the desktop's handlers. Nothing
// here closes the sheet but "Done".
AppScreen {
    id: help
    objectName: "helpView"
    navigationTitle: "Help & Support"
    trailingToolbar: Component { DoneToolbarButton { onClicked: help.dismiss() } }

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
    component HelpRow: Button {
        id: helpRow
        property string iconName
        property string title
        property string detail
        property color accent: AppPalette.accentBlue
        property color detailColor: "white"
        property int detailWeight: Font.Normal
        property string trailingSymbol: "chevron.right"
        property color trailingColor: Qt.rgba(0.5, 0.5, 0.5, 0.6)

        // An empty URL is a contact that does not make a link: nothing happens.
        function open(url) {
            if (url.toString().length > 0)
                Qt.openUrlExternally(url)
        }

        Layout.fillWidth: true
        padding: 12
        contentItem: RowLayout {
            spacing: 12
            Rectangle {
                Layout.preferredWidth: 45
                Layout.preferredHeight: 45
                radius: 22.5
                color: Qt.alpha(helpRow.accent, 0.2)
                Symbol {
                    anchors.centerIn: parent
                    name: helpRow.iconName
                    color: helpRow.accent
                    size: 18
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: helpRow.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: "white"
                    font.pixelSize: AppFont.subheadline
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: helpRow.objectName + "Detail"
                    Layout.fillWidth: true
                    text: helpRow.detail
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: helpRow.detailColor
                    font.pixelSize: AppFont.caption
                    font.weight: helpRow.detailWeight
                }
            }
            Symbol {
                name: helpRow.trailingSymbol
                color: helpRow.trailingColor
                size: 12
            }
        }
        background: Rectangle {
            radius: 10
            color: Qt.alpha(AppPalette.cardBackground, 0.4)
            border.width: 1
            border.color: Qt.alpha(helpRow.accent, 0.2)
        }
    }

    component HelpLinkButton: HelpRow {
        property url url
        onClicked: open(url)
    }

    component ContactMethodButton: HelpRow {
        accent: AppPalette.accentPurple
        detailColor: AppPalette.accentPurple
        detailWeight: Font.DemiBold
        trailingSymbol: "arrow.up.right"
        trailingColor: Qt.alpha(AppPalette.accentPurple, 0.6)
    }

    GradientBackground {
        anchors.fill: parent
        endColor: Qt.alpha(AppPalette.darkBackground, 0.95)
    }

    ScrollView {
        id: scroller
        objectName: "helpScroll"
        anchors.fill: parent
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
                        detail: "Manage your active sessions"
                        url: HelpTargets.manageDevicesURL
                    }
                    HelpLinkButton {
                        objectName: "appManualRow"
                        iconName: "book.fill"
                        title: "App Manual"
                        detail: "Complete user guide"
                        url: HelpTargets.appManualURL
                    }
                    HelpLinkButton {
                        objectName: "mainWebsiteRow"
                        iconName: "globe"
                        title: "Main Website"
                        detail: "Visit Vendrake"
                        url: HelpTargets.mainWebsiteURL
                    }
                    HelpLinkButton {
                        objectName: "helpCenterRow"
                        iconName: "questionmark.circle.fill"
                        title: "Help Center"
                        detail: "Frequently asked questions"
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
                        detail: "Data protection & privacy"
                        url: HelpTargets.privacyPolicyURL
                    }
                    HelpLinkButton {
                        objectName: "reportBugRow"
                        iconName: "exclamationmark.triangle.fill"
                        title: "Report a Bug"
                        detail: "Help us improve the app"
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
                        detail: HelpTargets.supportEmailAddress
                        onClicked: open(HelpTargets.emailURL)
                    }
                    ContactMethodButton {
                        objectName: "phoneRow"
                        iconName: "phone.fill"
                        title: "Phone"
                        detail: HelpTargets.supportPhoneNumber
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
}
