import VendrakeTessaly.components

// The "Done" item of a sheet's top bar (confirmation position): every screen closes its sheet
// through one of these, in its trailingToolbar.
//     trailingToolbar: DoneToolbarButton { onClicked: screen.dismiss() }
ToolbarButton {
    objectName: "doneButton"
    text: "Done"
}
