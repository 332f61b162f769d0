import QtQuick
import VendrakeTessaly.components

// A section's caption in the remediation screens: "DETECTED THREATS", "REMEDIATION LOG", ...
Text {
    textFormat: Text.PlainText
    color: AppPalette.successGreen
    font.pixelSize: AppFont.caption
    font.weight: Font.Bold
    font.letterSpacing: 1
}
