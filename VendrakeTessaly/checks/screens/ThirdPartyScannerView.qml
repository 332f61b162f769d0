import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VendrakeTessaly.checks
import VendrakeTessaly.components

// The outside-scanners hub: five rows, each opening its page in a sheet of its own, made
// afresh at each opening (so the VirusTotal page reads the key status anew). The hub itself
// calls nothing and keeps nothing.
AppScreen {
    id: hub
    objectName: "thirdPartyScannerView"
    navigationTitle: "Third-Party Scanners"
    trailingToolbar: DoneToolbarButton { onClicked: hub.dismiss() }

    property alias showingVirusTotal: virusTotalSheet.presented
    property alias showingGetVirusTotal: getVirusTotalSheet.presented
    property alias showingDarkWebMonitor: darkWebMonitorSheet.presented
    property alias showingCVEDatabase: cveDatabaseSheet.presented
    property alias showingWhatIsMyIP: whatIsMyIPSheet.presented

    component ThirdPartyScannerHeaderView: CheckHeader {
        header.iconName: "square.grid.2x2.fill"
        header.title: "Third-Party Scanners"
        header.subtitle: "External security services"
    }

    // In display order; `flag` is the view state the row sets.
    readonly property var entries: [
        { icon: "magnifyingglass.circle.fill", color: AppPalette.accentBlue, title: "VirusTotal Scanner",
          description: "Scan files with VirusTotal API", flag: "showingVirusTotal" },
        { icon: "globe", color: AppPalette.successGreen, title: "Get VirusTotal",
          description: "Visit VirusTotal website", flag: "showingGetVirusTotal" },
        { icon: "moon.circle.fill", color: AppPalette.dangerRed, title: "Dark Web Monitor",
          description: "Check if you've been hacked", flag: "showingDarkWebMonitor" },
        { icon: "exclamationmark.triangle.fill", color: AppPalette.warningAmber, title: "CVE Database",
          description: "Search vulnerabilities", flag: "showingCVEDatabase" },
        { icon: "network", color: AppPalette.accentCyan, title: "What Is My IP",
          description: "Check your IP details", flag: "showingWhatIsMyIP" }
    ]

    GradientBackground {
        anchors.fill: parent
        endColor: Qt.alpha(AppPalette.darkBackground, 0.95)
    }

    ScrollView {
        id: scroller
        objectName: "thirdPartyScroll"
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 25

            ThirdPartyScannerHeaderView { objectName: "thirdPartyHeader" }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 12

                Repeater {
                    model: hub.entries
                    delegate: ToolItemRow {
                        required property var modelData
                        objectName: modelData.flag + "Row"
                        iconName: modelData.icon
                        iconColor: modelData.color
                        title: modelData.title
                        description: modelData.description
                    }
                    onItemAdded: (index, item) => (item as ToolItemRow).clicked.connect(() => {
                        hub[hub.entries[index].flag] = true
                    })
                }
            }

            Item { Layout.preferredHeight: 20 }
        }
    }

    Sheet {
        id: virusTotalSheet
        objectName: "virusTotalSheet"
        minimumWidth: 500
        minimumHeight: 600
        content: Component { VirusTotalScannerView {} }
    }
    Sheet {
        id: getVirusTotalSheet
        objectName: "getVirusTotalSheet"
        minimumWidth: 500
        minimumHeight: 600
        content: Component { GetVirusTotalView {} }
    }
    Sheet {
        id: darkWebMonitorSheet
        objectName: "darkWebMonitorSheet"
        minimumWidth: 500
        minimumHeight: 600
        content: Component { DarkWebMonitorView {} }
    }
    Sheet {
        id: cveDatabaseSheet
        objectName: "cveDatabaseSheet"
        minimumWidth: 500
        minimumHeight: 600
        content: Component { CVEDatabaseView {} }
    }
    Sheet {
        id: whatIsMyIPSheet
        objectName: "whatIsMyIPSheet"
        minimumWidth: 500
        minimumHeight: 600
        content: Component { WhatIsMyIPView {} }
    }
}
