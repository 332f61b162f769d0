pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components
import VendrakeTessaly.tools.system

// The privacy checker: one row per protected resource with what the app may use of it. A row
// that was never asked for asks, a refused one opens the desktop's privacy settings, and the
// others do nothing (disabled).
ToolScreen {
    id: screen
    objectName: "privacyCheckerView"
    navigationTitle: "Privacy Checker"
    header.iconName: "lock.shield.fill"
    header.title: "Privacy Checker"
    header.subtitle: "Review privacy settings"

    readonly property PrivacyCheckerViewModel viewModel: PrivacyCheckerViewModel {}

    // A positioner, not a layout: each reading replaces the rows (see the battery checker).
    Column {
        id: rowList
        Layout.fillWidth: true
        Layout.margins: 16
        spacing: 12
        Repeater {
            model: screen.viewModel.permissions
            delegate: AbstractButton {
                id: rowButton
                required property var model
                required property int index
                objectName: "privacyRow" + index
                width: rowList.width
                enabled: model.action.length > 0
                padding: 0
                Accessible.name: rowButton.model.title
                Accessible.description: rowButton.model.status
                contentItem: PrivacyItemView {
                    title: rowButton.model.title
                    status: rowButton.model.status
                    iconName: rowButton.model.icon
                }
            }
            onItemAdded: (index, item) => (item as AbstractButton).clicked.connect(() => screen.viewModel.activate(index))
        }
    }

    AbstractButton {
        objectName: "refreshPermissionsButton"
        Accessible.name: "Refresh Permissions"
        Layout.alignment: Qt.AlignHCenter
        padding: 16
        onClicked: screen.viewModel.checkAllPermissions()
        contentItem: Row {
            spacing: 8
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow.clockwise"
                color: AppPalette.accentBlue
                size: 16
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Refresh Permissions"
                color: AppPalette.accentBlue
                font.pixelSize: AppFont.body
            }
        }
        background: Rectangle {
            radius: 8
            color: Qt.alpha(AppPalette.cardBackground, 0.4)
        }
    }
}
