import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components

// A card that is a button: a symbol on a round disc, a title over a subtitle and, at the end
// of the line, an optional symbol (a chevron, an arrow), on a rounded card outlined in the
// icon colour. Every size, colour, opacity and font is the caller's; a caller whose card has a
// face of its own (a gradient, a shadow) sets `background` as on any button. A screen reader
// says the title and the subtitle.
//     IconTitleCard { iconName: "globe"; iconColor: AppPalette.accentBlue; iconSize: 18
//                     discSize: 45; title: "Main Website"; subtitle: "Visit Vendrake" }
Button {
    id: card

    property string iconName
    property color iconColor: "white"
    property real iconSize: 24
    property real discSize: 50
    property color discColor: Qt.alpha(iconColor, 0.2)
    // A glow of the icon's colour around the symbol; none at opacity 0.
    property real iconGlowOpacity: 0
    property real iconGlowRadius: 0

    property string title
    property color titleColor: "white"
    property font titleFont: Qt.font({ pixelSize: AppFont.subheadline, weight: Font.DemiBold })
    property string titleObjectName

    property string subtitle
    property color subtitleColor: "white"
    property real subtitleOpacity: 1
    property font subtitleFont: Qt.font({ pixelSize: AppFont.caption })
    property string subtitleObjectName
    property real textSpacing: 2

    // An empty name leaves the end of the line empty.
    property string trailingIconName
    property color trailingIconColor: "white"
    property real trailingIconSize: 12

    property real cardRadius: 12
    property color cardColor: AppPalette.cardFill
    property color borderColor: Qt.alpha(iconColor, 0.2)

    spacing: 12
    Accessible.name: title
    Accessible.description: subtitle

    contentItem: RowLayout {
        spacing: card.spacing

        Rectangle {
            Layout.preferredWidth: card.discSize
            Layout.preferredHeight: card.discSize
            radius: card.discSize / 2
            color: card.discColor

            Symbol {
                anchors.centerIn: parent
                name: card.iconName
                color: card.iconColor
                size: card.iconSize
                AppShadow {
                    active: card.iconGlowOpacity > 0
                    shadowColor: card.iconColor
                    shadowOpacity: card.iconGlowOpacity
                    blur: card.iconGlowRadius
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: card.textSpacing

            Text {
                objectName: card.titleObjectName
                Layout.fillWidth: true
                text: card.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: card.titleColor
                font: card.titleFont
            }
            Text {
                objectName: card.subtitleObjectName
                Layout.fillWidth: true
                text: card.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: card.subtitleColor
                opacity: card.subtitleOpacity
                font: card.subtitleFont
            }
        }
        Symbol {
            visible: card.trailingIconName.length > 0
            name: card.trailingIconName
            color: card.trailingIconColor
            size: card.trailingIconSize
        }
    }

    background: Rectangle {
        radius: card.cardRadius
        color: card.cardColor
        border.width: 1
        border.color: card.borderColor
    }
}
