import QtQuick
import VendrakeTessaly.components

// A symbol that turns once a second while `spinning`, and stands upright again when it stops.
Symbol {
    id: spinner

    property bool spinning: false

    RotationAnimator on rotation {
        running: spinner.spinning
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        onStopped: spinner.rotation = 0
    }
}
