import VendrakeTessaly.screens.components

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "batteryCheckerView"
    navigationTitle: "Battery Checker"
    header.iconName: "battery.100.bolt"
    header.title: "Battery Checker"
    header.titleColor: "white"
    header.subtitle: "Monitor battery health"
}
