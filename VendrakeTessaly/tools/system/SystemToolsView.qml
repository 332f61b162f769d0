import VendrakeTessaly.screens.components

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "systemToolsView"
    navigationTitle: "System Tools"
    header.iconName: "wrench.and.screwdriver.fill"
    header.title: "System Tools"
    header.titleColor: "white"
    header.subtitle: "Device optimization and monitoring"
}
