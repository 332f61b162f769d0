pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.components

// A monitor's newest log entries: the first five rows, a line counting the rest, and "Clear".
// Absent while the log is empty. `entries` is the monitor's list model, newest first. A row shows
// the entry's type, its `detailRole` and its time, led by `flaggedSymbol` in dangerRed when the
// entry's `flagRole` holds (always, without one) and by a green check mark otherwise.
ShieldCard {
    id: card

    property string title
    property color tint: AppPalette.accentPurple
    required property var entries
    // "connections": "+ 3 more connections" (plural also for one).
    property string noun
    property string detailRole
    property string flagRole
    property string flaggedSymbol: "exclamationmark.triangle.fill"

    signal clearClicked()

    readonly property int shownRows: Math.min(entries.count, 5)

    visible: entries.count > 0

    RowLayout {
        Layout.fillWidth: true
        CardTitle { text: card.title; color: card.tint }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "clearButton"
            Accessible.name: "Clear"
            flat: true
            padding: 2
            onClicked: card.clearClicked()
            background: Item {}
            contentItem: Row {
                spacing: 4
                Symbol { name: "trash"; size: 12; color: card.tint; anchors.verticalCenter: parent.verticalCenter }
                Text { text: "Clear"; color: card.tint; font.pixelSize: AppFont.caption }
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8
        // A delegate for every entry, shown for the first five: at most a log's hundred, and a new
        // entry makes one delegate instead of five again.
        Repeater {
            model: card.entries
            Rectangle {
                id: row
                required property int index
                // The entry's roles, read by the names the card was given.
                required property var model
                required property string type
                required property date timestamp
                readonly property bool flagged: card.flagRole.length === 0 || model[card.flagRole]

                objectName: "logRow"
                visible: index < card.shownRows
                Layout.fillWidth: true
                implicitHeight: rowContent.implicitHeight + 24
                radius: 8
                color: Qt.alpha(AppPalette.cardBackground, 0.3)

                RowLayout {
                    id: rowContent
                    x: 12
                    y: 12
                    width: row.width - 24
                    spacing: 12
                    Symbol {
                        name: row.flagged ? card.flaggedSymbol : "checkmark.circle.fill"
                        size: 14
                        color: row.flagged ? AppPalette.dangerRed : AppPalette.successGreen
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "logRowType"
                            Layout.fillWidth: true
                            text: row.type
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: "white"
                            font.pixelSize: AppFont.caption
                            font.weight: Font.DemiBold
                        }
                        Text {
                            objectName: "logRowDetail"
                            Layout.fillWidth: true
                            text: row.model[card.detailRole]
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            color: "gray"
                            font.pixelSize: AppFont.caption2
                        }
                        Text {
                            objectName: "logRowTime"
                            text: TimeText.shortTime(row.timestamp)
                            textFormat: Text.PlainText
                            color: "gray"
                            font.pixelSize: AppFont.caption2
                        }
                    }
                }
            }
        }
        Text {
            objectName: "moreEntries"
            Layout.alignment: Qt.AlignHCenter
            visible: card.entries.count > 5
            text: "+ " + (card.entries.count - 5) + " more " + card.noun
            color: "gray"
            font.pixelSize: AppFont.caption2
        }
    }
}
