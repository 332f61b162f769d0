import VendrakeTessaly.screens
import VendrakeTessaly.screens.components

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "remediationCenterView"
    header.iconName: "bandage.fill"
    header.iconColor: AppPalette.successGreen
    header.title: "Remediation Center"
    header.subtitle: "Advanced threat removal & quarantine system"
    header.subtitleColor: "gray"
}
