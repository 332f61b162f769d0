import QtQuick
import VendrakeTessaly.components

// A section title of the shield screens ("WHAT IT DOES").
Text {
    color: AppPalette.successGreen
    font.pixelSize: AppFont.caption
    font.weight: Font.Bold
    font.letterSpacing: 1
}
