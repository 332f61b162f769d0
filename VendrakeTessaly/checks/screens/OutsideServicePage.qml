pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.checks
import VendrakeTessaly.components

// The frame of the four outside-service pages: a header, one sentence, one button that opens
// the service's site in the user's browser, and a card of fixed entries. The pages hold no
// state; the link is handed to the desktop again at every press and the page stays as it is.
AppScreen {
    id: page

    property string headerIcon
    property string headerTitle
    property string headerSubtitle
    property string description
    property string linkSymbol
    property string linkLabel
    property color linkColor
    property url linkTarget
    property string cardTitle
    default property alias entries: entryColumn.data

    trailingToolbar: DoneToolbarButton { onClicked: page.dismiss() }

    Rectangle {
        anchors.fill: parent
        color: AppPalette.darkBackground
    }

    ScrollView {
        id: scroller
        objectName: "outsideServiceScroll"
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 20

            CheckHeader {
                objectName: "pageHeader"
                header.iconName: page.headerIcon
                header.title: page.headerTitle
                header.subtitle: page.headerSubtitle
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 32
                Layout.topMargin: 16
                spacing: 15

                Text {
                    objectName: "pageDescription"
                    Layout.fillWidth: true
                    text: page.description
                    wrapMode: Text.Wrap
                    color: AppPalette.secondaryText
                    font.pixelSize: AppFont.body
                }

                Button {
                    id: linkButton
                    objectName: "linkButton"
                    Layout.fillWidth: true
                    Accessible.name: page.linkLabel
                    padding: 16
                    onClicked: Qt.openUrlExternally(page.linkTarget)
                    contentItem: RowLayout {
                        Item { Layout.fillWidth: true }
                        Symbol { name: page.linkSymbol; size: 16; color: AppPalette.darkBackground }
                        Text {
                            objectName: "linkLabel"
                            text: page.linkLabel
                            color: AppPalette.darkBackground
                            font.pixelSize: AppFont.headline
                            font.weight: Font.DemiBold
                        }
                        Item { Layout.fillWidth: true }
                    }
                    background: Rectangle {
                        radius: 12
                        color: linkButton.down ? Qt.darker(page.linkColor, 1.15) : page.linkColor
                    }
                }

                CheckCard {
                    objectName: "entriesCard"
                    radius: 10
                    spacing: 10
                    fill: Qt.alpha(AppPalette.cardBackground, 0.4)
                    CardCaption { objectName: "cardTitle"; text: page.cardTitle; font.letterSpacing: 0 }
                    ColumnLayout {
                        id: entryColumn
                        Layout.fillWidth: true
                        spacing: 10
                    }
                }
            }

            Item { Layout.fillHeight: true }
        }
    }
}
