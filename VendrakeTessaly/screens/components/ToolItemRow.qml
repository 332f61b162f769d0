import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly

// The hub row of every menu and hub: a glowing symbol on a tinted disc, a title over a
// description, a chevron, on a card outlined in the icon colour. Clicking runs onClicked like
// any button. Held down for 0.1 s without straying more than 10 points, the row shows its
// pressed state (98 % scale) until the pointer is released or strays; the hold itself runs
// nothing, and a short click activates the row without ever looking pressed.
Button {
    id: row

    property string iconName
    property color iconColor: AppPalette.accentBlue
    property string title
    property string description
    property color titleColor: AppPalette.secondaryText
    property bool isPressed: false

    readonly property int holdInterval: 100
    readonly property real holdSlop: 10
    property point pressOrigin

    Layout.fillWidth: true
    padding: 16
    scale: isPressed ? 0.98 : 1.0
    Behavior on scale { NumberAnimation { duration: 100; easing.type: Easing.InOutQuad } }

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

    contentItem: RowLayout {
        spacing: 16

        Rectangle {
            Layout.preferredWidth: 50
            Layout.preferredHeight: 50
            radius: 25
            color: Qt.alpha(row.iconColor, 0.2)

            Symbol {
                anchors.centerIn: parent
                name: row.iconName
                color: row.iconColor
                size: 24
                AppShadow { shadowColor: row.iconColor; shadowOpacity: 0.6; blur: 8 }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Text {
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: row.titleColor
                font.pixelSize: AppFont.subheadline
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "rowDescription"
                Layout.fillWidth: true
                text: row.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "white"
                font.pixelSize: AppFont.caption
            }
        }
        Symbol {
            name: "chevron.right"
            color: Qt.rgba(0.5, 0.5, 0.5, 0.6)
            size: 12
        }
    }

    background: Rectangle {
        radius: 12
        color: Qt.alpha(AppPalette.cardBackground, 0.4)
        border.width: 1
        border.color: Qt.alpha(row.iconColor, 0.2)
    }

    AppShadow { shadowColor: row.iconColor; shadowOpacity: 0.1; blur: 5; offsetY: 2 }
}
