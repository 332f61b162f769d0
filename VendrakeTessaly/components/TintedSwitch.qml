import QtQuick
import QtQuick.Controls
import VendrakeTessaly.components

// An on/off switch with no label of its own, its track in `tint` while on; the screen names it
// for a screen reader after the label beside it (Accessible.name). The switch shows the
// model's value and hands the user's flips to `toggled`; the model's setter stores and acts,
// so a binding on `checked` stays intact:
//     TintedSwitch { tint: AppPalette.accentPurple; checked: monitor.isEnabled
//                    onToggled: monitor.isEnabled = checked; Accessible.name: "Downloads Monitor" }
Switch {
    id: control

    property color tint: AppPalette.successGreen

    padding: 0
    indicator: Rectangle {
        implicitWidth: 48
        implicitHeight: 28
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: height / 2
        color: control.checked ? control.tint : Qt.alpha("gray", 0.5)
        Rectangle {
            x: control.checked ? parent.width - width - 2 : 2
            y: 2
            width: parent.height - 4
            height: width
            radius: width / 2
            color: "white"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
}
