import QtQuick
import QtQuick.Layouts

// An icon by symbol name, tinted with `color` (see SymbolImages.cpp for the table).
Image {
    id: symbol

    property string name
    property color color: "white"
    property bool tinted: true
    property real size: 20

    width: size
    height: size
    // A layout would otherwise size it by its source image, which is twice as large.
    Layout.preferredWidth: size
    Layout.preferredHeight: size
    sourceSize.width: Math.ceil(size * 2)
    sourceSize.height: Math.ceil(size * 2)
    fillMode: Image.PreserveAspectFit
    smooth: true
    source: name.length === 0 ? ""
            : "image://symbol/" + name + (tinted ? "?color=" + encodeURIComponent(color.toString()) : "")
}
