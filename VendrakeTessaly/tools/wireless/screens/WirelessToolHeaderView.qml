import QtQuick
import VendrakeTessaly.components

// The header of every wireless tool screen: the hub's header with the tool's symbol and texts,
// its subtitle leading-aligned when it wraps.
ScreenHeaderView {
    titleColor: "white"
    subtitleAlignment: Text.AlignLeft
}
