import QtQuick
import QtQuick.Window
import VendrakeTessaly

// The app's one window; its root view is the launch screen.
Window {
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
