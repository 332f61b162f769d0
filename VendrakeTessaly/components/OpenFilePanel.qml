import QtQuick
import QtQuick.Dialogs
import VendrakeTessaly.components

// The open panel every screen picks one file with. It is drawn in the window of the screen that
// opens it, in that window's palette, and starts in a folder of the user's: Pictures for images,
// the home folder otherwise. Once the user has moved elsewhere it reopens there.
//     OpenFilePanel { presenter: screen; forImages: true; onAccepted: screen.viewModel.load(selectedFile) }
FileDialog {
    // The screen that opens the panel.
    required property Item presenter
    property bool forImages: false

    fileMode: FileDialog.OpenFile
    currentFolder: forImages ? UserFolders.pictures() : UserFolders.home()
    // Left to itself the panel looks for the window only as it is made, and a screen that a
    // sheet loads is not in its window yet: the panel would open elsewhere, in the toolkit's
    // light colours, and in the folder the app was started from.
    parentWindow: presenter ? presenter.Window.window : null
}
