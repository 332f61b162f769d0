#include "checks/deepfake/DeepfakeScanViewModel.h"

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
    // The header is enough to know the file holds a picture, and reading it cannot hold up the
    // screen; decoding the whole of it is the analysis's work, off the main thread. A named pipe
    // or a device under a picture's name is never read: reading it would freeze the window.
    const DeepfakeAnalyzer::ImageFile image = DeepfakeAnalyzer::openImageFile(file.toLocalFile());
    if (!image.file || !image.reader()->canRead())
        return;
    // The preview would read the whole file, as the analysis would.
    if (!image.refusal.isEmpty())
        console(QStringLiteral("⚠️ Image not previewed: ") + consoleName(image.refusal));
    const QUrl preview = image.refusal.isEmpty() ? file : QUrl();
    if (m_selectedImage == file && m_previewImage == preview)
        return;
    keepingCanAnalyzeTold([&] {
        m_selectedImage = file;
        m_previewImage = preview;
        emit selectedImageChanged();
    });
}

void DeepfakeScanViewModel::analyzeSelectedImage()
{
    if (!canAnalyze())
        return;
    setAnalyzing(true);
    setAnalysisResult(std::nullopt);
    m_analyzer->analyzeImage(m_selectedImage.toLocalFile(), [self = QPointer(this)](const DeepfakeResult& result) {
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
