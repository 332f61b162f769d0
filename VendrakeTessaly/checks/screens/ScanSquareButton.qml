import QtQuick
import QtQuick.Controls
import VendrakeTessaly.components

// The 44-point square search button beside a check's field; a spinner takes the symbol's
// place while the check runs.
Button {
    id: button

    property bool busy: false

    Accessible.name: "Scan"
    padding: 0
    implicitWidth: 44
    implicitHeight: 44
    // Disabled without running: dimmed as the platform dims a disabled button.
    opacity: enabled || busy ? 1 : 0.5
    contentItem: Item {
        BusyIndicator {
            objectName: "scanBusy"
            anchors.centerIn: parent
            visible: button.busy
            running: button.busy
            padding: 0
            width: 24
            height: 24
            palette.dark: AppPalette.darkBackground
        }
        Symbol {
            anchors.centerIn: parent
            visible: !button.busy
            name: "magnifyingglass"
            size: 17
            color: AppPalette.darkBackground
        }
    }
    background: Rectangle {
        radius: 8
        color: button.down ? Qt.darker(AppPalette.accentBlue, 1.15) : AppPalette.accentBlue
    }
}
