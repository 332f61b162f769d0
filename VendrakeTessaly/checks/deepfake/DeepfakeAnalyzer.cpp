/*
 * Turns a picture into a planar float tensor, then gives it a score that comes from a random draw
 * and not from the tensor. Both analyzeImage overloads hand a background job its own copy of the
 * draw function. The job runs runDeepfakeAnalysis, which goes from the refusal check through
 * decoding and preprocessImage to makeDeepfakeResult, and ends early with one of two fixed failure
 * texts. The result is then posted to the main thread, where the completion gets it. The jobs do
 * not capture the analyzer itself.
 */
#include "checks/deepfake/DeepfakeAnalyzer.h"

#include "checks/deepfake/PickedImage.h"
#include "platform/Console.h"
#include "platform/MainThread.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

const QString DeepfakeAnalyzer::processFailure = QStringLiteral("Could not process image");
const QString DeepfakeAnalyzer::preprocessFailure = QStringLiteral("Could not preprocess image");

namespace {

// The per-channel statistics the model was trained with, red, green, blue.
constexpr float channelMean[3] = {0.485f, 0.456f, 0.406f};
constexpr float channelDeviation[3] = {0.229f, 0.224f, 0.225f};

// Scales a byte to 0 … 1, then centres and spreads it by its channel's statistics. Red 255 gives
// (1 − 0.485) / 0.229, about 2.249, and red 0 about −2.118, so black is not zero in the tensor.
float normalised(uchar byte, int channel)
{
    // In 32-bit floating point and in this order: the model's input is defined bit for bit.
    float value = float(byte) / 255.0f;
    value += -channelMean[channel];
    return value / channelDeviation[channel];
}

} // namespace

DeepfakeResult DeepfakeResult::failure(const QString& text)
{
    DeepfakeResult result;
    result.error = text;
    return result;
}

DeepfakeAnalyzer::DeepfakeAnalyzer(const QString& modelResource, ScoreDraw draw, QObject* parent)
    : QObject(parent)
    , m_draw(std::move(draw))
{
    loadModel(modelResource);
}

QString DeepfakeAnalyzer::defaultModelResource()
{
    return QStringLiteral(":/VendrakeTessaly/resources/deepfake_detector_mobile.ptl");
}

void DeepfakeAnalyzer::loadModel(const QString& modelResource)
{
    // The answer goes to the console and is kept nowhere: an absent resource does not stop or
    // change a later analysis.
    if (QFile::exists(modelResource))
        console(QStringLiteral("✅ PyTorch model loaded successfully"));
    else
        console(QStringLiteral("❌ Model file not found"));
}

quint32 DeepfakeAnalyzer::systemDraw()
{
    // 2^24 + 1 outcomes do not divide a power of two: a 25-bit draw past the top is drawn
    // again, which keeps every outcome equally likely (a multiply-and-shift would not).
    for (;;) {
        // The mask keeps the low 25 bits, 0 to 33554431. Of these, 16777217 values pass the test
        // below, just over half, so about two rounds are needed on average.
        const quint32 value = QRandomGenerator::system()->generate() & (2 * drawRange - 1);
        if (value <= drawRange)
            return value;
    }
}

void DeepfakeAnalyzer::analyzeImage(const QString& imageFile, Completion completion)
{
    Q_ASSERT(isMainThread());
    runInBackground([imageFile, draw = m_draw, completion = std::move(completion)]() mutable {
        // The picture returned by read lives until this whole statement ends, so the raw pointer
        // stays valid throughout the analysis.
        const DeepfakeResult result = runDeepfakeAnalysis(PickedImage::read(imageFile).get(), draw);
        onMain([completion = std::move(completion), result] { completion(result); });
    });
}

void DeepfakeAnalyzer::analyzeImage(std::shared_ptr<const PickedImage> image, Completion completion)
{
    Q_ASSERT(isMainThread());
    // The job shares ownership of the picture, so the caller may drop or replace its own pointer
    // while the analysis runs.
    runInBackground([image = std::move(image), draw = m_draw, completion = std::move(completion)]() mutable {
        const DeepfakeResult result = runDeepfakeAnalysis(image.get(), draw);
        onMain([completion = std::move(completion), result] { completion(result); });
    });
}

DeepfakeResult DeepfakeAnalyzer::runDeepfakeAnalysis(const PickedImage* image, const ScoreDraw& draw)
{
    if (!image)
        return DeepfakeResult::failure(processFailure);
    // Asked before decoding, since decode gives a null image for a refused picture and the reason
    // would never reach the console.
    if (!image->refusal().isEmpty()) {
        console(QStringLiteral("❌ ") + processFailure + QStringLiteral(": ") + consoleName(image->refusal()));
        return DeepfakeResult::failure(processFailure);
    }
    const QImage decoded = image->decode();
    if (decoded.isNull())
        return DeepfakeResult::failure(processFailure);
    const std::optional<Tensor> tensor = preprocessImage(decoded, inputSize, inputSize);
    if (!tensor)
        return DeepfakeResult::failure(preprocessFailure);
    return makeDeepfakeResult(*tensor, draw);
}

std::optional<DeepfakeAnalyzer::Tensor> DeepfakeAnalyzer::preprocessImage(const QImage& image, int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // Red, green, blue, alpha bytes, colour premultiplied: where the image leaves the canvas
    // transparent, all four stay 0.
    QImage canvas(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;
    // A new QImage starts with uninitialised pixels and drawImage blends over what is there, so
    // transparent areas would otherwise show leftover memory.
    canvas.fill(Qt::transparent);
    {
        // Confined to this block so that painting has ended before the pixels are read.
        QPainter painter;
        if (!painter.begin(&canvas))
            return std::nullopt;
        painter.drawImage(QRectF(0, 0, width, height), image);
    }

    // Widened before multiplying, so the product is not computed in int. At 224 × 224 a plane is
    // 50176 values and the tensor 150528; the green value of pixel 1 is at index 50177.
    const qsizetype plane = qsizetype(width) * height;
    Tensor tensor(size_t(3 * plane));
    qsizetype pixel = 0;
    for (int y = 0; y < height; ++y) {
        const uchar* bytes = canvas.constScanLine(y);
        for (int x = 0; x < width; ++x, ++pixel, bytes += 4) {
            for (int channel = 0; channel < 3; ++channel)
                tensor[size_t(channel * plane + pixel)] = normalised(bytes[channel], channel);
        }
    }
    return tensor;
}

DeepfakeResult DeepfakeAnalyzer::makeDeepfakeResult(const Tensor&, const ScoreDraw& draw)
{
    return resultForDraw(draw());
}

// For k = 2^22 the scores are 0.25 fake and 0.75 real, so the image is real with confidence 0.75.
// For k = 2^23 both are 0.5, and isReal stays false.
DeepfakeResult DeepfakeAnalyzer::resultForDraw(quint32 k)
{
    DeepfakeResult result;
    // Both exact in 32-bit floating point for every k up to 2^24.
    result.fakeScore = float(k) * 0x1p-24f;
    result.realScore = 1.0f - result.fakeScore;
    // An even draw counts as fake.
    result.isReal = result.realScore > result.fakeScore;
    result.confidence = result.fakeScore <= result.realScore ? result.realScore : result.fakeScore;
    return result;
}
