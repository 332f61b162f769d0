import VendrakeTessaly.screens.components

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "wirelessScansView"
    navigationTitle: "Wireless Scans"
    header.iconName: "wifi"
    header.title: "Wireless Scans"
    header.titleColor: "white"
    header.subtitle: "Network analysis and monitoring"
}
