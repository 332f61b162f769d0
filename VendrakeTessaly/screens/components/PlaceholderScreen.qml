import QtQuick
import VendrakeTessaly.screens.components

// Stands in for a screen whose own features are not in the app yet: its header and a "Done"
// that closes its sheet, so that menus and the dashboard can already present it.
//     PlaceholderScreen { header.iconName: "wifi"; header.title: "Wireless Scans" }
AppScreen {
    id: screen

    property alias header: headerView

    trailingToolbar: DoneToolbarButton { onClicked: screen.dismiss() }

    GradientBackground {
        anchors.fill: parent
        endColor: Qt.alpha(AppPalette.darkBackground, 0.95)
    }
    ScreenHeaderView {
        id: headerView
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
    }
}
