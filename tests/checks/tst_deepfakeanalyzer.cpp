#include "TestMain.h"

#include "ImageFixtures.h"
#include "MainLoop.h"
#include "checks/deepfake/DeepfakeAnalyzer.h"
#include "platform/Console.h"

#include <QImage>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {

constexpr int side = DeepfakeAnalyzer::inputSize;
constexpr qsizetype plane = side * side;

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG that declares a picture of width × height: its header is rewritten, the rest kept.
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    QByteArray png = pngOf(filledImage(QSize(8, 8), Qt::black));
    // Signature (8), IHDR length (4), then "IHDR" and its 13 bytes, then their CRC.
    const qsizetype type = 12;
    qToBigEndian(width, png.data() + type + 4);
    qToBigEndian(height, png.data() + type + 8);
    qToBigEndian(crc32(png.mid(type, 4 + 13)), png.data() + type + 4 + 13);
    return png;
}

// What an analysis delivered, and where.
struct Delivery {
    int calls = 0;
    QThread* thread = nullptr;
    DeepfakeResult result;
};

DeepfakeAnalyzer::Completion recordInto(const std::shared_ptr<Delivery>& delivery)
{
    return [delivery](const DeepfakeResult& result) {
        ++delivery->calls;
        delivery->thread = QThread::currentThread();
        delivery->result = result;
    };
}

} // namespace

class TestDeepfakeAnalyzer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void preprocessNormalisesEachPixel_data();
    void preprocessNormalisesEachPixel();
    void preprocessKeepsThePlanesApartInRowOrder();
    void preprocessStretchesWithoutCroppingOrPadding();
    void preprocessNeedsACanvas();
    void scoreFollowsTheDraw_data();
    void scoreFollowsTheDraw();
    void systemDrawStaysInRange();
    void modelIsLookedUpOnceAndNeverNeeded_data();
    void modelIsLookedUpOnceAndNeverNeeded();
    void analysisCompletesOnceOnTheMainThreadAfterReturning();
    void analysesOfTheSameImageDrawAnew();
    void unreadableImagesFailToProcess_data();
    void unreadableImagesFailToProcess();
    void oversizedImageIsRefusedUnread();
    void pictureUnderAnotherFormatsNameIsRead();

private:
    QString writeFile(const QString& name, const QByteArray& bytes);
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestDeepfakeAnalyzer::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

QString TestDeepfakeAnalyzer::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_folder->filePath(name);
    writeTestFile(path, bytes);
    return path;
}

void TestDeepfakeAnalyzer::preprocessNormalisesEachPixel_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<float>("red");
    QTest::addColumn<float>("green");
    QTest::addColumn<float>("blue");

    // (byte / 255 − mean) / deviation in 32-bit floating point, the means 0.485, 0.456, 0.406
    // and the deviations 0.229, 0.224, 0.225: each literal is that float exactly.
    QTest::newRow("transparent") << QColor(255, 255, 255, 0) << -2.1179039f << -2.0357141f << -1.8044444f;
    QTest::newRow("opaque white") << QColor(Qt::white) << 2.2489083f << 2.4285715f << 2.6400001f;
    QTest::newRow("opaque black") << QColor(Qt::black) << -2.1179039f << -2.0357141f << -1.8044444f;
    // White at alpha 51 is stored premultiplied as 51, 51, 51: (0.2 − mean) / deviation.
    QTest::newRow("white at a fifth") << QColor(255, 255, 255, 51) << -1.24454165f << -1.14285707f << -0.915555537f;
    QTest::newRow("opaque grey 128") << QColor(128, 128, 128) << 0.0740646273f << 0.205182195f << 0.426492572f;
}

void TestDeepfakeAnalyzer::preprocessNormalisesEachPixel()
{
    QFETCH(QColor, colour);
    QFETCH(float, red);
    QFETCH(float, green);
    QFETCH(float, blue);

    // One pixel stretched over the whole input: every value of a plane is the same.
    const std::optional<DeepfakeAnalyzer::Tensor> tensor = DeepfakeAnalyzer::preprocessImage(filledImage(QSize(1, 1), colour), side, side);
    QVERIFY(tensor);
    QCOMPARE(tensor->size(), size_t(150528));
    const float expected[3] = {red, green, blue};
    for (qsizetype i = 0; i < 3 * plane; ++i) {
        if ((*tensor)[size_t(i)] != expected[i / plane])
            QFAIL(qPrintable(QStringLiteral("element %1 is %2").arg(i).arg(double((*tensor)[size_t(i)]), 0, 'g', 9)));
    }
}

void TestDeepfakeAnalyzer::preprocessKeepsThePlanesApartInRowOrder()
{
    // The top half red, the bottom half blue, at the input's own size.
    QImage image = filledImage(QSize(side, side), Qt::blue);
    for (int y = 0; y < side / 2; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixelColor(x, y, Qt::red);
    const std::optional<DeepfakeAnalyzer::Tensor> tensor = DeepfakeAnalyzer::preprocessImage(image, side, side);
    QVERIFY(tensor);

    const float full[3] = {2.2489083f, 2.4285715f, 2.6400001f};
    const float none[3] = {-2.1179039f, -2.0357141f, -1.8044444f};
    const qsizetype lastTop = side * side / 2 - 1; // the last pixel of row 111
    const qsizetype firstBottom = lastTop + 1;     // the first of row 112
    const qsizetype column112 = side / 2;          // row 0, where a column-first order would turn blue
    const auto at = [&](int channel, qsizetype pixel) { return (*tensor)[size_t(channel * plane + pixel)]; };
    for (const qsizetype pixel : {qsizetype(0), qsizetype(1), column112, lastTop}) {
        QCOMPARE(at(0, pixel), full[0]);
        QCOMPARE(at(1, pixel), none[1]);
        QCOMPARE(at(2, pixel), none[2]);
    }
    for (const qsizetype pixel : {firstBottom, plane - 1}) {
        QCOMPARE(at(0, pixel), none[0]);
        QCOMPARE(at(1, pixel), none[1]);
        QCOMPARE(at(2, pixel), full[2]);
    }
}

void TestDeepfakeAnalyzer::preprocessStretchesWithoutCroppingOrPadding()
{
    // 4:1, its left quarter red and the rest blue. Stretched, every row of the square input is
    // a red quarter and blue beyond; a centre crop would show no red, a fit would leave the top
    // and bottom rows transparent.
    QImage image = filledImage(QSize(448, 112), Qt::blue);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < 112; ++x)
            image.setPixelColor(x, y, Qt::red);
    const std::optional<DeepfakeAnalyzer::Tensor> tensor = DeepfakeAnalyzer::preprocessImage(image, side, side);
    QVERIFY(tensor);

    const float redOfRed = 2.2489083f;
    const float redOfBlue = -2.1179039f;
    const float blueOfBlue = 2.6400001f;
    for (const int row : {0, side / 2, side - 1}) {
        const qsizetype start = qsizetype(row) * side;
        // Away from the edge at 56, whatever the interpolation.
        QCOMPARE((*tensor)[size_t(start + 0)], redOfRed);
        QCOMPARE((*tensor)[size_t(start + 50)], redOfRed);
        QCOMPARE((*tensor)[size_t(start + 62)], redOfBlue);
        QCOMPARE((*tensor)[size_t(start + side - 1)], redOfBlue);
        QCOMPARE((*tensor)[size_t(2 * plane + start + side - 1)], blueOfBlue);
    }
}

void TestDeepfakeAnalyzer::preprocessNeedsACanvas()
{
    const QImage image = filledImage(QSize(4, 4), Qt::white);
    QVERIFY(!DeepfakeAnalyzer::preprocessImage(image, 0, side));
    QVERIFY(!DeepfakeAnalyzer::preprocessImage(image, side, -1));
    // A canvas of any size can be made; the tensor follows it.
    const std::optional<DeepfakeAnalyzer::Tensor> small = DeepfakeAnalyzer::preprocessImage(image, 3, 2);
    QVERIFY(small);
    QCOMPARE(small->size(), size_t(18));
}

void TestDeepfakeAnalyzer::scoreFollowsTheDraw_data()
{
    QTest::addColumn<quint32>("k");
    QTest::addColumn<float>("fakeScore");
    QTest::addColumn<float>("realScore");
    QTest::addColumn<bool>("isReal");
    QTest::addColumn<float>("confidence");

    QTest::newRow("0") << 0u << 0.0f << 1.0f << true << 1.0f;
    QTest::newRow("1, exact") << 1u << 0x1p-24f << 0x0.ffffffp0f << true << 0x0.ffffffp0f;
    QTest::newRow("2^23, an even draw is fake") << 8388608u << 0.5f << 0.5f << false << 0.5f;
    QTest::newRow("2^23 + 1") << 8388609u << 0.5f + 0x1p-24f << 0.5f - 0x1p-24f << false << 0.5f + 0x1p-24f;
    QTest::newRow("2^24") << 16777216u << 1.0f << 0.0f << false << 1.0f;
}

void TestDeepfakeAnalyzer::scoreFollowsTheDraw()
{
    QFETCH(quint32, k);
    QFETCH(float, fakeScore);
    QFETCH(float, realScore);
    QFETCH(bool, isReal);
    QFETCH(float, confidence);

    const DeepfakeResult result = DeepfakeAnalyzer::makeDeepfakeResult(DeepfakeAnalyzer::Tensor(3), [k] { return k; });
    QCOMPARE(result.fakeScore, fakeScore);
    QCOMPARE(result.realScore, realScore);
    QCOMPARE(result.isReal, isReal);
    QCOMPARE(result.confidence, confidence);
    QVERIFY(!result.error);
}

void TestDeepfakeAnalyzer::systemDrawStaysInRange()
{
    // Both ends of the range and the even middle are possible; no draw lies outside it.
    quint32 highest = 0;
    for (int i = 0; i < 20000; ++i)
        highest = qMax(highest, DeepfakeAnalyzer::systemDraw());
    QVERIFY(highest <= DeepfakeAnalyzer::drawRange);
    QVERIFY2(highest > DeepfakeAnalyzer::drawRange / 2, "draws cover the upper half");
}

void TestDeepfakeAnalyzer::modelIsLookedUpOnceAndNeverNeeded_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("line");
    QTest::newRow("missing") << false << QStringLiteral("❌ Model file not found");
    QTest::newRow("present") << true << QStringLiteral("✅ PyTorch model loaded successfully");
}

void TestDeepfakeAnalyzer::modelIsLookedUpOnceAndNeverNeeded()
{
    QFETCH(bool, present);
    QFETCH(QString, line);

    // Any file of that name will do: it is never opened.
    const QString model = present ? writeFile(QStringLiteral("deepfake_detector_mobile.ptl"), QByteArray())
                                  : m_folder->filePath(QStringLiteral("deepfake_detector_mobile.ptl"));
    const QString image = writeFile(QStringLiteral("photo.png"), pngOf(filledImage(QSize(5, 3), Qt::green)));
    ConsoleCapture console;
    DeepfakeAnalyzer analyzer(model, [] { return 0u; });
    QCOMPARE(console.lines(), QStringList{line});

    auto delivery = std::make_shared<Delivery>();
    analyzer.analyzeImage(image, recordInto(delivery));
    QTRY_COMPARE(delivery->calls, 1);
    QCOMPARE(delivery->result, DeepfakeAnalyzer::resultForDraw(0));
    QCOMPARE(console.lines(), QStringList{line});
}

void TestDeepfakeAnalyzer::analysisCompletesOnceOnTheMainThreadAfterReturning()
{
    const QString image = writeFile(QStringLiteral("photo.jpg"), QByteArray());
    QVERIFY(filledImage(QSize(300, 200), Qt::darkCyan).save(image, "JPEG"));
    // The draw waits for the test: the work is provably still running when analyzeImage returns.
    auto release = std::make_shared<QSemaphore>();
    DeepfakeAnalyzer analyzer(DeepfakeAnalyzer::defaultModelResource(), [release] {
        release->acquire();
        return 14653220u; // 0.8734 …
    });
    auto delivery = std::make_shared<Delivery>();

    analyzer.analyzeImage(image, recordInto(delivery));
    QCOMPARE(delivery->calls, 0);
    release->release();
    QTRY_COMPARE(delivery->calls, 1);
    QCOMPARE(delivery->thread, QThread::currentThread());
    QCOMPARE(delivery->result, DeepfakeAnalyzer::resultForDraw(14653220u));

    QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    QVERIFY(runQueuedBlocks());
    QCOMPARE(delivery->calls, 1);
}

void TestDeepfakeAnalyzer::analysesOfTheSameImageDrawAnew()
{
    const QString image = writeFile(QStringLiteral("photo.png"), pngOf(filledImage(QSize(40, 60), Qt::magenta)));
    DeepfakeAnalyzer analyzer;
    auto first = std::make_shared<Delivery>();
    auto second = std::make_shared<Delivery>();
    analyzer.analyzeImage(image, recordInto(first));
    analyzer.analyzeImage(image, recordInto(second));
    QTRY_VERIFY(first->calls == 1 && second->calls == 1);

    for (const DeepfakeResult& result : {first->result, second->result}) {
        QVERIFY(!result.error);
        QCOMPARE(result.realScore, 1.0f - result.fakeScore);
        QCOMPARE(result.confidence, qMax(result.realScore, result.fakeScore));
        QCOMPARE(result.isReal, result.realScore > result.fakeScore);
    }
    // Equal by chance once in 2^24 + 1 runs.
    QVERIFY(first->result.fakeScore != second->result.fakeScore);
}

void TestDeepfakeAnalyzer::unreadableImagesFailToProcess_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("namedPipe");

    QTest::newRow("empty file") << "empty.png" << QByteArray() << false;
    QTest::newRow("truncated PNG") << "cut.png" << truncatedPng(0.6) << false;
    // 30,000 × 30,000 pixels of four bytes are far beyond the reader's allocation limit.
    QTest::newRow("30000 x 30000 PNG header") << "bomb.png" << pngDeclaring(30000, 30000) << false;
    QTest::newRow("text named as an image") << "notes.png" << QByteArray("Dear diary,\nnot a picture.\n") << false;
    QTest::newRow("text under a foreign name") << "notes.txt" << QByteArray("plain words") << false;
    QTest::newRow("no such file") << QString() << QByteArray() << false;
    // Opening a named pipe blocks until someone writes to it.
    QTest::newRow("named pipe named as an image") << "pipe.png" << QByteArray() << true;
}

void TestDeepfakeAnalyzer::unreadableImagesFailToProcess()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, namedPipe);
    const QString path = fileWithoutAPicture(*m_folder, name, bytes, namedPipe);
    QVERIFY(!path.isEmpty());
    bool drawn = false;
    DeepfakeAnalyzer analyzer(DeepfakeAnalyzer::defaultModelResource(), [&drawn] {
        drawn = true;
        return 0u;
    });
    auto delivery = std::make_shared<Delivery>();
    analyzer.analyzeImage(path, recordInto(delivery));
    QTRY_COMPARE(delivery->calls, 1);
    QCOMPARE(delivery->thread, QThread::currentThread());
    QCOMPARE(delivery->result, DeepfakeResult::failure(QStringLiteral("Could not process image")));
    QCOMPARE(delivery->result.isReal, false);
    QCOMPARE(delivery->result.confidence, 0.0f);
    QVERIFY(!drawn);
}

void TestDeepfakeAnalyzer::oversizedImageIsRefusedUnread()
{
    // A picture's header, then 8 GiB of zeros that take no disk space: decoded, the file would be
    // read into memory whole.
    const QString path = writeFile(QStringLiteral("huge.xpm"), "/* XPM */\nstatic const char *huge[] = {\n\"1 1 1 1\",\n");
    QVERIFY(QFile::resize(path, qint64(8) << 30));
    bool drawn = false;
    DeepfakeAnalyzer analyzer(DeepfakeAnalyzer::defaultModelResource(), [&drawn] {
        drawn = true;
        return 0u;
    });
    ConsoleCapture console;
    auto delivery = std::make_shared<Delivery>();
    analyzer.analyzeImage(path, recordInto(delivery));
    QTRY_COMPARE(delivery->calls, 1);
    QCOMPARE(delivery->result, DeepfakeResult::failure(QStringLiteral("Could not process image")));
    QVERIFY(!drawn);
    QCOMPARE(console.lines(), QStringList{QStringLiteral("❌ Could not process image: huge.xpm is larger than 128 MiB")});
}

void TestDeepfakeAnalyzer::pictureUnderAnotherFormatsNameIsRead()
{
    // Saved as PNG under a camera's name: the decoder the name suggests turns it down, the
    // content's own reads it.
    const QString image = writeFile(QStringLiteral("IMG_0001.JPG"), pngOf(filledImage(QSize(8, 8), Qt::blue)));
    DeepfakeAnalyzer analyzer(DeepfakeAnalyzer::defaultModelResource(), [] { return 0u; });
    auto delivery = std::make_shared<Delivery>();
    analyzer.analyzeImage(image, recordInto(delivery));
    QTRY_COMPARE(delivery->calls, 1);
    QCOMPARE(delivery->result, DeepfakeAnalyzer::resultForDraw(0));
}

VENDRAKE_TEST_MAIN_CORE(TestDeepfakeAnalyzer)
#include "tst_deepfakeanalyzer.moc"
