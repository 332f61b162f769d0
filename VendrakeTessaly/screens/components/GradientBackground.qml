import QtQuick
import QtQuick.Shapes
import VendrakeTessaly

// A screen's backdrop: a linear gradient from the top-leading to the bottom-trailing corner.
Shape {
    id: background

    property color startColor: AppPalette.darkBackground
    property color endColor: AppPalette.darkBackground

    ShapePath {
        strokeWidth: -1
        fillGradient: LinearGradient {
            x1: 0
            y1: 0
            x2: background.width
            y2: background.height
            GradientStop { position: 0; color: background.startColor }
            GradientStop { position: 1; color: background.endColor }
        }
        startX: 0
        startY: 0
        PathLine { x: background.width; y: 0 }
        PathLine { x: background.width; y: background.height }
        PathLine { x: 0; y: background.height }
        PathLine { x: 0; y: 0 }
    }
}
