pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import VendrakeTessaly.checks
import VendrakeTessaly.components

// The image check: the user picks one image, runs the analysis and reads the verdict card. The
// card reads as a detection result; nothing on it tells how the score came about. Each opening
// starts empty; a result that arrives after the sheet closed changes nothing.
AppScreen {
    id: screen
    objectName: "deepfakeScanView"
    navigationTitle: "Image Scanner"
    trailingToolbar: DoneToolbarButton { onClicked: screen.dismiss() }

    readonly property DeepfakeScanViewModel viewModel: DeepfakeScanViewModel {}

    component DeepfakeScanHeaderView: ScreenHeaderView {
        iconName: "brain.head.profile"
        iconColor: AppPalette.accentPurple
        title: "Image Scanner"
        subtitle: "AI-powered deepfake detection"
        subtitleColor: "gray"
    }

    // The chosen image, fitted and at most 300 high, or a placeholder 200 high.
    component ImageSelectionArea: Item {
        id: area

        required property url selectedImage
        // Empty for a picture too large to be read: the frame then stays empty.
        required property url previewImage
        readonly property bool hasImage: String(selectedImage).length > 0
        readonly property color systemGray: "gray"

        // The area's own padding (16) and the content's (20), above and below.
        implicitHeight: front.implicitHeight + 2 * (16 + 20)

        Rectangle {
            anchors.fill: parent
            anchors.margins: 16
            radius: 15
            color: AppPalette.cardFill
            border.width: 2
            border.color: Qt.alpha(AppPalette.accentBlue, 0.3)
        }

        ColumnLayout {
            id: front
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 16 + 20
            spacing: 15

            Item {
                objectName: "imagePreviewFrame"
                visible: area.hasImage
                Layout.fillWidth: true
                // Until the picture is read, and for one that cannot be shown, the frame keeps
                // the placeholder's height.
                Layout.preferredHeight: preview.status === Image.Ready && preview.implicitWidth > 0
                    ? Math.min(300, width * preview.implicitHeight / preview.implicitWidth) : 200

                Image {
                    id: preview
                    objectName: "imagePreview"
                    anchors.fill: parent
                    source: area.previewImage
                    fillMode: Image.PreserveAspectFit
                    // Read off the main thread, and never larger than the frame can show.
                    asynchronous: true
                    sourceSize.width: 1600
                    sourceSize.height: 600
                    // Rounded corners need the shader effects; the software renderer (offscreen
                    // tests) shows the corners square.
                    layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
                    layer.effect: OpacityMask { maskSource: previewMask }
                }
                Item {
                    id: previewMask
                    anchors.fill: parent
                    visible: false
                    Rectangle {
                        anchors.centerIn: parent
                        width: preview.paintedWidth
                        height: preview.paintedHeight
                        radius: 10
                    }
                }
            }

            Item {
                objectName: "imagePlaceholder"
                visible: !area.hasImage
                Layout.fillWidth: true
                Layout.preferredHeight: 200

                Column {
                    anchors.centerIn: parent
                    width: parent.width
                    spacing: AppMetrics.itemSpacing
                    Symbol {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "photo"
                        size: 50
                        color: Qt.alpha(AppPalette.accentBlue, 0.5)
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "No image selected"
                        color: area.systemGray
                        font.pixelSize: AppFont.subheadline
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Select media to begin analysis"
                        color: Qt.alpha(area.systemGray, 0.7)
                        font.pixelSize: AppFont.caption
                    }
                }
            }
        }
    }

    // A labelled score and its bar, as wide as the card.
    component ConfidenceBar: ColumnLayout {
        id: bar

        property string label
        property real value
        property color color
        // The value as a percentage (DeepfakeScanViewModel.percentage).
        property string percentage

        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: bar.label
                color: AppPalette.secondaryText
                font.pixelSize: AppFont.subheadline
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: bar.objectName + "Percentage"
                text: bar.percentage
                color: bar.color
                font.family: AppFont.fixedFamily
                font.pixelSize: AppFont.caption
                font.weight: Font.Bold
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 8
            radius: AppMetrics.badgeRadius
            color: AppPalette.cardFillDense
            Rectangle {
                objectName: bar.objectName + "Fill"
                width: parent.width * bar.value
                height: parent.height
                radius: AppMetrics.badgeRadius
                color: bar.color
            }
        }
    }

    // The verdict row, the two score bars and, for a failed analysis, its error.
    component AnalysisResultView: ColumnLayout {
        id: card

        required property deepfakeResult result
        // Writes the percentages.
        required property DeepfakeScanViewModel viewModel
        readonly property color verdictColor: result.isReal ? AppPalette.successGreen : AppPalette.dangerRed

        spacing: 20

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: verdictRow.implicitHeight + 2 * AppMetrics.cardPadding
            radius: AppMetrics.cardRadius
            color: AppPalette.cardFillDense

            RowLayout {
                id: verdictRow
                anchors.fill: parent
                anchors.margins: AppMetrics.cardPadding
                Symbol {
                    objectName: "verdictIcon"
                    name: card.result.isReal ? "checkmark.circle.fill" : "xmark.circle.fill"
                    size: 30
                    color: card.verdictColor
                }
                Column {
                    spacing: AppMetrics.textSpacing
                    Text {
                        objectName: "verdictWord"
                        text: card.result.isReal ? "REAL" : "FAKE"
                        color: card.verdictColor
                        font.pixelSize: AppFont.headline
                        font.weight: Font.Bold
                    }
                    Text {
                        objectName: "verdictLine"
                        text: card.result.isReal ? "Authentic content detected" : "Deepfake detected"
                        color: "gray"
                        font.pixelSize: AppFont.caption
                    }
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "confidenceText"
                    text: card.viewModel.percentage(card.result.confidence)
                    color: card.verdictColor
                    font.family: AppFont.fixedFamily
                    font.pixelSize: AppFont.title3
                    font.weight: Font.Bold
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: bars.implicitHeight + 2 * AppMetrics.cardPadding
            radius: AppMetrics.cardRadius
            color: AppPalette.cardFillFaint

            ColumnLayout {
                id: bars
                anchors.fill: parent
                anchors.margins: AppMetrics.cardPadding
                spacing: AppMetrics.itemSpacing
                ConfidenceBar {
                    objectName: "realScoreBar"
                    Layout.fillWidth: true
                    label: "Real Score"
                    value: card.result.realScore
                    percentage: card.viewModel.percentage(value)
                    color: AppPalette.successGreen
                }
                ConfidenceBar {
                    objectName: "fakeScoreBar"
                    Layout.fillWidth: true
                    label: "Fake Score"
                    value: card.result.fakeScore
                    percentage: card.viewModel.percentage(value)
                    color: AppPalette.dangerRed
                }
            }
        }

        Rectangle {
            objectName: "errorRow"
            visible: card.result.hasError
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: card.width
            implicitWidth: errorRow.implicitWidth + 24
            implicitHeight: errorRow.implicitHeight + 24
            radius: AppMetrics.smallRadius
            color: Qt.alpha(AppPalette.dangerRed, 0.1)

            RowLayout {
                id: errorRow
                anchors.fill: parent
                anchors.margins: 12
                spacing: AppMetrics.itemSpacing
                Symbol {
                    name: "exclamationmark.circle.fill"
                    color: AppPalette.dangerRed
                    size: 16
                }
                Text {
                    objectName: "errorText"
                    Layout.fillWidth: true
                    text: card.result.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppPalette.dangerRed
                    font.pixelSize: AppFont.caption
                }
            }
        }
    }

    // A full-width button: a symbol (or a spinner) and a title in the background's colour on a
    // filled, rounded face with a coloured shadow.
    component ScanButton: Button {
        id: scanButton

        property string iconName
        property string title
        property color fill
        property bool busy: false

        Layout.fillWidth: true
        padding: 16
        Accessible.name: title
        // Disabled without running: dimmed as the platform dims a disabled button.
        opacity: enabled || busy ? 1 : 0.5
        contentItem: RowLayout {
            spacing: AppMetrics.iconSpacing
            Item { Layout.fillWidth: true }
            BusyIndicator {
                visible: scanButton.busy
                running: scanButton.busy
                // The style's own padding would leave the spinner a few dots across.
                padding: 0
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                palette.dark: AppPalette.darkBackground
            }
            Symbol {
                visible: !scanButton.busy
                name: scanButton.iconName
                size: 17
                color: AppPalette.darkBackground
            }
            Text {
                text: scanButton.title
                color: AppPalette.darkBackground
                font.pixelSize: AppFont.headline
                font.weight: Font.Bold
            }
            Item { Layout.fillWidth: true }
        }
        background: Rectangle {
            radius: 12
            color: scanButton.busy ? Qt.alpha(scanButton.fill, 0.5) : scanButton.fill
            AppShadow {
                active: !scanButton.busy
                shadowColor: scanButton.fill
                shadowOpacity: 0.6
                blur: 10
                offsetY: 5
            }
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: Qt.rgba(0, 0, 0, 0.15)
                visible: scanButton.down
            }
        }
    }

    GradientBackground {
        anchors.fill: parent
        endColor: AppPalette.backdropEnd
    }

    ScrollView {
        id: scroller
        objectName: "deepfakeScanScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 25

            // Sized by a binding rather than by the layout: laid out, the header first gets no
            // width, and its subtitle, wrapped word by word, feeds back into that width.
            Item {
                Layout.fillWidth: true
                implicitHeight: headerView.implicitHeight + AppMetrics.screenMargin
                DeepfakeScanHeaderView {
                    id: headerView
                    x: AppMetrics.screenMargin
                    y: AppMetrics.screenMargin
                    width: parent.width - 2 * AppMetrics.screenMargin
                }
            }

            ImageSelectionArea {
                objectName: "imageSelectionArea"
                Layout.fillWidth: true
                Layout.leftMargin: AppMetrics.screenMargin
                Layout.rightMargin: AppMetrics.screenMargin
                selectedImage: screen.viewModel.selectedImage
                previewImage: screen.viewModel.previewImage
            }

            AnalysisResultView {
                id: resultCard
                objectName: "analysisResult"
                visible: screen.viewModel.hasAnalysisResult
                Layout.fillWidth: true
                Layout.margins: 32
                Layout.topMargin: 16
                Layout.bottomMargin: 16
                result: screen.viewModel.analysisResult
                viewModel: screen.viewModel
                // With its margins above and below.
                function keepPlace() {
                    if (visible)
                        resultSpace.keptHeight = height + 32
                }
                onHeightChanged: keepPlace()
                onVisibleChanged: keepPlace()
            }
            // "Analyze" takes the last card away until the new one comes: its place is kept
            // meanwhile, or the shorter page would pull the view up and leave it near the top
            // when the card is back.
            Item {
                id: resultSpace
                property real keptHeight: 0
                visible: screen.viewModel.isAnalyzing && !resultCard.visible && keptHeight > 0
                Layout.fillWidth: true
                Layout.preferredHeight: keptHeight
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                spacing: AppMetrics.itemSpacing

                ScanButton {
                    objectName: "selectImageButton"
                    iconName: "photo.fill"
                    title: "Select Image"
                    fill: AppPalette.accentCyan
                    onClicked: imagePanel.open()
                }
                ScanButton {
                    objectName: "analyzeButton"
                    iconName: "sparkles"
                    title: screen.viewModel.isAnalyzing ? "Analyzing..." : "Analyze"
                    fill: AppPalette.accentPurple
                    busy: screen.viewModel.isAnalyzing
                    enabled: screen.viewModel.canAnalyze
                    onClicked: screen.viewModel.analyzeSelectedImage()
                }
            }

            Item {
                Layout.preferredHeight: 20
                Layout.bottomMargin: 16
            }
        }
    }

    // Not modal: the screen stays usable while it is open.
    OpenFilePanel {
        id: imagePanel
        objectName: "imagePanel"
        presenter: screen
        forImages: true
        modality: Qt.NonModal
        nameFilters: screen.viewModel.imageNameFilters
        onAccepted: screen.viewModel.loadPickedImage(selectedFile)
    }
}
