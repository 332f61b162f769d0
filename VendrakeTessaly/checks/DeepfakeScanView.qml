import VendrakeTessaly.screens.components

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "deepfakeScanView"
    navigationTitle: "Image Scanner"
    header.iconName: "brain.head.profile"
    header.iconColor: AppPalette.accentPurple
    header.title: "Image Scanner"
    header.subtitle: "AI-powered deepfake detection"
    header.subtitleColor: "gray"
}
