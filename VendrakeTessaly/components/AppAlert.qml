pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components

// An alert with a title, a message and buttons in the given order. Each button is
// { text, role, action }: role "destructive" draws it in dangerRed, "cancel" in gray;
// action (optional) runs after the alert has closed.
Dialog {
    id: alert

    property string message
    property var buttons: [{ text: "OK", role: "default" }]

    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(380, parent ? parent.width - 40 : 380)
    padding: 20
    closePolicy: Popup.NoAutoClose

    // One of `buttons`; chosen() hands over its action. A type of its own rather than an inline
    // delegate: the dialog's contentItem is deferred, and an id inside it would make it immediate.
    component AlertButton: Button {
        id: alertButton
        required property var modelData
        required property int index
        signal chosen(var action)
        objectName: "alertButton" + index
        text: modelData.text
        contentItem: Text {
            text: alertButton.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppFont.body
            font.weight: alertButton.modelData.role === "cancel" ? Font.Normal : Font.DemiBold
            color: alertButton.modelData.role === "destructive" ? AppPalette.dangerRed
                 : alertButton.modelData.role === "cancel" ? AppPalette.secondaryText
                 : AppPalette.accentBlue
        }
        background: Rectangle {
            radius: 8
            color: alertButton.down ? Qt.rgba(1, 1, 1, 0.14) : Qt.rgba(1, 1, 1, 0.06)
        }
        onClicked: alertButton.chosen(alertButton.modelData.action)
    }

    function choose(action) {
        close()
        if (action)
            action()
    }

    background: Rectangle {
        color: AppPalette.cardBackground
        radius: 14
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }
    header: Text {
        objectName: "alertTitle"
        topPadding: 20
        leftPadding: 20
        rightPadding: 20
        text: alert.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: "white"
        font.pixelSize: AppFont.headline
        font.weight: Font.Bold
    }
    contentItem: ColumnLayout {
        spacing: 18
        Text {
            objectName: "alertMessage"
            Layout.fillWidth: true
            visible: alert.message.length > 0
            text: alert.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: AppPalette.secondaryText
            font.pixelSize: AppFont.callout
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Repeater {
                model: alert.buttons
                delegate: AlertButton {
                    Layout.fillWidth: true
                    onChosen: (action) => alert.choose(action)
                }
            }
        }
    }
}
