pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import VendrakeTessaly.components

// A modal sheet: a window of its own, transient for the presenter's window, shown while
// `presented` is true and centred over that window at each opening. The window is made at each
// opening and destroyed at each closing, together with the new instance of `content` it shows,
// so the screen's view state starts fresh and a closed sheet keeps nothing: a hidden Qt Quick
// window would keep its render thread, scene graph and graphics memory for as long as it lives.
// The sheet itself is an invisible item of the presenter, which declares it where it declares
// its other items. The presenter sets the minimum size once (a screen's own minimum, see
// AppScreen, can only raise it) and usually aliases its view-state flag to `presented`. A
// component made in script (Qt.createComponent) needs an owner: the loader in the window adopts
// one that has none, and destroys it with the window.
//     property alias showingTools: toolsSheet.presented
//     Sheet { id: toolsSheet; minimumWidth: 500; minimumHeight: 700; content: Component { ToolsView {} } }
Item {
    id: sheet

    property bool presented: false
    property Component content: null
    property int minimumWidth: 0
    property int minimumHeight: 0
    // Null while closed.
    readonly property AppWindow window: opened.window
    // Null while closed, and for content that is not an AppScreen (it then has no top bar).
    readonly property AppScreen screenItem: opened.screen
    readonly property var presenterWindow: sheet.Window.window

    function dismiss() {
        presented = false
    }

    // Shown and hidden here rather than by a binding on `presented`: the screen is built with the
    // window, since it may raise the minimum size, and the window is placed for that size before
    // it shows. Hidden before it is let go: its deletion waits for the event loop.
    function showOrHide() {
        if (presented === !!opened.window)
            return
        if (presented) {
            const shown = frame.createObject(sheet) as AppWindow
            opened.window = shown
            placeOverPresenter(shown)
            shown.visible = true
        } else {
            const closed = opened.window
            closed.visible = false
            opened.window = null
            opened.screen = null
            WindowMemory.releaseAfter(closed)
            closed.destroy()
        }
    }

    // Left to the window manager, a sheet opens wherever its placement policy puts new windows,
    // not necessarily over the window it belongs to: it asks for the middle of that window.
    function placeOverPresenter(shown: AppWindow) {
        // Untyped: the 6.4 compiler reads a QWindow's properties as if it were a value and crashes.
        const presenter = sheet.presenterWindow
        if (!presenter)
            return
        shown.x = presenter.x + Math.round((presenter.width - shown.width) / 2)
        shown.y = presenter.y + Math.round((presenter.height - shown.height) / 2)
    }

    onPresentedChanged: showOrHide()
    Component.onCompleted: showOrHide()

    visible: false

    QtObject {
        id: opened
        property AppWindow window: null
        // The open window's screen, set by that window alone.
        property AppScreen screen: null
    }

    Component {
        id: frame
        AppWindow {
            id: sheetWindow

            readonly property AppScreen screenItem: loader.item as AppScreen
            readonly property bool hasTopBar: !!screenItem
                && (screenItem.navigationTitle.length > 0 || !!screenItem.leadingToolbar || !!screenItem.trailingToolbar)

            transientParent: sheet.presenterWindow
            visible: false
            modality: Qt.WindowModal
            flags: Qt.Dialog
            minimumWidth: sheet.minimumWidth
            minimumHeight: sheet.minimumHeight
            width: minimumWidth
            height: minimumHeight
            color: AppPalette.darkBackground
            // The window list and the task switcher name the app beside the screen, as the main window does.
            title: screenItem && screenItem.windowTitle.length > 0 ? screenItem.windowTitle + " — VendrakeTessaly"
                                                                    : "VendrakeTessaly"

            // Closed by the window manager: the same as dismiss().
            onClosing: sheet.presented = false

            // The screen's toolbar items belong to the screen and go with it; they are shown here.
            Binding {
                target: sheetWindow.screenItem ? sheetWindow.screenItem.leadingToolbar : null
                property: "parent"
                value: leadingSlot
            }
            Binding {
                target: sheetWindow.screenItem ? sheetWindow.screenItem.trailingToolbar : null
                property: "parent"
                value: trailingSlot
            }

            Connections {
                target: sheetWindow.screenItem
                function onDismissRequested() {
                    sheet.dismiss()
                }
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                // Escape does what the screen's confirmation item does (its "Done"); a screen without one
                // is simply closed. Inside the sheet's own window only, so a sheet over a sheet closes alone.
                Shortcut {
                    sequence: "Esc"
                    context: Qt.WindowShortcut
                    enabled: sheet.presented
                    onActivated: {
                        const done = sheetWindow.screenItem ? sheetWindow.screenItem.trailingToolbar : null
                        // A button, by what it has: the item may come from any screen's module.
                        if (done && typeof done["clicked"] === "function") {
                            if (done.enabled)
                                done["clicked"]()
                        } else {
                            sheet.dismiss()
                        }
                    }
                }

                Rectangle {
                    objectName: "sheetTopBar"
                    visible: sheetWindow.hasTopBar
                    Layout.fillWidth: true
                    Layout.preferredHeight: 44
                    color: AppPalette.darkBackground

                    Row {
                        id: leadingSlot
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        anchors.centerIn: parent
                        width: parent.width - 220
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        objectName: "sheetTitle"
                        text: sheetWindow.screenItem ? sheetWindow.screenItem.navigationTitle : ""
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: AppFont.headline
                        font.weight: Font.DemiBold
                    }
                    Row {
                        id: trailingSlot
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Qt.rgba(1, 1, 1, 0.08)
                    }
                }

                Loader {
                    id: loader
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    sourceComponent: sheet.content
                    onLoaded: {
                        const screen = loader.item as AppScreen
                        opened.screen = screen
                        if (!screen)
                            return
                        // Only ever raised, so the presenter's frame stands.
                        if (screen.minimumWidth > sheet.minimumWidth)
                            sheet.minimumWidth = screen.minimumWidth
                        if (screen.minimumHeight > sheet.minimumHeight)
                            sheet.minimumHeight = screen.minimumHeight
                    }
                }
            }
        }
    }
}
