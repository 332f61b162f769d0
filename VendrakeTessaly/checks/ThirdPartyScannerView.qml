import VendrakeTessaly.screens.components

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "thirdPartyScannerView"
    navigationTitle: "Third-Party Scanners"
    header.iconName: "square.grid.2x2.fill"
    header.title: "Third-Party Scanners"
    header.subtitle: "External security services"
}
