import VendrakeTessaly.screens.components

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "advancedRealtimeShieldsView"
    header.iconName: "shield.fill"
    header.iconColor: AppPalette.successGreen
    header.title: "Advanced Realtime Shields"
    header.titleSize: 24
    header.subtitle: "Threat detection & protection"
    header.subtitleColor: "gray"
}
