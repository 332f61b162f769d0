import QtQuick
import Qt5Compat.GraphicalEffects

// A shadow or glow in the screens' terms: a colour at an opacity, a blur radius and an offset.
// It is an item's layer effect, switched on only where the scene graph runs shaders: the
// software renderer (offscreen tests) would draw nothing at all for a layered item.
//     layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
//     layer.effect: AppShadow { shadowColor: AppPalette.accentBlue; shadowOpacity: 0.8; blur: 15 }
DropShadow {
    property color shadowColor: "black"
    property real shadowOpacity: 1
    property real blur: 0
    property real offsetX: 0
    property real offsetY: 0

    color: Qt.alpha(shadowColor, shadowColor.a * shadowOpacity)
    radius: blur
    samples: Math.min(1 + 2 * Math.ceil(blur), 99)
    horizontalOffset: offsetX
    verticalOffset: offsetY
    transparentBorder: true
    cached: true
}
