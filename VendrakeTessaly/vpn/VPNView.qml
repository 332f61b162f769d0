import VendrakeTessaly.screens.components

// Stands in for the screen until its own features land.
PlaceholderScreen {
    objectName: "vpnView"
    navigationTitle: "Lumirest VPN"
    header.iconName: "network.badge.shield.half.filled"
    header.iconSize: 60
    header.title: "Lumirest VPN"
    header.titleSize: 32
    header.subtitle: "Secure encrypted tunnel for your internet connection"
}
