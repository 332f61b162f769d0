import VendrakeTessaly.screens.components

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "ramMonitorView"
    navigationTitle: "RAM Monitor"
    header.iconName: "memorychip.fill"
    header.title: "RAM Monitor"
    header.titleColor: "white"
    header.subtitle: "Check memory usage"
}
