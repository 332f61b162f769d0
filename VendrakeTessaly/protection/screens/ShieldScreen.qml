import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components

// The plan of the shield sheets: the fixed header bar over a scrolling column (spacing 20) that
// opens with the shield's glowing emblem, when it has one, and ends with a flexible space.
//     ShieldScreen { title: "Tessaly AI"; status: "..."; emblemName: "brain.fill"; accent: AppPalette.accentBlue
//                    ShieldCard { ... } }
AppScreen {
    id: screen

    property alias title: headerBar.title
    windowTitle: title
    property alias status: headerBar.status
    property alias statusColor: headerBar.statusColor
    property string emblemName
    property color accent: AppPalette.accentBlue
    // The backdrop runs from darkBackground to this at the bottom-trailing corner.
    property color backgroundEnd: AppPalette.darkBackground
    default property alias content: contentColumn.data

    GradientBackground {
        anchors.fill: parent
        endColor: screen.backgroundEnd
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ShieldHeaderBar {
            id: headerBar
            Layout.fillWidth: true
            onCloseClicked: screen.dismiss()
        }

        ScrollView {
            id: scroller
            objectName: "shieldScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            ColumnLayout {
                width: scroller.availableWidth
                spacing: 20

                Item {
                    objectName: "shieldEmblem"
                    visible: screen.emblemName.length > 0
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    implicitHeight: emblem.height + 40
                    Symbol {
                        id: emblem
                        anchors.centerIn: parent
                        name: screen.emblemName
                        size: 50
                        color: screen.accent
                        AppShadow { shadowColor: screen.accent; shadowOpacity: 0.8; blur: 15 }
                    }
                }
                ColumnLayout {
                    id: contentColumn
                    Layout.fillWidth: true
                    Layout.topMargin: screen.emblemName.length > 0 ? 0 : 16
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    spacing: 20
                }
                Item { Layout.preferredHeight: 20 }
            }
        }
    }
}
