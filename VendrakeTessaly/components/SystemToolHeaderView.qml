import VendrakeTessaly.components

// The header that opens every tool screen (system and wireless tools): the named symbol with
// its glow, the tool's title in the monospaced design and its subtitle, all in white.
//     SystemToolHeaderView { iconName: "memorychip.fill"; title: "RAM Monitor"; subtitle: "Check memory usage" }
ScreenHeaderView {
    titleColor: "white"
    subtitleColor: "white"
}
