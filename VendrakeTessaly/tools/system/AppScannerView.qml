import VendrakeTessaly.screens.components

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "appScannerView"
    navigationTitle: "App Scanner"
    header.iconName: "square.stack.3d.up.fill"
    header.title: "App Scanner"
    header.titleColor: "white"
    header.subtitle: "Scan installed apps"
}
