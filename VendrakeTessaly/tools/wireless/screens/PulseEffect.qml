import QtQuick
import VendrakeTessaly.components

// A green ring over its parent that grows to twice the parent's size while fading out, starting
// over every 1.5 s, for as long as isActive is true; while it is false there is no ring at all.
//     Rectangle { width: 8; height: 8; radius: 4; PulseEffect { isActive: scanning } }
Item {
    id: pulse

    property bool isActive: false
    // Where each pulse starts.
    property real startScale: 1.0
    property real startOpacity: 1.0

    anchors.fill: parent

    Rectangle {
        id: ring
        objectName: "pulseRing"
        anchors.fill: parent
        visible: pulse.isActive
        radius: Math.min(width, height) / 2
        color: "transparent"
        border.color: AppPalette.successGreen
        border.width: 1
        scale: pulse.startScale
        opacity: pulse.startOpacity

        ParallelAnimation {
            running: pulse.isActive
            loops: Animation.Infinite
            // Back at the start when it stops, so the next pulse does not begin half-grown.
            onStopped: {
                ring.scale = pulse.startScale
                ring.opacity = pulse.startOpacity
            }
            NumberAnimation { target: ring; property: "scale"; from: pulse.startScale; to: 2.0; duration: 1500; easing.type: Easing.OutQuad }
            NumberAnimation { target: ring; property: "opacity"; from: pulse.startOpacity; to: 0.0; duration: 1500; easing.type: Easing.OutQuad }
        }
    }
}
