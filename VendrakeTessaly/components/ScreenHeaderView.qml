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
        id: titleText
        objectName: "headerTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(titleLine.implicitWidth, header.width)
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
        id: subtitleText
        objectName: "headerSubtitle"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: header.subtitle.length > 0
        width: Math.min(subtitleLine.implicitWidth, header.width)
        horizontalAlignment: header.subtitleAlignment
        wrapMode: Text.Wrap
        text: header.subtitle
        textFormat: Text.PlainText
        color: header.subtitleColor
        font.pixelSize: AppFont.subheadline
    }

    // Each text is as wide as its one unwrapped line, up to the header's width, and wraps beyond
    // it. The line is measured by a text of its own that is never shown: a wrapping text's own
    // implicit width is worked out from its width, and reading it there is a binding loop.
    Text {
        id: titleLine
        visible: false
        text: header.title
        textFormat: Text.PlainText
        font: titleText.font
    }
    Text {
        id: subtitleLine
        visible: false
        text: header.subtitle
        textFormat: Text.PlainText
        font: subtitleText.font
    }
}
