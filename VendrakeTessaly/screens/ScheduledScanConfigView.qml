import VendrakeTessaly.screens
import VendrakeTessaly.screens.components

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "scheduledScanConfigView"
    minimumWidth: 650
    minimumHeight: 750
    header.iconName: "clock.badge.checkmark.fill"
    header.iconColor: AppPalette.accentPurple
    header.spacing: 12
    header.title: "SCHEDULED SCANS"
    header.titleTracking: 2
    header.subtitle: "Automate your security checks"
}
