#include "checks/deepfake/DeepfakeScanViewModel.h"

#include "checks/deepfake/PickedImage.h"
#include "platform/Console.h"

#include <QImageReader>
#include <QPointer>

DeepfakeScanViewModel::DeepfakeScanViewModel(DeepfakeAnalyzer& analyzer, QObject* parent)
    : QObject(parent)
    , m_analyzer(&analyzer)
{
}

DeepfakeScanViewModel::DeepfakeScanViewModel(QObject* parent)
    : QObject(parent)
{
}

DeepfakeScanViewModel::~DeepfakeScanViewModel()
{
    PickedImages::remove(m_previewImage);
}

QStringList DeepfakeScanViewModel::imageNameFilters()
{
    // Desktop file panels match patterns by case, and cameras write "IMG_0001.JPG".
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString suffix = QString::fromLatin1(format);
        patterns << QStringLiteral("*.") + suffix.toLower() << QStringLiteral("*.") + suffix.toUpper();
    }
    patterns.removeDuplicates();
    return {QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')))};
}

QString DeepfakeScanViewModel::percentage(float value)
{
    const float hundredths = value * 100.0f;
    return QString::number(int(hundredths)) + QLatin1Char('%');
}

template <class Change> void DeepfakeScanViewModel::keepingCanAnalyzeTold(Change change)
{
    const bool couldAnalyze = canAnalyze();
    change();
    if (canAnalyze() != couldAnalyze)
        emit canAnalyzeChanged();
}

void DeepfakeScanViewModel::loadPickedImage(const QUrl& file)
{
    if (!file.isLocalFile())
        return;
    // Read once, through one opening: the check that it holds a picture, the preview and the
    // analysis all use these bytes, so what is shown and analysed is what was checked, whatever
    // is put under the name afterwards. A named pipe or a device under a picture's name is
    // never read (reading it would freeze the window), nor more of a file than the analyser
    // takes (PickedImage::maxFileBytes; a photograph is a few megabytes). Decoding the bytes is
    // the preview's and the analysis's work, off the main thread.
    std::shared_ptr<const PickedImage> image = PickedImage::read(file.toLocalFile());
    if (!image)
        return;
    if (!image->refusal().isEmpty())
        console(QStringLiteral("⚠️ Image not previewed: ") + consoleName(image->refusal()));
    keepingCanAnalyzeTold([&] {
        PickedImages::remove(m_previewImage);
        m_previewImage = image->refusal().isEmpty() ? PickedImages::add(image) : QUrl();
        m_image = std::move(image);
        m_selectedImage = file;
        emit selectedImageChanged();
    });
}

void DeepfakeScanViewModel::analyzeSelectedImage()
{
    if (!canAnalyze())
        return;
    setAnalyzing(true);
    setAnalysisResult(std::nullopt);
    m_analyzer->analyzeImage(m_image, [self = QPointer(this)](const DeepfakeResult& result) {
        // The screen closed meanwhile: nobody is left to show it.
        if (!self)
            return;
        self->setAnalysisResult(result);
        self->setAnalyzing(false);
    });
}

void DeepfakeScanViewModel::setAnalyzing(bool analyzing)
{
    if (m_isAnalyzing == analyzing)
        return;
    keepingCanAnalyzeTold([&] {
        m_isAnalyzing = analyzing;
        emit isAnalyzingChanged();
    });
}

void DeepfakeScanViewModel::setAnalysisResult(std::optional<DeepfakeResult> result)
{
    if (m_analysisResult == result)
        return;
    m_analysisResult = std::move(result);
    emit analysisResultChanged();
}
