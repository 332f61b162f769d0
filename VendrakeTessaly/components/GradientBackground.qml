import QtQuick
import QtQuick.Shapes
import VendrakeTessaly.components

// A screen's backdrop or a card's face: a linear gradient from the top-leading to the
// bottom-trailing corner, optionally with rounded corners and an outline drawn on its edge.
// A shape rather than an effect, so that it also draws under the software renderer.
//     GradientBackground { radius: 12; startColor: c; endColor: Qt.alpha(c, 0.75)
//                          borderWidth: 1; borderColor: Qt.rgba(1, 1, 1, 0.2) }
Shape {
    id: background

    property color startColor: AppPalette.darkBackground
    property color endColor: AppPalette.darkBackground
    property real radius: 0
    property real borderWidth: 0
    property color borderColor: "transparent"

    readonly property real cornerRadius: Math.max(0, Math.min(radius, width / 2, height / 2))

    ShapePath {
        strokeWidth: background.borderWidth > 0 ? background.borderWidth : -1
        strokeColor: background.borderColor
        fillGradient: LinearGradient {
            x1: 0
            y1: 0
            x2: background.width
            y2: background.height
            GradientStop { position: 0; color: background.startColor }
            GradientStop { position: 1; color: background.endColor }
        }
        startX: background.cornerRadius
        startY: 0
        PathLine { x: background.width - background.cornerRadius; y: 0 }
        PathArc {
            x: background.width; y: background.cornerRadius
            radiusX: background.cornerRadius; radiusY: background.cornerRadius
        }
        PathLine { x: background.width; y: background.height - background.cornerRadius }
        PathArc {
            x: background.width - background.cornerRadius; y: background.height
            radiusX: background.cornerRadius; radiusY: background.cornerRadius
        }
        PathLine { x: background.cornerRadius; y: background.height }
        PathArc {
            x: 0; y: background.height - background.cornerRadius
            radiusX: background.cornerRadius; radiusY: background.cornerRadius
        }
        PathLine { x: 0; y: background.cornerRadius }
        PathArc {
            x: background.cornerRadius; y: 0
            radiusX: background.cornerRadius; radiusY: background.cornerRadius
        }
    }
}
