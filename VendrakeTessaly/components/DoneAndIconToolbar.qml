import QtQuick
import VendrakeTessaly.components

// The two-item toolbar of a tool screen that can run its work again or pause it: an image
// button, then "Done" at the very end of the bar (the confirmation position). As a screen's
// trailingToolbar its clicked() is what "Done" and Escape do. A screen that changes the image
// also says what the button then does, for a screen reader (iconAccessibleName).
//     trailingToolbar: DoneAndIconToolbar {
//         iconName: "arrow.clockwise"
//         onClicked: { model.stopMonitoring(); screen.dismiss() }
//         onIconClicked: model.updateBatteryInfo()
//     }
Row {
    id: toolbar

    property string iconName: "arrow.clockwise"
    property string iconAccessibleName: "Refresh"
    property bool iconEnabled: true

    signal clicked()
    signal iconClicked()

    spacing: 4

    IconToolbarButton {
        objectName: "toolbarIconButton"
        anchors.verticalCenter: parent.verticalCenter
        iconName: toolbar.iconName
        Accessible.name: toolbar.iconAccessibleName
        enabled: toolbar.iconEnabled
        onClicked: toolbar.iconClicked()
    }
    DoneToolbarButton {
        anchors.verticalCenter: parent.verticalCenter
        onClicked: toolbar.clicked()
    }
}
