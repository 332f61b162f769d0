import VendrakeTessaly.screens.components

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "junkCleanerView"
    navigationTitle: "Junk File Cleaner"
    header.iconName: "trash.fill"
    header.title: "Junk File Cleaner"
    header.titleColor: "white"
    header.subtitle: "Remove temporary files"
}
