import QtQuick
import VendrakeTessaly
import VendrakeTessaly.components

// The app's main window; its root view is the launch screen.
AppWindow {
    id: window
    visible: true
    width: 960
    height: 820
    minimumWidth: 720
    minimumHeight: 640
    title: "VendrakeTessaly"
    color: "black"

    LaunchScreen {
        anchors.fill: parent
    }
}
