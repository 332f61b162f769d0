import QtQuick
import VendrakeTessaly.components

// A card's title line: caption style, bold, spaced out, in the section colour.
Text {
    color: AppPalette.successGreen
    font.pixelSize: AppFont.caption
    font.weight: Font.Bold
    font.letterSpacing: 1
}
