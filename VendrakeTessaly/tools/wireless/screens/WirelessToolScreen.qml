import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components
import VendrakeTessaly.tools.wireless

// What every wireless tool screen is built on: a flat dark background, a scrolling centred
// column (spacing 20) that opens with the tool's header, and "Done". A tool screen puts its
// content into the column below the header.
//     WirelessToolScreen { navigationTitle: "Router Info"; header.iconName: "wifi.router.fill"; ... }
AppScreen {
    id: screen

    property alias header: headerView
    default property alias content: column.data
    // The router and DNS screens pad only above and below.
    property bool horizontalPadding: true

    trailingToolbar: DoneToolbarButton { onClicked: screen.dismiss() }

    // The models name their colours by the palette's names; "gray" is no palette colour.
    function paletteColour(name: string): color {
        return name in AppPalette ? AppPalette[name] : "gray"
    }

    Rectangle {
        anchors.fill: parent
        color: AppPalette.darkBackground
    }

    ScrollView {
        id: scroller
        objectName: "toolScroll"
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            id: column
            x: screen.horizontalPadding ? 16 : 0
            y: 16
            width: scroller.availableWidth - 2 * x
            spacing: 20

            WirelessToolHeaderView {
                id: headerView
                objectName: "toolHeader"
                Layout.fillWidth: true
            }
        }
    }
}
