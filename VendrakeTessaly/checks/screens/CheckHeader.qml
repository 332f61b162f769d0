import QtQuick
import QtQuick.Layouts
import VendrakeTessaly.components

// A screen's header as the first item of its column, 16 points in from the top and the sides.
// Sized by a binding rather than by the layout: laid out, the header first gets no width, and a
// wrapped line feeds back into that width.
//     CheckHeader { header.iconName: "globe"; header.title: "Website URL Checker" }
Item {
    id: slot

    property alias header: view
    property real margin: 16

    Layout.fillWidth: true
    implicitHeight: view.implicitHeight + margin

    ScreenHeaderView {
        id: view
        x: slot.margin
        y: slot.margin
        width: slot.width - 2 * slot.margin
    }
}
