import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.screens
import VendrakeTessaly.checks
import VendrakeTessaly.components
import VendrakeTessaly.vpn

// The signed-in user's main screen: the logo, the scan buttons, the address check and the
// results panel, and the sheets everything else opens in. The scans and the address check
// run in the view model; this file only lays them out and binds to it.
Item {
    id: dashboard
    objectName: "dashboardView"

    readonly property DashboardViewModel viewModel: DashboardViewModel {}

    property alias showingAccountSheet: accountSheet.presented
    property alias showingVPNSheet: vpnSheet.presented
    property alias showingToolsSheet: toolsSheet.presented
    property alias showingDeepfakeScanSheet: deepfakeScanSheet.presented
    // Held for the scan screens; no control opens them.
    property alias showingFileScanner: fileScannerSheet.presented
    property alias showingFullSystemScan: fullSystemScanSheet.presented

    function pickFileAndScan() {
        filePanel.open()
    }

    // Set when the results panel appears, until its layout has settled: at the default window
    // size it appears below the fold. The panel gets its place and then its text's height over
    // a few layout passes after the change that showed it; later changes leave the user's
    // scrolling alone.
    property bool revealPending: false

    Timer {
        id: revealSettled
        interval: 300
        onTriggered: dashboard.revealPending = false
    }

    // Scrolls the results panel into view, as much of it as fits, its top first.
    function revealResults() {
        const view = scroller.contentItem as Flickable
        if (!revealPending || !resultsPanel.visible || !view)
            return
        const margin = 20
        const top = resultsPanel.y - margin
        const bottom = resultsPanel.y + resultsPanel.height + margin
        if (resultsPanel.y <= 0 || contentColumn.height < bottom - margin)
            return // not laid out yet
        revealSettled.restart()
        if (view.contentY <= top && view.contentY + view.height >= bottom)
            return
        const wanted = Math.min(top, bottom - view.height)
        view.contentY = Math.max(0, Math.min(wanted, contentColumn.height - view.height))
    }

    Connections {
        target: dashboard.viewModel
        function onShowScanResultsChanged() {
            dashboard.revealPending = dashboard.viewModel.showScanResults
            dashboard.revealResults()
        }
    }

    // A large button: a symbol on a light disc, a title over a subtitle, on a glowing card of
    // its colour.
    component PremiumButton: IconTitleCard {
        id: premium

        property color color: AppPalette.accentBlue

        // Rows of these share their width equally, whatever their titles.
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        padding: 14
        spacing: 10
        discSize: 40
        discColor: Qt.rgba(1, 1, 1, 0.15)
        iconSize: 20
        titleObjectName: "premiumTitle"
        titleFont: Qt.font({ family: AppFont.fixedFamily, pixelSize: 12, weight: Font.Bold, letterSpacing: 1 })
        subtitleOpacity: 0.7
        subtitleFont: Qt.font({ pixelSize: 9 })
        background: GradientBackground {
            radius: AppMetrics.cardRadius
            startColor: premium.color
            endColor: Qt.alpha(premium.color, 0.75)
            borderWidth: AppMetrics.outlineWidth
            borderColor: Qt.rgba(1, 1, 1, 0.2)
            AppShadow { shadowColor: premium.color; shadowOpacity: 0.6; blur: 12; offsetY: 6 }
        }
    }

    // A small button: a symbol in its colour over a title, on a dark card outlined in it.
    component CompactButton: Button {
        id: compact

        property string iconName
        property string title
        property color color: AppPalette.accentBlue

        Layout.fillWidth: true
        Layout.preferredWidth: 1
        topPadding: 14
        bottomPadding: 14
        leftPadding: 8
        rightPadding: 8
        Accessible.name: title
        contentItem: ColumnLayout {
            spacing: 6
            Symbol {
                Layout.alignment: Qt.AlignHCenter
                name: compact.iconName
                color: compact.color
                size: 18
            }
            Text {
                objectName: "compactTitle"
                Layout.alignment: Qt.AlignHCenter
                text: compact.title
                textFormat: Text.PlainText
                color: AppPalette.secondaryText
                font.family: AppFont.fixedFamily
                font.pixelSize: 10
                font.weight: Font.Bold
                font.letterSpacing: 0.8
            }
        }
        background: GradientBackground {
            radius: AppMetrics.cardRadius
            startColor: Qt.alpha(AppPalette.cardBackground, 0.6)
            endColor: AppPalette.cardFill
            borderWidth: 1.5
            borderColor: Qt.alpha(compact.color, 0.3)
            AppShadow { shadowColor: compact.color; shadowOpacity: 0.2; blur: 8; offsetY: 4 }
        }
    }

    GradientBackground {
        anchors.fill: parent
        endColor: Qt.alpha(AppPalette.darkBackground, 0.92)
    }

    ScrollView {
        id: scroller
        objectName: "dashboardScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        // While a scan runs the dashboard takes no input; its window keeps drawing.
        enabled: !dashboard.viewModel.isScanning
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        // At most 720 points wide, centred, as the login column is at most 600: on a wide
        // window the rows would otherwise stretch far apart.
        ColumnLayout {
            id: contentColumn
            objectName: "dashboardColumn"
            width: Math.min(720, scroller.availableWidth)
            x: (scroller.availableWidth - width) / 2
            spacing: 28
            onHeightChanged: dashboard.revealResults()

            // Header: the logo, the product name and a small ornament.
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 20
                spacing: 20

                Image {
                    objectName: "dashboardLogo"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredHeight: 140
                    Layout.preferredWidth: 140
                    source: "qrc:/VendrakeTessaly/resources/VendrakeLogo.svg"
                    sourceSize.width: 280
                    sourceSize.height: 280
                    fillMode: Image.PreserveAspectFit
                    AppShadow { shadowColor: AppPalette.accentBlue; shadowOpacity: 0.6; blur: 20 }
                }
                ColumnLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: AppMetrics.textSpacing
                    Text {
                        objectName: "dashboardTitle"
                        Layout.alignment: Qt.AlignHCenter
                        text: "VENDRAKE"
                        color: AppPalette.secondaryText
                        font.family: AppFont.fixedFamily
                        font.pixelSize: 36
                        font.weight: Font.Black
                        font.letterSpacing: 4
                        AppShadow { shadowColor: AppPalette.accentBlue; shadowOpacity: 0.8; blur: 12; offsetY: 3 }
                    }
                    Text {
                        objectName: "dashboardSubtitle"
                        Layout.alignment: Qt.AlignHCenter
                        text: "Tessaly Security"
                        color: AppPalette.successGreen
                        font.family: AppFont.fixedFamily
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        font.letterSpacing: 1.5
                        AppShadow { shadowColor: AppPalette.successGreen; shadowOpacity: 0.5; blur: 8; offsetY: 1 }
                    }
                }
                Item {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 60
                    Layout.preferredHeight: 4
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 2
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: Qt.alpha(AppPalette.accentBlue, 0) }
                            GradientStop { position: 0.5; color: Qt.alpha(AppPalette.accentBlue, 0.6) }
                            GradientStop { position: 1; color: Qt.alpha(AppPalette.accentBlue, 0) }
                        }
                    }
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        Rectangle { width: 4; height: 4; radius: 2; color: AppPalette.accentBlue }
                        Rectangle { width: 4; height: 4; radius: 2; color: AppPalette.successGreen }
                    }
                }
            }

            // The scan buttons.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                spacing: 16

                IconTitleCard {
                    id: fileScanCard
                    objectName: "scanSingleFileButton"
                    Layout.fillWidth: true
                    padding: 16
                    spacing: 14
                    onClicked: dashboard.pickFileAndScan()
                    discSize: 44
                    discColor: Qt.rgba(1, 1, 1, 0.15)
                    iconName: "magnifyingglass.circle.fill"
                    iconSize: 24
                    title: "SCAN SINGLE FILE"
                    titleFont: Qt.font({ family: AppFont.fixedFamily, pixelSize: 14, weight: Font.Bold, letterSpacing: 1.2 })
                    subtitle: "Quick scan detection"
                    subtitleOpacity: 0.8
                    subtitleFont: Qt.font({ pixelSize: 11 })
                    trailingIconName: "chevron.right"
                    trailingIconSize: 14
                    background: GradientBackground {
                        radius: 14
                        startColor: AppPalette.successGreen
                        endColor: Qt.alpha(AppPalette.successGreen, 0.75)
                        borderWidth: AppMetrics.outlineWidth
                        borderColor: Qt.rgba(1, 1, 1, 0.2)
                        AppShadow { shadowColor: AppPalette.successGreen; shadowOpacity: 0.7; blur: 16; offsetY: 8 }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 14
                    PremiumButton {
                        objectName: "vpnButton"
                        iconName: "globe.asia.australia.fill"
                        title: "VPN"
                        subtitle: "Secure browsing"
                        color: AppPalette.accentBlue
                        onClicked: dashboard.showingVPNSheet = true
                    }
                    PremiumButton {
                        objectName: "imageScanButton"
                        iconName: "faceid"
                        title: "IMAGE SCAN"
                        subtitle: "Verify authenticity"
                        color: AppPalette.accentPurple
                        onClicked: dashboard.showingDeepfakeScanSheet = true
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: AppMetrics.itemSpacing
                    CompactButton {
                        objectName: "toolsButton"
                        iconName: "wrench.and.screwdriver.fill"
                        title: "TOOLS"
                        color: AppPalette.accentBlue
                        onClicked: dashboard.showingToolsSheet = true
                    }
                    CompactButton {
                        objectName: "fullScanButton"
                        iconName: "internaldrive.fill"
                        title: "FULL SCAN"
                        color: AppPalette.successGreen
                        onClicked: dashboard.viewModel.runInlineFullScan()
                    }
                    CompactButton {
                        objectName: "accountButton"
                        iconName: "person.circle.fill"
                        title: "ACCOUNT"
                        color: AppPalette.warningAmber
                        onClicked: dashboard.showingAccountSheet = true
                    }
                }
            }

            // The address check.
            Item {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                implicitHeight: addressRow.implicitHeight + 24

                GradientBackground {
                    anchors.fill: parent
                    radius: 14
                    startColor: AppPalette.cardFillFaint
                    endColor: startColor
                    borderWidth: 1.5
                    borderColor: Qt.alpha(AppPalette.accentBlue, 0.2)
                }
                RowLayout {
                    id: addressRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: AppMetrics.itemSpacing

                    Rectangle {
                        Layout.preferredWidth: 40
                        Layout.preferredHeight: 40
                        radius: 20
                        color: Qt.alpha(AppPalette.accentBlue, 0.2)
                        Symbol {
                            anchors.centerIn: parent
                            name: "link.circle.fill"
                            color: AppPalette.accentBlue
                            size: 18
                        }
                    }
                    TextField {
                        id: urlField
                        objectName: "urlField"
                        Layout.fillWidth: true
                        Accessible.name: "URL to check"
                        placeholderText: "Enter URL to check..."
                        placeholderTextColor: AppPalette.placeholderText
                        color: AppPalette.secondaryText
                        selectByMouse: true
                        font.pixelSize: AppFont.body
                        leftPadding: 10
                        rightPadding: 10
                        topPadding: 8
                        bottomPadding: 8
                        text: dashboard.viewModel.urlToCheck
                        onTextChanged: dashboard.viewModel.urlToCheck = text
                        // Return does what CHECK does, and nothing while CHECK is unavailable.
                        onAccepted: {
                            if (checkButton.enabled)
                                dashboard.viewModel.checkURL()
                        }
                        background: Rectangle {
                            radius: AppMetrics.boxRadius
                            color: AppPalette.cardFillDense
                        }
                    }
                    Button {
                        id: checkButton
                        objectName: "checkButton"
                        text: "CHECK"
                        enabled: dashboard.viewModel.canCheckURL
                        leftPadding: 18
                        rightPadding: 18
                        topPadding: 10
                        bottomPadding: 10
                        onClicked: dashboard.viewModel.checkURL()
                        contentItem: Text {
                            text: checkButton.text
                            color: AppPalette.darkBackground
                            opacity: checkButton.enabled ? 1 : 0.5
                            font.family: AppFont.fixedFamily
                            font.pixelSize: 12
                            font.weight: Font.Bold
                            font.letterSpacing: 1
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: GradientBackground {
                            radius: AppMetrics.boxRadius
                            opacity: checkButton.enabled ? 1 : 0.5
                            startColor: AppPalette.accentBlue
                            endColor: Qt.alpha(AppPalette.accentBlue, 0.85)
                            AppShadow { shadowColor: AppPalette.accentBlue; shadowOpacity: 0.5; blur: 10; offsetY: 4 }
                        }
                    }
                }
            }

            // The results panel, once an action has produced a text.
            Item {
                id: resultsPanel
                objectName: "resultsPanel"
                onYChanged: dashboard.revealResults()
                onHeightChanged: dashboard.revealResults()
                visible: dashboard.viewModel.showScanResults
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                implicitHeight: resultsColumn.implicitHeight + 2 * AppMetrics.cardPadding

                GradientBackground {
                    anchors.fill: parent
                    radius: 16
                    startColor: Qt.alpha(AppPalette.cardBackground, 0.25)
                    endColor: startColor
                    borderWidth: 1.5
                    borderColor: Qt.alpha(AppPalette.successGreen, 0.2)
                }
                ColumnLayout {
                    id: resultsColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: AppMetrics.cardPadding
                    spacing: 14

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Rectangle {
                            Layout.preferredWidth: 36
                            Layout.preferredHeight: 36
                            radius: 18
                            color: Qt.alpha(AppPalette.successGreen, 0.2)
                            Symbol {
                                anchors.centerIn: parent
                                name: "checkmark.circle.fill"
                                color: AppPalette.successGreen
                                size: 20
                            }
                        }
                        Text {
                            objectName: "resultsTitle"
                            text: dashboard.viewModel.resultsTitle
                            textFormat: Text.PlainText
                            color: AppPalette.successGreen
                            font.family: AppFont.fixedFamily
                            font.pixelSize: 13
                            font.weight: Font.Bold
                            font.letterSpacing: 1
                        }
                        Item { Layout.fillWidth: true }
                        Button {
                            objectName: "closeResultsButton"
                            Accessible.name: "Close"
                            flat: true
                            padding: 4
                            onClicked: dashboard.viewModel.closeScanResults()
                            contentItem: Symbol {
                                name: "xmark.circle.fill"
                                color: AppPalette.accentBlue
                                size: 18
                            }
                            background: Item {}
                        }
                    }

                    Item {
                        Layout.fillWidth: true
                        implicitHeight: Math.min(280, resultsText.implicitHeight)

                        GradientBackground {
                            anchors.fill: parent
                            radius: AppMetrics.cardRadius
                            startColor: AppPalette.cardFill
                            endColor: startColor
                            borderWidth: 1.5
                            borderColor: Qt.alpha(AppPalette.successGreen, 0.3)
                        }
                        Flickable {
                            id: resultsScroll
                            objectName: "resultsScroll"
                            anchors.fill: parent
                            anchors.margins: 1.5
                            contentWidth: width
                            contentHeight: resultsText.implicitHeight
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds
                            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                            Text {
                                id: resultsText
                                objectName: "resultsText"
                                width: resultsScroll.width
                                padding: 12
                                text: dashboard.viewModel.scanResults
                                // File names, keywords and addresses come from outside.
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: AppPalette.secondaryText
                                font.family: AppFont.fixedFamily
                                font.pixelSize: AppFont.caption
                            }
                        }
                    }
                }
            }

            Item { Layout.preferredHeight: 20 }
        }
    }

    // A scan in progress: the pointer says so, and no click gets through.
    MouseArea {
        objectName: "scanBusyShield"
        anchors.fill: parent
        visible: dashboard.viewModel.isScanning
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        cursorShape: Qt.BusyCursor
        onWheel: (wheel) => { wheel.accepted = true }

        // The full scan's count so far, low in the window over whatever the dashboard shows.
        Rectangle {
            visible: progressText.text.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            width: progressText.implicitWidth + 32
            height: progressText.implicitHeight + 16
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.6)

            Text {
                id: progressText
                objectName: "scanProgressText"
                anchors.centerIn: parent
                text: dashboard.viewModel.scanProgress
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: AppFont.caption
            }
        }
    }

    // The open panel: any one file.
    OpenFilePanel {
        id: filePanel
        objectName: "filePanel"
        presenter: dashboard
        onAccepted: dashboard.viewModel.scanPickedFile(selectedFile)
    }

    Sheet {
        id: accountSheet
        objectName: "accountSheet"
        // The account screen sets its own size.
        content: Component { AccountView {} }
    }
    Sheet {
        id: toolsSheet
        objectName: "toolsSheet"
        minimumWidth: 500
        minimumHeight: 700
        content: Component { ToolsView {} }
    }
    Sheet {
        id: fileScannerSheet
        objectName: "fileScannerSheet"
        minimumWidth: 600
        minimumHeight: 500
        content: Component { FileScannerView {} }
    }
    Sheet {
        id: fullSystemScanSheet
        objectName: "fullSystemScanSheet"
        minimumWidth: 650
        minimumHeight: 550
        content: Component { FullSystemScanView {} }
    }
    Sheet {
        id: vpnSheet
        objectName: "vpnSheet"
        minimumWidth: 500
        minimumHeight: 700
        content: Component { VPNView {} }
    }
    Sheet {
        id: deepfakeScanSheet
        objectName: "deepfakeScanSheet"
        minimumWidth: 500
        minimumHeight: 700
        content: Component { DeepfakeScanView {} }
    }
}
