pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects

// A shadow or glow in the screens' terms — a colour at an opacity, a blur radius and an offset —
// cast by the item it is declared in:
//     Symbol { name: "globe"; AppShadow { shadowColor: AppPalette.accentBlue; shadowOpacity: 0.8; blur: 15 } }
// It is drawn as the item's layer effect, and the layer is switched on only where the scene
// graph runs shaders: under the software renderer (offscreen tests) an item whose layer has an
// effect draws nothing at all, so there the item is drawn plainly, without its shadow.
Item {
    id: shadow

    property color shadowColor: "black"
    property real shadowOpacity: 1
    property real blur: 0
    property real offsetX: 0
    property real offsetY: 0
    // Off, the item is drawn plainly, as under the software renderer.
    property bool active: true

    // Only a carrier for the effect: never drawn, and no layout gives it room.
    visible: false

    Binding {
        target: shadow.parent
        property: "layer.enabled"
        value: shadow.active && shadow.GraphicsInfo.api !== GraphicsInfo.Software
    }
    Binding {
        target: shadow.parent
        property: "layer.effect"
        value: effect
    }

    Component {
        id: effect
        DropShadow {
            color: Qt.alpha(shadow.shadowColor, shadow.shadowColor.a * shadow.shadowOpacity)
            radius: shadow.blur
            samples: Math.min(1 + 2 * Math.ceil(shadow.blur), 99)
            horizontalOffset: shadow.offsetX
            verticalOffset: shadow.offsetY
            transparentBorder: true
            cached: true
        }
    }
}
