import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components

// The wide action button of the scan sheets: a symbol and a bold title in the backdrop's
// colour on a gradient of `tint`, with a shadow of the same colour. `spinning` turns the
// symbol while work runs.
Button {
    id: big

    property string iconName
    property color tint: AppPalette.accentBlue
    property bool spinning: false

    Layout.fillWidth: true
    padding: 16
    contentItem: RowLayout {
        spacing: 12
        Item { Layout.fillWidth: true }
        SpinningSymbol {
            name: big.iconName
            color: AppPalette.darkBackground
            size: 20
            spinning: big.spinning
        }
        Text {
            text: big.text
            textFormat: Text.PlainText
            color: AppPalette.darkBackground
            font.pixelSize: AppFont.headline
            font.weight: Font.Bold
            font.letterSpacing: 1
        }
        Item { Layout.fillWidth: true }
    }
    background: GradientBackground {
        radius: 12
        opacity: big.down ? 0.85 : 1
        startColor: big.tint
        endColor: Qt.alpha(big.tint, 0.8)
        AppShadow { shadowColor: big.tint; shadowOpacity: 0.6; blur: 12; offsetY: 6 }
    }
}
