import VendrakeTessaly.screens
import VendrakeTessaly.screens.components

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "fullSystemScanView"
    minimumWidth: 650
    minimumHeight: 550
    header.iconName: "internaldrive.fill"
    header.spacing: 12
    header.title: "FULL SYSTEM SCAN"
    header.titleTracking: 2
    header.subtitle: "Comprehensive system security check"
    header.subtitleColor: "gray"
}
