import VendrakeTessaly.screens.components

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "urlScannerView"
    navigationTitle: "Website URL Checker"
    header.iconName: "globe"
    header.title: "Website URL Checker"
    header.subtitle: "Scan URLs against threat database"
}
