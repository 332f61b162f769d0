import QtQuick
import VendrakeTessaly.components

// The header most screens start with: a glowing symbol, a title in the monospaced design and a
// subtitle, centred in a column with padding above and below. Screens pass their own sizes,
// colours and spacing; an empty iconName or subtitle leaves that line out.
Column {
    id: header

    property string iconName
    property color iconColor: AppPalette.accentBlue
    property real iconSize: 50
    property real glowOpacity: 0.8
    property real glowRadius: 15
    property string title
    property real titleSize: 28
    property color titleColor: AppPalette.secondaryText
    property real titleTracking: 0
    property string subtitle
    property color subtitleColor: "white"
    property int subtitleAlignment: Text.AlignHCenter

    spacing: 15
    topPadding: 20
    bottomPadding: 20

    Symbol {
        objectName: "headerIcon"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: header.iconName.length > 0
        name: header.iconName
        color: header.iconColor
        size: header.iconSize
        AppShadow { shadowColor: header.iconColor; shadowOpacity: header.glowOpacity; blur: header.glowRadius }
    }
    Text {
        objectName: "headerTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, header.width)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: header.title
        textFormat: Text.PlainText
        color: header.titleColor
        font.family: AppFont.fixedFamily
        font.pixelSize: header.titleSize
        font.weight: Font.Bold
        font.letterSpacing: header.titleTracking
    }
    Text {
        objectName: "headerSubtitle"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: header.subtitle.length > 0
        width: Math.min(implicitWidth, header.width)
        horizontalAlignment: header.subtitleAlignment
        wrapMode: Text.Wrap
        text: header.subtitle
        textFormat: Text.PlainText
        color: header.subtitleColor
        font.pixelSize: AppFont.subheadline
    }
}
