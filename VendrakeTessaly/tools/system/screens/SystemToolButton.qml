import VendrakeTessaly.components

// A row of the system tools hub: the shared hub row with its title in white. The wireless
// tools hub's rows are the same.
ToolItemRow {
    titleColor: "white"
}
