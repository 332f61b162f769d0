import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.protection
import VendrakeTessaly.components

// The downloads monitor's sheet: its switch and status, its running totals and last pass while
// on, "Scan Now", and fixed notes on what it does. It reads the app's one monitor, so the first
// opening in a run makes it (and starts it when its stored setting is on).
AppScreen {
    id: screen
    windowTitle: header.title

    readonly property DownloadMonitorViewModel viewModel: DownloadMonitorViewModel
    // The counters are qint64, a type the 6.4 linter does not know: read untyped.
    readonly property var counters: DownloadMonitorViewModel
    readonly property bool monitoring: viewModel.isMonitoringEnabled

    objectName: "downloadsMonitorView"
    minimumWidth: 650
    minimumHeight: 700
    leadingToolbar: IconToolbarButton {
        objectName: "closeButton"
        iconName: "xmark.circle.fill"
        Accessible.name: "Close"
        symbolSize: 24
        onClicked: screen.dismiss()
    }

    GradientBackground {
        anchors.fill: parent
        endColor: Qt.alpha(AppPalette.darkBackground, 0.95)
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        ColumnLayout {
            x: 20
            width: scroller.availableWidth - 40
            spacing: 24

            ScreenHeaderView {
                id: header
                Layout.fillWidth: true
                Layout.topMargin: 20
                spacing: 12
                iconName: "arrow.down.circle.fill"
                iconColor: AppPalette.accentCyan
                title: "DOWNLOADS MONITOR"
                titleTracking: 2
                subtitle: "Real-time threat detection for downloads"
            }

            ShieldCard {
                fill: 0.2
                padding: 20
                spacing: 16
                radius: 16

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: switchRow.implicitHeight + 32
                    radius: 12
                    color: Qt.alpha(AppPalette.cardBackground, 0.4)
                    border.width: 1
                    border.color: Qt.alpha(AppPalette.accentCyan, 0.3)

                    RowLayout {
                        id: switchRow
                        anchors.fill: parent
                        anchors.margins: 16
                        ColumnLayout {
                            spacing: 6
                            RowLayout {
                                spacing: 8
                                Rectangle {
                                    objectName: "statusDot"
                                    implicitWidth: 10
                                    implicitHeight: 10
                                    radius: 5
                                    color: screen.monitoring ? AppPalette.successGreen : Qt.rgba(1, 1, 1, 0.3)
                                    AppShadow {
                                        active: screen.monitoring
                                        shadowColor: AppPalette.successGreen
                                        shadowOpacity: 0.8
                                        blur: 4
                                    }
                                }
                                Text {
                                    objectName: "onlineText"
                                    text: screen.monitoring ? "Online" : "Offline"
                                    color: screen.monitoring ? AppPalette.successGreen : "white"
                                    font.pixelSize: AppFont.subheadline
                                    font.weight: Font.Bold
                                }
                            }
                            Text {
                                objectName: "statusMessage"
                                Layout.fillWidth: true
                                visible: screen.monitoring || !screen.viewModel.statusMessage.toLowerCase().includes("error")
                                text: screen.viewModel.statusMessage
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: "white"
                                font.pixelSize: AppFont.caption
                            }
                        }
                        Item { Layout.fillWidth: true }
                        TintedSwitch {
                            objectName: "monitorSwitch"
                            Accessible.name: "Downloads Monitor"
                            scale: 1.1
                            tint: AppPalette.accentCyan
                            checked: screen.monitoring
                            onToggled: screen.viewModel.isMonitoringEnabled = checked
                        }
                    }
                }

                Rectangle {
                    objectName: "activeRow"
                    visible: screen.monitoring
                    Layout.fillWidth: true
                    implicitHeight: activeText.implicitHeight + 20
                    radius: 8
                    color: Qt.alpha(AppPalette.successGreen, 0.1)
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 8
                        Symbol { name: "checkmark.circle.fill"; size: 16; color: AppPalette.successGreen }
                        Text {
                            id: activeText
                            Layout.fillWidth: true
                            text: "Active monitoring - All downloads will be scanned"
                            color: AppPalette.successGreen
                            font.pixelSize: AppFont.caption
                        }
                    }
                }
            }

            ShieldCard {
                objectName: "statisticsCard"
                visible: screen.monitoring
                border.width: 1
                border.color: Qt.alpha(AppPalette.accentCyan, 0.2)

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    CounterBox {
                        objectName: "filesMonitored"
                        figure: screen.counters.filesMonitored
                        label: "Files"
                        tint: AppPalette.accentCyan
                        figureSize: AppFont.headline
                        monospaced: false
                        labelColor: "white"
                        padding: 12
                        spacing: 8
                        radius: 10
                        border.width: 1
                        border.color: Qt.alpha(AppPalette.accentCyan, 0.2)
                    }
                    CounterBox {
                        objectName: "threatsBlocked"
                        figure: screen.counters.threatsBlocked
                        label: "Blocked"
                        tint: AppPalette.dangerRed
                        figureSize: AppFont.headline
                        monospaced: false
                        labelColor: "white"
                        padding: 12
                        spacing: 8
                        radius: 10
                        border.width: 1
                        border.color: Qt.alpha(AppPalette.dangerRed, 0.2)
                    }
                }

                Rectangle {
                    visible: !isNaN(screen.viewModel.lastCheckTime.getTime())
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: lastCheckRow.implicitWidth + 16
                    implicitHeight: lastCheckRow.implicitHeight + 16
                    radius: 8
                    color: Qt.alpha(AppPalette.cardBackground, 0.3)
                    RowLayout {
                        id: lastCheckRow
                        anchors.centerIn: parent
                        spacing: 8
                        Symbol { name: "clock.fill"; size: AppFont.caption; color: "white" }
                        Text {
                            objectName: "lastCheck"
                            text: "Last check: " + TimeText.shortTime(screen.viewModel.lastCheckTime)
                            color: "white"
                            font.pixelSize: AppFont.caption
                        }
                    }
                }

                Button {
                    objectName: "scanNowButton"
                    Accessible.name: "Scan Now"
                    Layout.fillWidth: true
                    topPadding: 10
                    bottomPadding: 10
                    onClicked: screen.viewModel.requestManualScan()
                    background: GradientBackground {
                        radius: 8
                        startColor: AppPalette.accentCyan
                        endColor: Qt.alpha(AppPalette.accentCyan, 0.8)
                    }
                    contentItem: RowLayout {
                        Item { Layout.fillWidth: true }
                        Symbol { name: "arrow.clockwise"; size: AppFont.caption; color: "white" }
                        Text {
                            text: "Scan Now"
                            color: "white"
                            font.pixelSize: AppFont.caption
                            font.weight: Font.DemiBold
                        }
                        Item { Layout.fillWidth: true }
                    }
                }
            }

            ShieldCard {
                objectName: "monitorSettings"
                border.width: 1
                border.color: Qt.alpha(AppPalette.accentBlue, 0.2)

                RowLayout {
                    Symbol { name: "gearshape.fill"; size: AppFont.caption + 2; color: AppPalette.accentBlue }
                    CardTitle { text: "MONITOR SETTINGS"; color: AppPalette.accentBlue }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    Repeater {
                        model: [
                            { icon: "folder.fill", title: "Downloads Folder", description: "Scans all files in ~/Downloads", tint: AppPalette.accentCyan },
                            { icon: "network", title: "Real-time Protection", description: "Scans when app is active", tint: AppPalette.successGreen },
                            { icon: "bell.fill", title: "Instant Alerts", description: "Immediate notification of threats", tint: AppPalette.dangerRed },
                            { icon: "checkmark.seal.fill", title: "Auto-Remediation", description: "Opens Remediation Center when threats found", tint: AppPalette.warningAmber }
                        ]
                        FeatureRow {
                            required property var modelData
                            icon: modelData.icon
                            title: modelData.title
                            description: modelData.description
                            tint: modelData.tint
                            iconFrame: 32
                            titleColor: "white"
                            titleSize: AppFont.caption
                            descriptionColor: Qt.rgba(1, 1, 1, 0.7)
                            descriptionSize: AppFont.caption2
                            checkMark: true
                        }
                    }
                }
            }

            Rectangle {
                objectName: "howItWorks"
                Layout.fillWidth: true
                implicitHeight: noteRow.implicitHeight + 24
                radius: 8
                color: Qt.alpha(AppPalette.accentCyan, 0.1)
                RowLayout {
                    id: noteRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 10
                    Symbol { name: "info.circle.fill"; size: 16; color: AppPalette.accentCyan }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Text {
                            text: "How It Works"
                            color: AppPalette.secondaryText
                            font.pixelSize: AppFont.caption
                            font.weight: Font.Bold
                        }
                        Text {
                            Layout.fillWidth: true
                            text: "When enabled, downloads are scanned every 30 seconds while the app is open. Threats trigger automatic alerts and open the Remediation Center."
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
}
