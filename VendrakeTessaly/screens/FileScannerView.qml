import VendrakeTessaly.screens
import VendrakeTessaly.screens.components

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "fileScannerView"
    minimumWidth: 600
    minimumHeight: 500
    header.iconName: "doc.text.magnifyingglass"
    header.spacing: 12
    header.title: "FILE SCANNER"
    header.titleTracking: 2
    header.subtitle: "Scan individual files for threats"
    header.subtitleColor: "gray"
}
