pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.screens
import VendrakeTessaly.components

// The remediation centre: the threats handed over since the app started, one row each, with
// Remove and Whitelist, three counters, the screen's log and a banner. The list, the log and
// every delay live in the view model, made afresh at each opening; this file lays them out.
AppScreen {
    id: centre
    objectName: "remediationCenterView"
    windowTitle: topBarTitle.text

    readonly property RemediationCenterViewModel viewModel: RemediationCenterViewModel {}

    component RemediationCenterHeaderView: Column {
        spacing: 15
        topPadding: 20
        bottomPadding: 20

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 130
            height: 130
            Repeater {
                model: [
                    { diameter: 100, color: AppPalette.dangerRed },
                    { diameter: 80, color: AppPalette.accentBlue },
                    { diameter: 60, color: AppPalette.successGreen }
                ]
                delegate: Rectangle {
                    required property var modelData
                    anchors.centerIn: parent
                    width: modelData.diameter
                    height: modelData.diameter
                    radius: width / 2
                    color: "transparent"
                    border.width: 2
                    border.color: Qt.alpha(modelData.color, 0.3)
                }
            }
            // Two glows: the outer item casts the red one around the green one.
            Item {
                anchors.centerIn: parent
                width: badgeSymbols.width
                height: badgeSymbols.height
                AppShadow { shadowColor: AppPalette.dangerRed; shadowOpacity: 0.6; blur: 8 }
                Item {
                    id: badgeSymbols
                    width: 44
                    height: 50
                    AppShadow { shadowColor: AppPalette.successGreen; shadowOpacity: 0.8; blur: 15 }
                    Symbol {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 0
                        name: "bandage.fill"
                        color: AppPalette.successGreen
                        size: 32
                    }
                    Symbol {
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.horizontalCenterOffset: 12
                        y: 34 - 16
                        name: "shield.slash.fill"
                        color: AppPalette.dangerRed
                        size: 16
                    }
                }
            }
        }
        ScreenHeaderView {
            width: parent.width
            topPadding: 0
            bottomPadding: 0
            title: "Remediation Center"
            subtitle: "Advanced threat removal & quarantine system"
            subtitleColor: "gray"
        }
    }

    component StatBoxView: Rectangle {
        id: box

        property string label
        property string value
        property string icon
        property color tint: AppPalette.accentBlue

        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: boxColumn.implicitHeight + 2 * AppMetrics.cardPadding
        radius: AppMetrics.cardRadius
        color: AppPalette.cardFill
        border.width: AppMetrics.outlineWidth
        border.color: Qt.alpha(box.tint, 0.2)

        Column {
            id: boxColumn
            anchors.centerIn: parent
            spacing: AppMetrics.iconSpacing
            Symbol {
                anchors.horizontalCenter: parent.horizontalCenter
                name: box.icon
                color: box.tint
                size: 24
            }
            Text {
                objectName: "statValue"
                anchors.horizontalCenter: parent.horizontalCenter
                text: box.value
                textFormat: Text.PlainText
                color: AppPalette.secondaryText
                font.pixelSize: AppFont.headline
                font.weight: Font.Bold
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: box.label
                textFormat: Text.PlainText
                color: "gray"
                font.pixelSize: AppFont.caption2
            }
        }
    }

    component ThreatItemView: Rectangle {
        id: row

        required property string threatId
        required property string name
        required property string type
        required property string status
        required property string severity
        required property color severityColor
        required property string timeText

        signal removeClicked()
        signal whitelistClicked()

        objectName: "threatRow"
        Layout.fillWidth: true
        Layout.margins: AppMetrics.screenMargin
        implicitHeight: rowColumn.implicitHeight + 24
        radius: AppMetrics.boxRadius
        color: AppPalette.cardFill
        border.width: AppMetrics.outlineWidth
        border.color: Qt.alpha(row.severityColor, 0.2)

        ColumnLayout {
            id: rowColumn
            anchors.fill: parent
            anchors.margins: 12
            spacing: AppMetrics.itemSpacing

            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: AppMetrics.textSpacing
                    Text {
                        objectName: "threatName"
                        Layout.fillWidth: true
                        text: row.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: AppPalette.secondaryText
                        font.pixelSize: AppFont.subheadline
                        font.weight: Font.DemiBold
                    }
                    RowLayout {
                        spacing: AppMetrics.iconSpacing
                        Text {
                            objectName: "threatType"
                            text: row.type
                            textFormat: Text.PlainText
                            color: "gray"
                            font.pixelSize: AppFont.caption
                        }
                        Text {
                            objectName: "threatStatus"
                            text: row.status
                            textFormat: Text.PlainText
                            color: AppPalette.successGreen
                            font.pixelSize: AppFont.caption
                            font.weight: Font.DemiBold
                        }
                    }
                }
                ColumnLayout {
                    Layout.alignment: Qt.AlignTop
                    spacing: AppMetrics.textSpacing
                    Rectangle {
                        objectName: "severityBadge"
                        Layout.alignment: Qt.AlignRight
                        implicitWidth: severityText.implicitWidth + 12
                        implicitHeight: severityText.implicitHeight + 12
                        radius: AppMetrics.badgeRadius
                        color: row.severityColor
                        Text {
                            id: severityText
                            anchors.centerIn: parent
                            text: row.severity
                            textFormat: Text.PlainText
                            color: AppPalette.darkBackground
                            font.pixelSize: AppFont.caption2
                            font.weight: Font.Bold
                        }
                    }
                    Text {
                        objectName: "threatTime"
                        Layout.alignment: Qt.AlignRight
                        text: row.timeText
                        textFormat: Text.PlainText
                        color: "gray"
                        font.pixelSize: AppFont.caption2
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                FilledButton {
                    objectName: "removeButton"
                    text: "Remove"
                    iconName: "trash.fill"
                    fill: AppPalette.dangerRed
                    textSize: AppFont.caption
                    padding: 8
                    radius: 6
                    onClicked: row.removeClicked()
                }
                FilledButton {
                    objectName: "whitelistButton"
                    text: "Whitelist"
                    iconName: "checkmark.shield.fill"
                    fill: AppPalette.successGreen
                    textSize: AppFont.caption
                    padding: 8
                    radius: 6
                    onClicked: row.whitelistClicked()
                }
            }
        }
    }

    // Appears at once and leaves sliding up and fading, as a hide inside an animation does.
    component NotificationBannerView: Rectangle {
        id: banner

        property string message
        property bool isShowing: false
        // How far it has slid up out of view.
        property real shift: height + AppMetrics.screenMargin
        signal closeClicked()

        implicitHeight: bannerRow.implicitHeight + 2 * AppMetrics.cardPadding
        radius: AppMetrics.cardRadius
        color: AppPalette.cardFillSolid
        border.width: AppMetrics.outlineWidth
        border.color: Qt.alpha(AppPalette.accentBlue, 0.3)
        opacity: 0
        visible: opacity > 0
        transform: Translate { y: -banner.shift }
        states: State {
            name: "shown"
            when: banner.isShowing
            PropertyChanges { target: banner; opacity: 1; shift: 0 }
        }
        transitions: Transition {
            from: "shown"
            to: ""
            NumberAnimation { properties: "opacity,shift"; duration: 350; easing.type: Easing.InOutQuad }
        }
        AppShadow { shadowColor: AppPalette.accentBlue; shadowOpacity: 0.3; blur: 8 }

        RowLayout {
            id: bannerRow
            anchors.fill: parent
            anchors.margins: AppMetrics.cardPadding
            spacing: AppMetrics.itemSpacing
            Symbol {
                name: "bell.badge.fill"
                color: AppPalette.accentBlue
                size: 20
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    text: "Notification"
                    textFormat: Text.PlainText
                    color: AppPalette.secondaryText
                    font.pixelSize: AppFont.caption
                    font.weight: Font.Bold
                }
                Text {
                    objectName: "bannerMessage"
                    Layout.fillWidth: true
                    text: banner.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: "gray"
                    font.pixelSize: AppFont.caption
                }
            }
            Button {
                objectName: "bannerCloseButton"
                Accessible.name: "Close"
                flat: true
                padding: 4
                onClicked: banner.closeClicked()
                contentItem: Symbol { name: "xmark"; color: "gray"; size: 14 }
                background: Item {}
            }
        }
    }

    GradientBackground {
        anchors.fill: parent
        endColor: AppPalette.backdropEnd
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The screen's own top bar: its title and the "Done" that closes the sheet.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: topBar.implicitHeight + 32
            color: AppPalette.cardFillDense
            RowLayout {
                id: topBar
                anchors.fill: parent
                anchors.margins: 16
                Text {
                    id: topBarTitle
                    objectName: "topBarTitle"
                    text: "Remediation Center"
                    textFormat: Text.PlainText
                    color: AppPalette.secondaryText
                    font.family: AppFont.fixedFamily
                    font.pixelSize: 28
                    font.weight: Font.Bold
                }
                Item { Layout.fillWidth: true }
                DoneToolbarButton {
                    font.pixelSize: AppFont.headline
                    onClicked: centre.dismiss()
                }
            }
        }

        ScrollView {
            id: scroller
            objectName: "remediationScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth

            ColumnLayout {
                width: scroller.availableWidth
                spacing: 25

                RemediationCenterHeaderView {
                    Layout.fillWidth: true
                    Layout.margins: AppMetrics.screenMargin
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppMetrics.screenMargin
                    Layout.rightMargin: AppMetrics.screenMargin
                    spacing: 15
                    StatBoxView {
                        objectName: "activeThreatsBox"
                        label: "Active Threats"
                        value: centre.viewModel.threats.count
                        icon: "exclamationmark.circle.fill"
                        tint: AppPalette.dangerRed
                    }
                    StatBoxView {
                        objectName: "pendingBox"
                        label: "Pending"
                        value: centre.viewModel.threats.pendingCount
                        icon: "lock.fill"
                        tint: AppPalette.warningAmber
                    }
                    // Nothing is ever cleaned: threats are removed from this list only.
                    StatBoxView {
                        objectName: "cleanedBox"
                        label: "Cleaned"
                        value: "0"
                        icon: "checkmark.circle.fill"
                        tint: AppPalette.successGreen
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppMetrics.screenMargin
                    Layout.rightMargin: AppMetrics.screenMargin
                    spacing: AppMetrics.itemSpacing
                    // It has no action.
                    FilledButton {
                        objectName: "whitelistAllButton"
                        text: "Whitelist All"
                        iconName: "checkmark.shield.fill"
                        fill: AppPalette.successGreen
                    }
                    FilledButton {
                        objectName: "clearLogButton"
                        text: "Clear Log"
                        iconName: "trash.fill"
                        fill: AppPalette.accentBlue
                        onClicked: centre.viewModel.clearLog()
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: AppMetrics.itemSpacing

                    SectionTitle {
                        Layout.leftMargin: AppMetrics.screenMargin
                        Layout.rightMargin: AppMetrics.screenMargin
                        text: "DETECTED THREATS"
                    }
                    Rectangle {
                        objectName: "systemCleanCard"
                        visible: centre.viewModel.threats.count === 0
                        Layout.fillWidth: true
                        Layout.margins: AppMetrics.screenMargin
                        implicitHeight: cleanColumn.implicitHeight + 60
                        radius: AppMetrics.cardRadius
                        color: AppPalette.cardFillFaint
                        Column {
                            id: cleanColumn
                            anchors.centerIn: parent
                            spacing: AppMetrics.itemSpacing
                            Symbol {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: "checkmark.shield.fill"
                                color: AppPalette.successGreen
                                size: 50
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "System Clean"
                                textFormat: Text.PlainText
                                color: AppPalette.secondaryText
                                font.pixelSize: AppFont.headline
                                font.weight: Font.DemiBold
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "No active threats detected from scans"
                                textFormat: Text.PlainText
                                color: "gray"
                                font.pixelSize: AppFont.caption
                            }
                        }
                    }
                    Repeater {
                        objectName: "threatRows"
                        model: centre.viewModel.threats
                        delegate: ThreatItemView {
                            onRemoveClicked: centre.viewModel.removeThreat(threatId)
                            onWhitelistClicked: centre.viewModel.whitelistThreat(threatId)
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.margins: AppMetrics.screenMargin
                    spacing: AppMetrics.itemSpacing

                    SectionTitle { text: "REMEDIATION LOG" }
                    ScrollView {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 150
                        background: Rectangle {
                            radius: AppMetrics.boxRadius
                            color: AppPalette.cardBackground
                        }
                        // Read-only rather than disabled, so that a long log still scrolls.
                        TextArea {
                            objectName: "remediationLog"
                            Accessible.name: "Remediation Log"
                            readOnly: true
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            text: centre.viewModel.remediationLogs
                            color: "gray"
                            font.family: AppFont.fixedFamily
                            font.pixelSize: AppFont.caption
                            background: null
                        }
                    }
                }

                Item { Layout.preferredHeight: 20 }
            }
        }
    }

    NotificationBannerView {
        objectName: "notificationBanner"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: AppMetrics.screenMargin
        message: centre.viewModel.notificationMessage
        isShowing: centre.viewModel.showNotification
        onCloseClicked: centre.viewModel.closeBanner()
    }

    Sheet {
        id: whitelistSheet
        objectName: "whitelistSheet"
        minimumWidth: 500
        minimumHeight: 600
        // From its own file: a sheet cannot make a component bound to this one. Owned by the
        // centre, which keeps it for every opening.
        content: Qt.createComponent("WhitelistView.qml", Component.PreferSynchronous, centre)
        onPresentedChanged: centre.viewModel.showingWhitelistSheet = presented
    }
    // The dialog is made by its sheet, out of this file's reach: it is handed the centre here.
    Binding {
        target: whitelistSheet.screenItem
        when: whitelistSheet.screenItem !== null
        property: "center"
        value: centre.viewModel
    }
    // Not a plain binding: the sheet's own dismiss() writes `presented`, and the next row's
    // Whitelist must open it again.
    Binding {
        target: whitelistSheet
        property: "presented"
        value: centre.viewModel.showingWhitelistSheet
    }
}
