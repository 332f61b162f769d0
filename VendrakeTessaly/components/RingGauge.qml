import QtQuick
import QtQuick.Shapes

// A circle trimmed to a share of its length, starting at the top and running clockwise, as a
// stroke of the given colour and width inside the item's square. trim 0 draws nothing, 1 the
// whole ring.
//     RingGauge { width: 150; height: 150; trim: 0.42; color: AppPalette.accentBlue; lineWidth: 8 }
Shape {
    id: gauge

    property real trim: 0
    property color color: "white"
    property real lineWidth: 8
    property int capStyle: ShapePath.FlatCap

    readonly property real radius: (Math.min(width, height) - lineWidth) / 2

    // Drawn smooth under every renderer, the software one of the tests included.
    antialiasing: true

    ShapePath {
        strokeColor: gauge.trim > 0 ? gauge.color : "transparent"
        strokeWidth: gauge.lineWidth
        fillColor: "transparent"
        capStyle: gauge.capStyle
        joinStyle: ShapePath.MiterJoin
        miterLimit: 10

        PathAngleArc {
            centerX: gauge.width / 2
            centerY: gauge.height / 2
            radiusX: gauge.radius
            radiusY: gauge.radius
            startAngle: -90
            sweepAngle: 360 * Math.max(0, Math.min(1, gauge.trim))
        }
    }
}
