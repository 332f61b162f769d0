import VendrakeTessaly.screens.components

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "deviceInfoView"
    navigationTitle: "Device Info"
    header.iconName: "info.circle.fill"
    header.title: "Device Info"
    header.titleColor: "white"
    header.subtitle: "View device details"
}
