import VendrakeTessaly

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "accountView"
    navigationTitle: "Account"
    minimumWidth: 400
    minimumHeight: 450
    header.iconName: "person.circle.fill"
    header.iconColor: AppPalette.warningAmber
    header.title: "Account"
}
