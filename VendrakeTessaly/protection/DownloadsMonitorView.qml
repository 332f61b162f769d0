import VendrakeTessaly.screens.components

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "downloadsMonitorView"
    minimumWidth: 650
    minimumHeight: 700
    header.iconName: "arrow.down.circle.fill"
    header.iconColor: AppPalette.accentCyan
    header.spacing: 12
    header.title: "DOWNLOADS MONITOR"
    header.titleTracking: 2
    header.subtitle: "Real-time threat detection for downloads"
}
