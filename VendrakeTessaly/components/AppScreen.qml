import QtQuick

// Base of every screen shown in a Sheet: the sheet's top bar shows navigationTitle and the
// toolbar items (leading: cancellation items, trailing: confirmation items such as "Done"),
// which the screen declares and the sheet places at the ends of its bar. dismiss() asks whoever presents the screen to close it; a Sheet closes and resets
// the presenter's flag. A screen whose own body sets a minimum size gives it in
// minimumWidth / minimumHeight: the sheet is then at least that large, whatever frame its
// presenter set. The sheet's window is titled after windowTitle: the navigation title, or for a
// screen without one the title it shows at its top.
Item {
    id: screen

    property string navigationTitle
    property string windowTitle: navigationTitle
    property int minimumWidth: 0
    property int minimumHeight: 0
    property Item leadingToolbar: null
    property Item trailingToolbar: null

    signal dismissRequested()

    function dismiss() {
        dismissRequested()
    }
}
