import VendrakeTessaly.screens.components

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "storageAnalyzerView"
    navigationTitle: "Storage Analyzer"
    header.iconName: "externaldrive.fill"
    header.title: "Storage Analyzer"
    header.titleColor: "white"
    header.subtitle: "Analyze storage usage"
}
