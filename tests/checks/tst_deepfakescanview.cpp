#include "ScreenHarness.h"

#include "ImageFixtures.h"
#include "MainLoop.h"
#include "checks/deepfake/DeepfakeAnalyzer.h"
#include "checks/deepfake/DeepfakeScanViewModel.h"
#include "platform/Console.h"
#include "components/AppPalette.h"

#include <QImage>
#include <QPointer>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <memory>

namespace {

// The image check as the dashboard presents it.
const QByteArray presenter = R"(
    import QtQuick
    import VendrakeTessaly.checks
    import VendrakeTessaly.components
    Item {
        property alias showing: deepfakeScanSheet.presented
        Sheet {
            id: deepfakeScanSheet
            objectName: "deepfakeScanSheet"
            minimumWidth: 500
            minimumHeight: 700
            content: Component { DeepfakeScanView {} }
        }
    }
)";

// Draws of 0.8734 (fake), 0.4444 (real by a little) and one half.
constexpr quint32 mostlyFake = 14653220;
constexpr quint32 slightlyReal = 7455795;
constexpr quint32 even = 1u << 23;

// Holds each analysis at its draw until the test lets it go, so that what the screen shows
// meanwhile can be looked at; whatever is still held is let go at the end.
class DrawGate {
public:
    explicit DrawGate(quint32 k)
        : m_k(k)
    {
    }
    ~DrawGate() { m_semaphore->release(1000); }
    DeepfakeAnalyzer::ScoreDraw draw() const
    {
        return [semaphore = m_semaphore, k = m_k] {
            semaphore->acquire();
            return k;
        };
    }
    void letOneGo() { m_semaphore->release(); }

private:
    std::shared_ptr<QSemaphore> m_semaphore = std::make_shared<QSemaphore>();
    quint32 m_k;
};

DeepfakeAnalyzer::ScoreDraw always(quint32 k)
{
    return [k] { return k; };
}

QString colourOf(QQuickItem* item)
{
    return item->property("color").value<QColor>().name(QColor::HexArgb);
}

} // namespace

class TestDeepfakeScanView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void percentage_data();
    void percentage();
    void analyzeNeedsAnImageAndShowsItsWork();
    void resultCardShowsTheVerdict_data();
    void resultCardShowsTheVerdict();
    void unreadableImageShowsTheFailure();
    void newImageKeepsTheCardUntilTheNextAnalysis();
    void analyzeKeepsThePageWhereItWas();
    void pickedFileWithoutAPictureChangesNothing_data();
    void pickedFileWithoutAPictureChangesNothing();
    void oversizedImageIsTakenWithoutAPreview();
    void pictureReplacedAfterItIsChosen_data();
    void pictureReplacedAfterItIsChosen();
    void imageAreaFitsTheImage_data();
    void imageAreaFitsTheImage();
    void selectImageOpensAPanelForImages();
    void resultAfterTheSheetClosedIsDropped();

private:
    QString writeFile(const QString& name, const QByteArray& bytes);
    QQuickWindow* openScreen(ScreenHarness& harness, DeepfakeAnalyzer& analyzer);
    QString textOf(const char* objectName) const;

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_photo;
    QPointer<QQuickWindow> m_sheet;
    DeepfakeScanViewModel* m_model = nullptr;
};

void TestDeepfakeScanView::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_photo = writeFile(QStringLiteral("photo.png"), pngOf(filledImage(QSize(300, 200), QColor(40, 120, 200))));
    m_sheet = nullptr;
    m_model = nullptr;
}

void TestDeepfakeScanView::cleanup()
{
    // No analysis of one test may finish inside the next.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    QVERIFY(runQueuedBlocks());
}

QString TestDeepfakeScanView::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_folder->filePath(name);
    writeTestFile(path, bytes);
    return path;
}

QQuickWindow* TestDeepfakeScanView::openScreen(ScreenHarness& harness, DeepfakeAnalyzer& analyzer)
{
    harness.services().provide(analyzer);
    QQuickItem* root = harness.loadInline(presenter);
    if (!root)
        return nullptr;
    root->setProperty("showing", true);
    m_sheet = harness.sheetWindow(QStringLiteral("deepfakeScanSheet"));
    if (!m_sheet || !QTest::qWaitForWindowExposed(m_sheet))
        return nullptr;
    QQuickItem* screen = ScreenHarness::itemIn(m_sheet, QStringLiteral("deepfakeScanView"));
    m_model = screen ? qobject_cast<DeepfakeScanViewModel*>(screen->property("viewModel").value<QObject*>()) : nullptr;
    return m_model ? m_sheet : nullptr;
}

QString TestDeepfakeScanView::textOf(const char* objectName) const
{
    QQuickItem* item = ScreenHarness::itemIn(m_sheet, QString::fromLatin1(objectName));
    return item && item->isVisible() ? item->property("text").toString() : QStringLiteral("<not shown>");
}

void TestDeepfakeScanView::percentage_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.8734") << 0.8734f << "87%";
    QTest::newRow("0.5556") << 0.5556f << "55%";
    QTest::newRow("0.4444") << 0.4444f << "44%";
    QTest::newRow("one half") << 0.5f << "50%";
    QTest::newRow("zero") << 0.0f << "0%";
    QTest::newRow("one") << 1.0f << "100%";
    // 32-bit products: in double these would read 28% and 56%.
    QTest::newRow("0.29 in float") << 0.29f << "29%";
    QTest::newRow("0.57 in float") << 0.57f << "57%";
    QTest::newRow("just under a whole") << 0.0099999f << "0%";
}

void TestDeepfakeScanView::percentage()
{
    QFETCH(float, value);
    QFETCH(QString, text);
    QCOMPARE(DeepfakeScanViewModel::percentage(value), text);
}

void TestDeepfakeScanView::analyzeNeedsAnImageAndShowsItsWork()
{
    DrawGate gate(mostlyFake);
    DeepfakeAnalyzer analyzer(DeepfakeAnalyzer::defaultModelResource(), gate.draw());
    ScreenHarness harness;
    QVERIFY(openScreen(harness, analyzer));

    QQuickItem* analyze = ScreenHarness::itemIn(m_sheet, QStringLiteral("analyzeButton"));
    QQuickItem* select = ScreenHarness::itemIn(m_sheet, QStringLiteral("selectImageButton"));
    QVERIFY(analyze && select);
    QVERIFY(ScreenHarness::itemIn(m_sheet, QStringLiteral("imagePlaceholder"))->isVisible());
    QVERIFY(!analyze->isEnabled());
    QVERIFY(!ScreenHarness::click(analyze));

    m_model->loadPickedImage(QUrl::fromLocalFile(m_photo));
    QVERIFY(analyze->isEnabled());
    QTRY_VERIFY(ScreenHarness::itemIn(m_sheet, QStringLiteral("imagePreviewFrame"))->isVisible());
    QVERIFY(!ScreenHarness::itemIn(m_sheet, QStringLiteral("imagePlaceholder"))->isVisible());

    QVERIFY(ScreenHarness::click(analyze));
    QCOMPARE(m_model->isAnalyzing(), true);
    QVERIFY(!analyze->isEnabled());
    QVERIFY(select->isEnabled());
    QVERIFY(!ScreenHarness::itemIn(m_sheet, QStringLiteral("analysisResult"))->isVisible());
    const auto labels = analyze->findChildren<QQuickItem*>();
    const auto shows = [&](const QString& text) {
        return std::any_of(labels.begin(), labels.end(), [&](QQuickItem* label) {
            return label->isVisible() && label->property("text").toString() == text;
        });
    };
    QVERIFY(shows(QStringLiteral("Analyzing...")));
    const bool spinning = std::any_of(labels.begin(), labels.end(), [](QQuickItem* label) {
        return label->inherits("QQuickBusyIndicator") && label->isVisible() && label->property("running").toBool();
    });
    QVERIFY(spinning);

    gate.letOneGo();
    QTRY_VERIFY(ScreenHarness::itemIn(m_sheet, QStringLiteral("analysisResult"))->isVisible());
    QCOMPARE(m_model->isAnalyzing(), false);
    QVERIFY(analyze->isEnabled());
    QVERIFY(shows(QStringLiteral("Analyze")));
    QCOMPARE(textOf("verdictWord"), QStringLiteral("FAKE"));
    QCOMPARE(textOf("confidenceText"), QStringLiteral("87%"));
}

void TestDeepfakeScanView::resultCardShowsTheVerdict_data()
{
    QTest::addColumn<quint32>("k");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("confidence");
    QTest::addColumn<QString>("real");
    QTest::addColumn<QString>("fake");
    QTest::addColumn<bool>("isReal");

    QTest::newRow("mostly fake") << mostlyFake << "FAKE" << "Deepfake detected" << "87%" << "12%" << "87%" << false;
    // The two bars need not add up to 100.
    QTest::newRow("slightly real") << slightlyReal << "REAL" << "Authentic content detected" << "55%" << "55%" << "44%" << true;
    QTest::newRow("an even draw is fake") << even << "FAKE" << "Deepfake detected" << "50%" << "50%" << "50%" << false;
    QTest::newRow("certainly real") << 0u << "REAL" << "Authentic content detected" << "100%" << "100%" << "0%" << true;
}

void TestDeepfakeScanView::resultCardShowsTheVerdict()
{
    QFETCH(quint32, k);
    QFETCH(QString, word);
    QFETCH(QString, line);
    QFETCH(QString, confidence);
    QFETCH(QString, real);
    QFETCH(QString, fake);
    QFETCH(bool, isReal);

    DeepfakeAnalyzer analyzer(DeepfakeAnalyzer::defaultModelResource(), always(k));
    ScreenHarness harness;
    QVERIFY(openScreen(harness, analyzer));
    m_model->loadPickedImage(QUrl::fromLocalFile(m_photo));
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("analyzeButton"))));
    QTRY_VERIFY(m_model->hasAnalysisResult());

    QCOMPARE(textOf("verdictWord"), word);
    QCOMPARE(textOf("verdictLine"), line);
    QCOMPARE(textOf("confidenceText"), confidence);
    QCOMPARE(textOf("realScoreBarPercentage"), real);
    QCOMPARE(textOf("fakeScoreBarPercentage"), fake);
    QCOMPARE(textOf("errorText"), QStringLiteral("<not shown>"));
    const QString verdictColour = (isReal ? AppPalette::successGreen() : AppPalette::dangerRed()).name(QColor::HexArgb);
    QCOMPARE(colourOf(ScreenHarness::itemIn(m_sheet, QStringLiteral("verdictWord"))), verdictColour);
    QCOMPARE(colourOf(ScreenHarness::itemIn(m_sheet, QStringLiteral("confidenceText"))), verdictColour);

    // Each bar is filled to its score's share of the track.
    const DeepfakeResult result = DeepfakeAnalyzer::resultForDraw(k);
    for (const auto& [bar, score] : {std::pair{QStringLiteral("realScoreBarFill"), result.realScore},
                                     std::pair{QStringLiteral("fakeScoreBarFill"), result.fakeScore}}) {
        QQuickItem* fill = ScreenHarness::itemIn(m_sheet, bar);
        QVERIFY(fill);
        QTRY_VERIFY(fill->parentItem()->width() > 100); // laid out
        QCOMPARE(fill->width(), fill->parentItem()->width() * double(score));
    }
}

void TestDeepfakeScanView::unreadableImageShowsTheFailure()
{
    // Its header reads as a picture, so the panel takes it; the pixels are cut off.
    const QString broken = writeFile(QStringLiteral("broken.png"), truncatedPng(0.5));
    DeepfakeAnalyzer analyzer(DeepfakeAnalyzer::defaultModelResource(), always(mostlyFake));
    ScreenHarness harness;
    QVERIFY(openScreen(harness, analyzer));
    m_model->loadPickedImage(QUrl::fromLocalFile(broken));
    QCOMPARE(m_model->selectedImage(), QUrl::fromLocalFile(broken));
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("analyzeButton"))));
    QTRY_VERIFY(m_model->hasAnalysisResult());

    QCOMPARE(textOf("verdictWord"), QStringLiteral("FAKE"));
    QCOMPARE(textOf("verdictLine"), QStringLiteral("Deepfake detected"));
    QCOMPARE(textOf("confidenceText"), QStringLiteral("0%"));
    QCOMPARE(colourOf(ScreenHarness::itemIn(m_sheet, QStringLiteral("confidenceText"))), AppPalette::dangerRed().name(QColor::HexArgb));
    QCOMPARE(textOf("realScoreBarPercentage"), QStringLiteral("0%"));
    QCOMPARE(textOf("fakeScoreBarPercentage"), QStringLiteral("0%"));
    QCOMPARE(ScreenHarness::itemIn(m_sheet, QStringLiteral("realScoreBarFill"))->width(), 0.0);
    QCOMPARE(ScreenHarness::itemIn(m_sheet, QStringLiteral("fakeScoreBarFill"))->width(), 0.0);
    QVERIFY(ScreenHarness::itemIn(m_sheet, QStringLiteral("errorRow"))->isVisible());
    QCOMPARE(textOf("errorText"), QStringLiteral("Could not process image"));
}

void TestDeepfakeScanView::newImageKeepsTheCardUntilTheNextAnalysis()
{
    DrawGate gate(slightlyReal);
    DeepfakeAnalyzer analyzer(DeepfakeAnalyzer::defaultModelResource(), gate.draw());
    ScreenHarness harness;
    QVERIFY(openScreen(harness, analyzer));
    QQuickItem* card = ScreenHarness::itemIn(m_sheet, QStringLiteral("analysisResult"));
    QQuickItem* analyze = ScreenHarness::itemIn(m_sheet, QStringLiteral("analyzeButton"));
    m_model->loadPickedImage(QUrl::fromLocalFile(m_photo));
    QVERIFY(ScreenHarness::click(analyze));
    gate.letOneGo();
    QTRY_VERIFY(card->isVisible());

    const QString second = writeFile(QStringLiteral("second.png"), pngOf(filledImage(QSize(100, 100), Qt::yellow)));
    const QUrl firstPreview = m_model->previewImage();
    m_model->loadPickedImage(QUrl::fromLocalFile(second));
    QVERIFY(m_model->previewImage() != firstPreview);
    QCOMPARE(ScreenHarness::itemIn(m_sheet, QStringLiteral("imagePreview"))->property("source").toUrl(),
             m_model->previewImage());
    QVERIFY(card->isVisible());
    QCOMPARE(textOf("verdictWord"), QStringLiteral("REAL"));

    // Pressing "Analyze" takes the old card away at once, before any result.
    QVERIFY(ScreenHarness::click(analyze));
    QVERIFY(!card->isVisible());

    // Another image while that runs: its result then shows under the new image.
    const QString third = writeFile(QStringLiteral("third.png"), pngOf(filledImage(QSize(80, 120), Qt::red)));
    m_model->loadPickedImage(QUrl::fromLocalFile(third));
    QVERIFY(!analyze->isEnabled());
    gate.letOneGo();
    QTRY_VERIFY(card->isVisible());
    QCOMPARE(m_model->selectedImage(), QUrl::fromLocalFile(third));
    QVERIFY(analyze->isEnabled());
}

void TestDeepfakeScanView::analyzeKeepsThePageWhereItWas()
{
    DrawGate gate(mostlyFake);
    DeepfakeAnalyzer analyzer(DeepfakeAnalyzer::defaultModelResource(), gate.draw());
    ScreenHarness harness;
    QVERIFY(openScreen(harness, analyzer));
    QQuickItem* card = ScreenHarness::itemIn(m_sheet, QStringLiteral("analysisResult"));
    QQuickItem* analyze = ScreenHarness::itemIn(m_sheet, QStringLiteral("analyzeButton"));
    auto* page = qobject_cast<QQuickItem*>(ScreenHarness::itemIn(m_sheet, QStringLiteral("deepfakeScanScroll"))
                                               ->property("contentItem").value<QObject*>());
    QVERIFY(card && analyze && page);
    // A tall image: with its card the page is longer than the sheet.
    m_model->loadPickedImage(QUrl::fromLocalFile(writeFile(QStringLiteral("tall.png"), pngOf(filledImage(QSize(60, 600), Qt::green)))));
    QVERIFY(ScreenHarness::click(analyze));
    gate.letOneGo();
    QTRY_VERIFY(card->isVisible());

    // Scrolled down to the button, as a user does to press it again.
    QTRY_VERIFY(page->property("contentHeight").toReal() > page->height() + 100);
    const qreal bottom = page->property("contentHeight").toReal() - page->height();
    page->setProperty("contentY", bottom);
    QVERIFY(ScreenHarness::click(analyze));
    QVERIFY(!card->isVisible());
    (void)m_sheet->grabWindow(); // laid out and drawn without the card
    QCOMPARE(page->property("contentY").toReal(), bottom);
    gate.letOneGo();
    QTRY_VERIFY(card->isVisible());
    (void)m_sheet->grabWindow();
    QCOMPARE(page->property("contentY").toReal(), bottom);
}

void TestDeepfakeScanView::pickedFileWithoutAPictureChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("namedPipe");
    QTest::newRow("text named as an image") << "notes.png" << QByteArray("not a picture") << false;
    QTest::newRow("empty file") << "empty.jpg" << QByteArray() << false;
    QTest::newRow("missing file") << QString() << QByteArray() << false;
    // Opening a named pipe blocks until someone writes to it.
    QTest::newRow("named pipe named as an image") << "pipe.png" << QByteArray() << true;
}

void TestDeepfakeScanView::pickedFileWithoutAPictureChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, namedPipe);
    const QString path = fileWithoutAPicture(*m_folder, name, bytes, namedPipe);
    QVERIFY(!path.isEmpty());

    DeepfakeAnalyzer analyzer(DeepfakeAnalyzer::defaultModelResource(), always(even));
    ScreenHarness harness;
    QVERIFY(openScreen(harness, analyzer));

    // With nothing chosen yet, the placeholder stays.
    m_model->loadPickedImage(QUrl::fromLocalFile(path));
    QCOMPARE(m_model->selectedImage(), QUrl());
    QVERIFY(ScreenHarness::itemIn(m_sheet, QStringLiteral("imagePlaceholder"))->isVisible());

    // After an analysis, the image and its card stay.
    m_model->loadPickedImage(QUrl::fromLocalFile(m_photo));
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("analyzeButton"))));
    QTRY_VERIFY(m_model->hasAnalysisResult());
    m_model->loadPickedImage(QUrl::fromLocalFile(path));
    QCOMPARE(m_model->selectedImage(), QUrl::fromLocalFile(m_photo));
    QVERIFY(ScreenHarness::itemIn(m_sheet, QStringLiteral("analysisResult"))->isVisible());
    // Nor does a panel answer that is no file on this machine.
    m_model->loadPickedImage(QUrl(QStringLiteral("https://example.com/photo.png")));
    m_model->loadPickedImage(QUrl());
    QCOMPARE(m_model->selectedImage(), QUrl::fromLocalFile(m_photo));
}

void TestDeepfakeScanView::oversizedImageIsTakenWithoutAPreview()
{
    // A picture's header, then 8 GiB of zeros that take no disk space: neither the preview nor
    // the analysis may read it.
    const QString huge = writeFile(QStringLiteral("huge.xpm"), "/* XPM */\nstatic const char *huge[] = {\n\"1 1 1 1\",\n");
    QVERIFY(QFile::resize(huge, qint64(8) << 30));
    DeepfakeAnalyzer analyzer(DeepfakeAnalyzer::defaultModelResource(), always(mostlyFake));
    ScreenHarness harness;
    QVERIFY(openScreen(harness, analyzer));
    QQuickItem* preview = ScreenHarness::itemIn(m_sheet, QStringLiteral("imagePreview"));
    QVERIFY(preview);

    ConsoleCapture console;
    m_model->loadPickedImage(QUrl::fromLocalFile(huge));
    QCOMPARE(m_model->selectedImage(), QUrl::fromLocalFile(huge));
    QCOMPARE(preview->property("source").toUrl(), QUrl());
    QVERIFY(ScreenHarness::itemIn(m_sheet, QStringLiteral("imagePreviewFrame"))->isVisible());
    QCOMPARE(console.lines(), QStringList{QStringLiteral("⚠️ Image not previewed: huge.xpm is larger than 128 MiB")});

    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("analyzeButton"))));
    QTRY_VERIFY(m_model->hasAnalysisResult());
    QCOMPARE(textOf("errorText"), QStringLiteral("Could not process image"));
    QCOMPARE(textOf("verdictWord"), QStringLiteral("FAKE"));
    QVERIFY(console.contains(QStringLiteral("❌ Could not process image: huge.xpm is larger than 128 MiB")));

    // A picture of a readable size is previewed again.
    m_model->loadPickedImage(QUrl::fromLocalFile(m_photo));
    QVERIFY(!m_model->previewImage().isEmpty());
    QCOMPARE(preview->property("source").toUrl(), m_model->previewImage());
    QTRY_COMPARE(preview->property("status").toInt(), 1); // Image.Ready
}

void TestDeepfakeScanView::pictureReplacedAfterItIsChosen_data()
{
    QTest::addColumn<bool>("link"); // replaced by a link to a text file, else rewritten in place
    QTest::newRow("replaced by a link to a text file") << true;
    QTest::newRow("rewritten in place") << false;
}

// The chosen picture is replaced right after it was checked: the preview shows, and the
// analysis reads, the picture that was checked, not what now stands under its name.
void TestDeepfakeScanView::pictureReplacedAfterItIsChosen()
{
    QFETCH(bool, link);
    const QByteArray secret = "-----BEGIN OPENSSH PRIVATE KEY----- b3BlbnNzaC1rZXktdjE= -----END";
    const QString key = writeFile(QStringLiteral("id_ed25519"), secret);
    DeepfakeAnalyzer analyzer(DeepfakeAnalyzer::defaultModelResource(), always(slightlyReal));
    ScreenHarness harness;
    QVERIFY(openScreen(harness, analyzer));
    QQuickItem* preview = ScreenHarness::itemIn(m_sheet, QStringLiteral("imagePreview"));
    QVERIFY(preview);

    m_model->loadPickedImage(QUrl::fromLocalFile(m_photo));
    QCOMPARE(m_model->selectedImage(), QUrl::fromLocalFile(m_photo));
    if (link) {
        QVERIFY(QFile::remove(m_photo));
        QVERIFY(QFile::link(key, m_photo));
    } else {
        writeTestFile(m_photo, secret);
    }

    QTRY_COMPARE(preview->property("status").toInt(), 1); // Image.Ready
    const QImage shown = m_sheet->grabWindow();
    const QPoint centre = preview->mapToScene(QPointF(preview->width() / 2, preview->height() / 2)).toPoint();
    QCOMPARE(shown.pixelColor(centre), QColor(40, 120, 200));
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("analyzeButton"))));
    QTRY_VERIFY(m_model->hasAnalysisResult());
    QCOMPARE(m_model->analysisResult(), DeepfakeAnalyzer::resultForDraw(slightlyReal));
}

void TestDeepfakeScanView::imageAreaFitsTheImage_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("capped");
    QTest::newRow("tall") << QSize(60, 600) << true;
    QTest::newRow("wide") << QSize(800, 200) << false;
}

void TestDeepfakeScanView::imageAreaFitsTheImage()
{
    QFETCH(QSize, size);
    QFETCH(bool, capped);
    DeepfakeAnalyzer analyzer(DeepfakeAnalyzer::defaultModelResource(), always(even));
    ScreenHarness harness;
    QVERIFY(openScreen(harness, analyzer));
    QCOMPARE(ScreenHarness::itemIn(m_sheet, QStringLiteral("imagePlaceholder"))->height(), 200.0);

    m_model->loadPickedImage(QUrl::fromLocalFile(writeFile(QStringLiteral("picture.png"), pngOf(filledImage(size, Qt::green)))));
    QQuickItem* preview = ScreenHarness::itemIn(m_sheet, QStringLiteral("imagePreview"));
    QVERIFY(preview);
    QTRY_COMPARE(preview->property("status").toInt(), 1); // Image.Ready
    QQuickItem* frame = preview->parentItem();
    const double aspect = double(size.width()) / size.height();
    QTRY_VERIFY(frame->height() > 0 && frame->height() != 200);
    if (capped) {
        QCOMPARE(frame->height(), 300.0);
    } else {
        QVERIFY(frame->height() < 300);
        QCOMPARE(frame->width(), preview->property("paintedWidth").toReal());
    }
    const double shown = preview->property("paintedWidth").toReal() / preview->property("paintedHeight").toReal();
    QVERIFY2(qAbs(shown - aspect) < 0.02, qPrintable(QString::number(shown)));
}

void TestDeepfakeScanView::selectImageOpensAPanelForImages()
{
    DeepfakeAnalyzer analyzer(DeepfakeAnalyzer::defaultModelResource(), always(even));
    ScreenHarness harness;
    QVERIFY(openScreen(harness, analyzer));
    QObject* panel = ScreenHarness::itemIn(m_sheet, QStringLiteral("deepfakeScanView"))->findChild<QObject*>(QStringLiteral("imagePanel"));
    QVERIFY(panel);
    QCOMPARE(panel->property("modality").toInt(), int(Qt::NonModal));

    QStringList patterns;
    for (const QString& filter : panel->property("nameFilters").toStringList()) {
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("\\((.*)\\)")).match(filter);
        patterns << match.captured(1).split(QLatin1Char(' '));
    }
    const auto accepts = [&](const QString& file) {
        return std::any_of(patterns.begin(), patterns.end(), [&](const QString& pattern) {
            return QRegularExpression::fromWildcard(pattern, Qt::CaseSensitive).match(file).hasMatch();
        });
    };
    for (const char* file : {"photo.png", "IMG_0001.JPG", "portrait.jpeg", "scan.gif", "icon.bmp"})
        QVERIFY2(accepts(QString::fromLatin1(file)), file);
    for (const char* file : {"notes.txt", "archive.zip", "png"})
        QVERIFY2(!accepts(QString::fromLatin1(file)), file);

    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("selectImageButton"))));
    QTRY_VERIFY(panel->property("visible").toBool());
    QMetaObject::invokeMethod(panel, "reject");
    QTRY_VERIFY(!panel->property("visible").toBool());
    QCOMPARE(m_model->selectedImage(), QUrl());
}

void TestDeepfakeScanView::resultAfterTheSheetClosedIsDropped()
{
    DrawGate gate(mostlyFake);
    DeepfakeAnalyzer analyzer(DeepfakeAnalyzer::defaultModelResource(), gate.draw());
    ScreenHarness harness;
    QVERIFY(openScreen(harness, analyzer));
    m_model->loadPickedImage(QUrl::fromLocalFile(m_photo));
    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("analyzeButton"))));
    const QPointer<DeepfakeScanViewModel> closed = m_model;

    QVERIFY(ScreenHarness::click(ScreenHarness::itemIn(m_sheet, QStringLiteral("doneButton"))));
    QTRY_VERIFY(!m_sheet);
    QTRY_VERIFY(closed.isNull()); // the screen and its state are gone
    gate.letOneGo();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    QVERIFY(runQueuedBlocks());

    // The next opening starts empty; the late result went nowhere.
    harness.root()->setProperty("showing", true);
    m_sheet = harness.sheetWindow(QStringLiteral("deepfakeScanSheet"));
    QVERIFY(m_sheet);
    QTRY_VERIFY(m_sheet->isExposed());
    QQuickItem* screen = ScreenHarness::itemIn(m_sheet, QStringLiteral("deepfakeScanView"));
    QVERIFY(screen);
    auto* model = qobject_cast<DeepfakeScanViewModel*>(screen->property("viewModel").value<QObject*>());
    QVERIFY(model);
    QVERIFY(!model->hasAnalysisResult());
    QVERIFY(!model->isAnalyzing());
    QCOMPARE(model->selectedImage(), QUrl());
    QVERIFY(ScreenHarness::itemIn(m_sheet, QStringLiteral("imagePlaceholder"))->isVisible());
    QVERIFY(!ScreenHarness::itemIn(m_sheet, QStringLiteral("analysisResult"))->isVisible());
}

VENDRAKE_TEST_MAIN_GUI(TestDeepfakeScanView)
#include "tst_deepfakescanview.moc"
