import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import VendrakeTessaly.components

// A modal sheet: a child window of the presenter's window (Qt makes a Window declared inside an
// item transient for that item's window), shown while `presented` is true and centred over that
// window at each opening. Each opening creates a new instance of `screen`, so its view state
// starts fresh. The presenter sets the minimum size once (a screen's own minimum, see
// AppScreen, can only raise it) and usually aliases its view-state flag to `presented`:
//     property alias showingTools: toolsSheet.presented
//     Sheet { id: toolsSheet; minimumWidth: 500; minimumHeight: 700; content: Component { ToolsView {} } }
AppWindow {
    id: sheet

    property bool presented: false
    property Component content: null
    // Null while closed, and for content that is not an AppScreen (it then has no top bar).
    readonly property AppScreen screenItem: loader.item as AppScreen
    readonly property var presenterWindow: transientParent
    readonly property bool hasTopBar: !!screenItem
        && (screenItem.navigationTitle.length > 0 || !!screenItem.leadingToolbar || !!screenItem.trailingToolbar)

    function dismiss() {
        presented = false
    }

    // Shown and hidden here rather than by a binding on `presented`: the screen is built first,
    // since it may raise the minimum size, and the window is placed for that size before it shows.
    function showOrHide() {
        if (presented === visible)
            return
        if (presented) {
            loader.active = true
            placeOverPresenter()
            visible = true
        } else {
            visible = false
            loader.active = false
        }
    }

    // Left to the window manager, a sheet opens wherever its placement policy puts new windows,
    // not necessarily over the window it belongs to: it asks for the middle of that window.
    function placeOverPresenter() {
        // Untyped: the 6.4 compiler reads a QWindow's properties as if it were a value and crashes.
        const presenter = sheet.presenterWindow
        if (!presenter)
            return
        x = presenter.x + Math.round((presenter.width - width) / 2)
        y = presenter.y + Math.round((presenter.height - height) / 2)
    }

    onPresentedChanged: showOrHide()
    Component.onCompleted: showOrHide()

    visible: false
    modality: Qt.WindowModal
    flags: Qt.Dialog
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
        target: sheet.screenItem ? sheet.screenItem.leadingToolbar : null
        property: "parent"
        value: leadingSlot
    }
    Binding {
        target: sheet.screenItem ? sheet.screenItem.trailingToolbar : null
        property: "parent"
        value: trailingSlot
    }

    Connections {
        target: sheet.screenItem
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
                const done = sheet.screenItem ? sheet.screenItem.trailingToolbar : null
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
            visible: sheet.hasTopBar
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
                text: sheet.screenItem ? sheet.screenItem.navigationTitle : ""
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
            active: false
            sourceComponent: sheet.content
            onLoaded: {
                const screen = loader.item as AppScreen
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
