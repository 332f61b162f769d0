import VendrakeTessaly.screens.components

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "privacyCheckerView"
    navigationTitle: "Privacy Checker"
    header.iconName: "lock.shield.fill"
    header.title: "Privacy Checker"
    header.titleColor: "white"
    header.subtitle: "Review privacy settings"
}
