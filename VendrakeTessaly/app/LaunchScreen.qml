import QtQuick
import QtQuick.Controls
import VendrakeTessaly
import VendrakeTessaly.components

// The splash: the logo grows and fades in over one second; 2.5 s after the splash came on
// screen, ContentView replaces it for the rest of the window's life. ContentView is built behind
// the splash while it shows, a little at a time, so that it is ready to appear when the splash
// ends instead of stalling the window then.
Item {
    id: root

    property bool isActive: false
    property real logoScale: 0.5
    property real logoOpacity: 0

    function startLaunchAnimation() {
        launchAnimation.start()
        finishTimer.start()
    }

    function finishLaunch() {
        isActive = true
    }

    Component.onCompleted: startLaunchAnimation()

    ParallelAnimation {
        id: launchAnimation
        NumberAnimation { target: root; property: "logoScale"; to: 1.0; duration: 1000; easing.type: Easing.OutCubic }
        NumberAnimation { target: root; property: "logoOpacity"; to: 1.0; duration: 1000; easing.type: Easing.OutCubic }
    }

    // Runs from the moment the splash appears, not from the end of the animation.
    Timer {
        id: finishTimer
        interval: 2500
        onTriggered: root.finishLaunch()
    }

    Rectangle {
        id: splash
        objectName: "launchSplash"
        anchors.fill: parent
        color: "black"
        visible: opacity > 0
        opacity: root.isActive ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }

        Column {
            anchors.centerIn: parent
            spacing: 20

            Image {
                objectName: "launchLogo"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 200
                height: 200
                source: "qrc:/VendrakeTessaly/resources/VendrakeLogo.svg"
                sourceSize.width: 400
                sourceSize.height: 400
                fillMode: Image.PreserveAspectFit
                scale: root.logoScale
                opacity: root.logoOpacity
            }
            Text {
                objectName: "launchTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "VENDRAKE"
                color: AppPalette.accentBlue
                font.family: AppFont.fixedFamily
                font.pixelSize: 32
                font.weight: Font.Black
                font.letterSpacing: 4
                opacity: root.logoOpacity
            }
            Text {
                objectName: "launchSubtitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Tessaly"
                color: AppPalette.successGreen
                font.family: AppFont.fixedFamily
                font.pixelSize: 18
                font.weight: Font.Medium
                font.letterSpacing: 2
                opacity: root.logoOpacity
            }
            Item {
                // 20 points of padding above the spinner
                anchors.horizontalCenter: parent.horizontalCenter
                width: spinner.width
                height: spinner.height + 20
                BusyIndicator {
                    id: spinner
                    objectName: "launchSpinner"
                    y: 20
                    running: !root.isActive
                    scale: 1.5
                    opacity: root.logoOpacity
                    palette.dark: AppPalette.accentBlue
                }
            }
        }
    }

    Loader {
        id: content
        objectName: "contentViewLoader"
        anchors.fill: parent
        asynchronous: true
        visible: root.isActive
        opacity: root.isActive && status === Loader.Ready ? 1 : 0
        sourceComponent: ContentView {}
        Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
    }
}
