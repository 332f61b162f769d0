import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components

// The frame of every tool screen: a flat dark background over the whole sheet, and a scrolling
// centred column (spacing 20) that opens with the tool header and ends with a flexible space.
// What a screen declares inside goes between the two; without a toolbar of its own the screen
// gets the "Done" item, which closes its sheet.
//     ToolScreen { navigationTitle: "Device Info"; header.iconName: "info.circle.fill"; ... ColumnLayout { ... } }
AppScreen {
    id: screen

    property alias header: headerView
    default property alias content: contentColumn.data

    trailingToolbar: DoneToolbarButton { onClicked: screen.dismiss() }

    Rectangle {
        anchors.fill: parent
        color: AppPalette.darkBackground
    }

    ScrollView {
        id: scroller
        objectName: "toolScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        ColumnLayout {
            id: outer
            width: scroller.availableWidth
            spacing: 20

            SystemToolHeaderView {
                id: headerView
                objectName: "toolHeader"
                Layout.fillWidth: true
                Layout.topMargin: 16
                Layout.leftMargin: 16
                Layout.rightMargin: 16
            }
            ColumnLayout {
                id: contentColumn
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 20
            }
            Item { Layout.preferredHeight: 16 }
        }
    }
}
