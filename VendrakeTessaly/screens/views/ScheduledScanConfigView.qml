pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.screens
import VendrakeTessaly.components

// The scheduled-scan settings: the controls write straight into the app's scheduled-scan
// manager, which stores each change and reschedules its reminder at once, so there is nothing
// to save. "RUN SCAN NOW" runs a full scan in the view model; this file lays the screen out.
AppScreen {
    id: screen
    objectName: "scheduledScanConfigView"
    windowTitle: header.title
    minimumWidth: 650
    minimumHeight: 750

    readonly property ScheduledScanConfigViewModel viewModel: ScheduledScanConfigViewModel {}

    // A panel of the screen: full width, its content padded on a faint rounded card.
    component Panel: Rectangle {
        default property alias content: panelColumn.data
        Layout.fillWidth: true
        implicitHeight: panelColumn.implicitHeight + 40
        radius: 16
        color: Qt.alpha(AppPalette.cardBackground, 0.2)
        ColumnLayout {
            id: panelColumn
            anchors.fill: parent
            anchors.margins: 20
            spacing: 16
        }
    }

    // A setting: its symbol and caption in the card's colour over the control.
    component SettingCard: Rectangle {
        id: card
        property string iconName
        property string title
        property color accent: AppPalette.accentBlue
        default property alias content: cardColumn.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 2 * AppMetrics.cardPadding
        radius: AppMetrics.cardRadius
        color: Qt.alpha("gray", 0.2)
        border.width: AppMetrics.outlineWidth
        border.color: Qt.alpha(card.accent, 0.3)
        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: AppMetrics.cardPadding
            spacing: 8
            RowLayout {
                spacing: 6
                Symbol { name: card.iconName; color: card.accent; size: 14 }
                Text {
                    text: card.title
                    textFormat: Text.PlainText
                    color: card.accent
                    font.pixelSize: AppFont.caption
                    font.weight: Font.Bold
                    font.letterSpacing: 1
                }
            }
        }
    }

    // One line of the preview: a label, then its value in green at the end.
    component PreviewRow: RowLayout {
        id: previewRow
        property string label
        property string value
        property string valueObjectName
        Layout.fillWidth: true
        Text {
            text: previewRow.label
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: AppFont.caption
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: previewRow.valueObjectName
            text: previewRow.value
            textFormat: Text.PlainText
            color: AppPalette.successGreen
            font.pixelSize: AppFont.caption
            font.weight: Font.Bold
        }
    }

    // One wheel of the time picker: the chosen number large in the card's colour. It reports
    // a choice only once it is set up: the positions it passes through meanwhile are not one.
    component TimeWheel: Tumbler {
        id: wheel
        property color accent: AppPalette.dangerRed
        property bool ready: false
        signal picked(int value)
        // A wheel told its index before it has laid out its numbers shows the first one.
        Component.onCompleted: {
            positionViewAtIndex(currentIndex, Tumbler.Center)
            ready = true
        }
        onCurrentIndexChanged: if (ready) picked(currentIndex)
        Layout.preferredWidth: 64
        Layout.preferredHeight: 120
        visibleItemCount: 3
        delegate: Text {
            required property int index
            required property var modelData
            text: String(modelData).padStart(2, "0")
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: index === wheel.currentIndex ? wheel.accent : Qt.alpha("white", 0.5)
            font.family: AppFont.fixedFamily
            font.pixelSize: index === wheel.currentIndex ? 22 : 16
            font.weight: index === wheel.currentIndex ? Font.Bold : Font.Normal
        }
    }

    GradientBackground {
        anchors.fill: parent
        endColor: AppPalette.backdropEnd
    }

    ScrollView {
        id: scroller
        objectName: "scheduledScanScroll"
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 24

            // The top bar: only "Close".
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 40
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Item { Layout.fillWidth: true }
                Button {
                    id: closeButton
                    objectName: "closeButton"
                    text: "Close"
                    leftPadding: 20
                    rightPadding: 20
                    topPadding: 10
                    bottomPadding: 10
                    onClicked: screen.dismiss()
                    contentItem: Row {
                        spacing: 8
                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "xmark.circle.fill"
                            color: AppPalette.accentBlue
                            size: 24
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: closeButton.text
                            textFormat: Text.PlainText
                            color: AppPalette.accentBlue
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                        }
                    }
                    background: Rectangle {
                        radius: 25
                        color: AppPalette.cardFillSolid
                        opacity: closeButton.down ? 0.7 : 1
                        AppShadow { shadowColor: AppPalette.accentBlue; shadowOpacity: 0.3; blur: 8 }
                    }
                }
            }

            // Sized by its width, not by a layout that would ask the header for its own.
            Item {
                Layout.fillWidth: true
                implicitHeight: header.implicitHeight
                ScreenHeaderView {
                    id: header
                    width: parent.width
                    spacing: 12
                    iconName: "clock.badge.checkmark.fill"
                    iconColor: AppPalette.accentPurple
                    title: "SCHEDULED SCANS"
                    titleTracking: 2
                    subtitle: "Automate your security checks"
                }
            }

            Panel {
                objectName: "switchPanel"
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: switchRow.implicitHeight + 2 * AppMetrics.cardPadding
                    radius: AppMetrics.cardRadius
                    color: AppPalette.cardFill
                    border.width: AppMetrics.outlineWidth
                    border.color: Qt.alpha(AppPalette.successGreen, 0.3)
                    RowLayout {
                        id: switchRow
                        anchors.fill: parent
                        anchors.margins: AppMetrics.cardPadding
                        ColumnLayout {
                            spacing: AppMetrics.textSpacing
                            Text {
                                text: "SCHEDULED SCANS"
                                textFormat: Text.PlainText
                                color: AppPalette.secondaryText
                                font.pixelSize: AppFont.subheadline
                                font.weight: Font.Bold
                            }
                            Text {
                                objectName: "statusLine"
                                text: screen.viewModel.statusText
                                textFormat: Text.PlainText
                                color: "white"
                                font.pixelSize: AppFont.caption
                            }
                        }
                        Item { Layout.fillWidth: true }
                        Switch {
                            id: enableSwitch
                            objectName: "scheduledScanSwitch"
                            Accessible.name: "Scheduled Scans"
                            scale: 1.1
                            checked: screen.viewModel.isScheduledScanEnabled
                            onToggled: screen.viewModel.isScheduledScanEnabled = checked
                            indicator: Rectangle {
                                implicitWidth: 48
                                implicitHeight: 28
                                x: enableSwitch.leftPadding
                                y: (enableSwitch.height - height) / 2
                                radius: height / 2
                                color: enableSwitch.checked ? AppPalette.successGreen : Qt.alpha("gray", 0.5)
                                Rectangle {
                                    x: enableSwitch.checked ? parent.width - width - 2 : 2
                                    y: 2
                                    width: parent.height - 4
                                    height: width
                                    radius: width / 2
                                    color: "white"
                                    Behavior on x { NumberAnimation { duration: 120 } }
                                }
                            }
                        }
                    }
                }
                Rectangle {
                    objectName: "activeBadge"
                    visible: screen.viewModel.isScheduledScanEnabled
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: activeColumn.implicitWidth + 20
                    implicitHeight: activeColumn.implicitHeight + 20
                    radius: AppMetrics.smallRadius
                    color: Qt.alpha(AppPalette.successGreen, 0.1)
                    Column {
                        id: activeColumn
                        anchors.centerIn: parent
                        spacing: 4
                        Symbol {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: "checkmark.circle.fill"
                            color: AppPalette.successGreen
                            size: 16
                        }
                        Text {
                            text: "Scheduled scans are active"
                            textFormat: Text.PlainText
                            color: AppPalette.successGreen
                            font.pixelSize: AppFont.caption
                        }
                    }
                }
            }

            Panel {
                objectName: "settingsPanel"
                visible: screen.viewModel.isScheduledScanEnabled

                SettingCard {
                    iconName: "repeat"
                    title: "FREQUENCY"
                    accent: AppPalette.accentBlue
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: segments.implicitHeight
                        radius: AppMetrics.smallRadius
                        color: AppPalette.controlFill
                        RowLayout {
                            id: segments
                            anchors.fill: parent
                            spacing: 0
                            Repeater {
                                model: screen.viewModel.frequencies
                                delegate: Button {
                                    id: segment
                                    required property string modelData
                                    required property int index
                                    objectName: "frequencyOption" + index
                                    text: modelData
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    readonly property bool selected: screen.viewModel.scanFrequency === modelData
                                    onClicked: screen.viewModel.scanFrequency = modelData
                                    padding: 8
                                    contentItem: Text {
                                        text: segment.text
                                        textFormat: Text.PlainText
                                        horizontalAlignment: Text.AlignHCenter
                                        color: "white"
                                        font.pixelSize: AppFont.callout
                                        font.weight: segment.selected ? Font.DemiBold : Font.Normal
                                    }
                                    background: Rectangle {
                                        anchors.fill: parent
                                        anchors.margins: 2
                                        radius: 6
                                        color: segment.selected ? Qt.alpha("white", 0.22) : "transparent"
                                    }
                                }
                            }
                        }
                    }
                }

                SettingCard {
                    objectName: "dayCard"
                    visible: screen.viewModel.showsDay
                    iconName: "calendar"
                    title: "DAY OF WEEK"
                    accent: AppPalette.warningAmber
                    ComboBox {
                        id: dayPicker
                        objectName: "dayPicker"
                        Accessible.name: "Day of Week"
                        Layout.fillWidth: true
                        padding: 12
                        model: screen.viewModel.daysOfWeek
                        currentIndex: screen.viewModel.selectedDayIndex
                        onActivated: (index) => screen.viewModel.selectedDay = dayPicker.textAt(index)
                        contentItem: Text {
                            leftPadding: 4
                            text: dayPicker.displayText
                            textFormat: Text.PlainText
                            color: "white"
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: AppFont.body
                        }
                        indicator: Symbol {
                            x: dayPicker.width - width - dayPicker.rightPadding
                            y: (dayPicker.height - height) / 2
                            name: "chevron.right"
                            color: AppPalette.warningAmber
                            size: 12
                            rotation: 90
                        }
                        background: Rectangle {
                            radius: AppMetrics.smallRadius
                            color: AppPalette.controlFill
                        }
                    }
                }

                SettingCard {
                    iconName: "clock.fill"
                    title: "SCAN TIME"
                    accent: AppPalette.dangerRed
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: wheels.implicitHeight + 24
                        radius: AppMetrics.smallRadius
                        color: AppPalette.controlFill
                        RowLayout {
                            id: wheels
                            anchors.centerIn: parent
                            spacing: AppMetrics.iconSpacing
                            TimeWheel {
                                objectName: "hourWheel"
                                Accessible.name: "Hour"
                                model: 24
                                currentIndex: screen.viewModel.scanHour
                                onPicked: (value) => screen.viewModel.scanHour = value
                            }
                            Text {
                                text: ":"
                                color: AppPalette.dangerRed
                                font.family: AppFont.fixedFamily
                                font.pixelSize: 22
                                font.weight: Font.Bold
                            }
                            TimeWheel {
                                objectName: "minuteWheel"
                                Accessible.name: "Minute"
                                model: 60
                                currentIndex: screen.viewModel.scanMinute
                                onPicked: (value) => screen.viewModel.scanMinute = value
                            }
                        }
                    }
                }
            }

            Rectangle {
                objectName: "previewCard"
                visible: screen.viewModel.isScheduledScanEnabled
                Layout.fillWidth: true
                Layout.margins: 20
                implicitHeight: previewColumn.implicitHeight + 2 * AppMetrics.cardPadding
                radius: AppMetrics.cardRadius
                color: AppPalette.cardFill
                border.width: AppMetrics.outlineWidth
                border.color: Qt.alpha(AppPalette.successGreen, 0.2)
                ColumnLayout {
                    id: previewColumn
                    anchors.fill: parent
                    anchors.margins: AppMetrics.cardPadding
                    spacing: AppMetrics.itemSpacing
                    RowLayout {
                        spacing: 6
                        Symbol { name: "calendar.badge.clock"; color: AppPalette.successGreen; size: 14 }
                        Text {
                            text: "SCHEDULE PREVIEW"
                            textFormat: Text.PlainText
                            color: AppPalette.successGreen
                            font.pixelSize: AppFont.caption
                            font.weight: Font.Bold
                            font.letterSpacing: 1
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: previewRows.implicitHeight + 24
                        radius: AppMetrics.boxRadius
                        color: AppPalette.cardFillDense
                        ColumnLayout {
                            id: previewRows
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 8
                            PreviewRow {
                                label: "Frequency:"
                                value: screen.viewModel.scanFrequency
                                valueObjectName: "previewFrequency"
                            }
                            PreviewRow {
                                objectName: "previewDayRow"
                                visible: screen.viewModel.showsDay
                                label: "Day:"
                                value: screen.viewModel.selectedDay
                                valueObjectName: "previewDay"
                            }
                            PreviewRow {
                                label: "Time:"
                                value: screen.viewModel.scanTimeText
                                valueObjectName: "previewTime"
                            }
                        }
                    }
                }
            }

            // While a scan of this screen runs it shows that it is busy and starts nothing.
            Button {
                id: runButton
                objectName: "runScanNowButton"
                text: "RUN SCAN NOW"
                visible: screen.viewModel.isScheduledScanEnabled
                enabled: !screen.viewModel.isScanning
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                padding: 16
                onClicked: screen.viewModel.runScanNow()
                contentItem: RowLayout {
                    spacing: 0
                    Item { Layout.fillWidth: true }
                    Symbol {
                        Layout.rightMargin: 12
                        visible: !screen.viewModel.isScanning
                        name: "play.circle.fill"
                        color: AppPalette.darkBackground
                        size: 20
                    }
                    BusyIndicator {
                        objectName: "scanBusyIndicator"
                        Layout.rightMargin: 12
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        visible: screen.viewModel.isScanning
                        running: visible
                        palette.dark: AppPalette.darkBackground
                    }
                    Text {
                        text: runButton.text
                        textFormat: Text.PlainText
                        color: AppPalette.darkBackground
                        font.pixelSize: AppFont.headline
                        font.weight: Font.Bold
                        font.letterSpacing: 1
                    }
                    Item { Layout.fillWidth: true }
                }
                background: GradientBackground {
                    radius: 12
                    opacity: runButton.enabled ? (runButton.down ? 0.85 : 1) : 0.6
                    startColor: AppPalette.accentPurple
                    endColor: Qt.alpha(AppPalette.accentPurple, 0.8)
                    AppShadow { shadowColor: AppPalette.accentPurple; shadowOpacity: 0.6; blur: 12; offsetY: 6 }
                }
            }

            Rectangle {
                objectName: "infoBox"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                implicitHeight: infoRow.implicitHeight + 24
                radius: AppMetrics.smallRadius
                color: Qt.alpha(AppPalette.accentBlue, 0.1)
                RowLayout {
                    id: infoRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 10
                    Symbol {
                        Layout.alignment: Qt.AlignTop
                        name: "info.circle.fill"
                        color: AppPalette.accentBlue
                        size: 16
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: AppMetrics.textSpacing
                        Text {
                            text: "How It Works"
                            textFormat: Text.PlainText
                            color: AppPalette.secondaryText
                            font.pixelSize: AppFont.caption
                            font.weight: Font.Bold
                        }
                        Text {
                            Layout.fillWidth: true
                            text: "You'll receive notifications at your scheduled time. Tap to run the scan, or it will run automatically when you open the app if overdue."
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: "white"
                            font.pixelSize: AppFont.caption2
                        }
                    }
                }
            }

            Item { Layout.preferredHeight: 20 }
        }
    }

    AppAlert {
        id: completionAlert
        objectName: "scanCompleteAlert"
        title: "Scan Complete"
        message: screen.viewModel.successMessage
        onClosed: screen.viewModel.showSuccessAlert = false
    }
    Connections {
        target: screen.viewModel
        function onShowSuccessAlertChanged() {
            if (screen.viewModel.showSuccessAlert)
                completionAlert.open()
        }
    }
}
