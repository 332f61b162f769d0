import QtQuick
import QtQuick.Window
import VendrakeTessaly.components

// Every window of the app: the main window and each sheet. The screens colour their own
// controls; this palette is for what the toolkit draws by itself in a window, the open panel
// above all, which would otherwise be light over the dark app. (The controls style keeps its own
// palette and ignores the application's, and a window does not take on the palette of the window
// it belongs to.)
Window {
    palette {
        window: AppPalette.darkBackground
        windowText: AppPalette.secondaryText
        base: AppPalette.cardBackground
        alternateBase: Qt.lighter(AppPalette.cardBackground, 1.25)
        text: AppPalette.secondaryText
        placeholderText: AppPalette.placeholderText
        button: Qt.lighter(AppPalette.cardBackground, 1.5)
        buttonText: AppPalette.secondaryText
        brightText: "white"
        light: Qt.lighter(AppPalette.cardBackground, 1.8)
        midlight: Qt.lighter(AppPalette.cardBackground, 1.4)
        mid: Qt.lighter(AppPalette.cardBackground, 2.6)
        dark: Qt.darker(AppPalette.cardBackground, 1.4)
        shadow: "black"
        highlight: AppPalette.accentBlue
        highlightedText: "white"
        link: AppPalette.accentBlue
        toolTipBase: AppPalette.cardBackground
        toolTipText: AppPalette.secondaryText
    }
}
