import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components

// The hub row of every menu and hub: a glowing symbol on a tinted disc, a title over a
// description, a chevron, on a card outlined in the icon colour. Clicking runs onClicked like
// any button. Held down for 0.1 s without straying more than 10 points, the row shows its
// pressed state (98 % scale) until the pointer is released or strays; the hold itself runs
// nothing, and a short click activates the row without ever looking pressed.
IconTitleCard {
    id: row

    property string description
    property bool isPressed: false

    readonly property int holdInterval: 100
    readonly property real holdSlop: 10
    property point pressOrigin

    Layout.fillWidth: true
    padding: 16
    spacing: 16
    scale: isPressed ? 0.98 : 1.0
    Behavior on scale { NumberAnimation { duration: 100; easing.type: Easing.InOutQuad } }

    iconColor: AppPalette.accentBlue
    iconSize: 24
    discSize: 50
    iconGlowOpacity: 0.6
    iconGlowRadius: 8
    titleColor: AppPalette.secondaryText
    titleObjectName: "rowTitle"
    subtitle: description
    subtitleObjectName: "rowDescription"
    textSpacing: 4
    trailingIconName: "chevron.right"
    trailingIconColor: Qt.rgba(0.5, 0.5, 0.5, 0.6)
    trailingIconSize: 12
    cardRadius: 12

    onPressedChanged: {
        if (pressed) {
            pressOrigin = Qt.point(pressX, pressY)
            holdTimer.restart()
        } else {
            holdTimer.stop()
            isPressed = false
        }
    }
    onPressXChanged: leaveIfStrayed()
    onPressYChanged: leaveIfStrayed()

    function leaveIfStrayed() {
        if (!pressed)
            return
        if (Math.hypot(pressX - pressOrigin.x, pressY - pressOrigin.y) > holdSlop) {
            holdTimer.stop()
            isPressed = false
        }
    }

    Timer {
        id: holdTimer
        interval: row.holdInterval
        onTriggered: row.isPressed = true
    }

    AppShadow { shadowColor: row.iconColor; shadowOpacity: 0.1; blur: 5; offsetY: 2 }
}
