#pragma once

#include "checks/deepfake/DeepfakeAnalyzer.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

// The image check screen's state and its two actions, choosing an image and analysing it.
// Each opening of the screen makes its own, so its state starts fresh; the analyser is the
// app's one. A result that arrives after the screen has gone is dropped. Main thread only.
class DeepfakeScanViewModel : public QObject {
    Q_OBJECT
    // The image chosen last, a local file; empty while none is.
    Q_PROPERTY(QUrl selectedImage READ selectedImage NOTIFY selectedImageChanged)
    // The chosen picture as the preview shows it, "image://pickedimage/<id>": the bytes read and
    // checked when it was chosen, never the file again. Empty while none is chosen, and for a file
    // too large to be read (its analysis then fails to process it).
    Q_PROPERTY(QUrl previewImage READ previewImage NOTIFY selectedImageChanged)
    // The last finished analysis; the result card shows it while hasAnalysisResult is true.
    Q_PROPERTY(bool hasAnalysisResult READ hasAnalysisResult NOTIFY analysisResultChanged)
    Q_PROPERTY(DeepfakeResult analysisResult READ analysisResult NOTIFY analysisResultChanged)
    Q_PROPERTY(bool isAnalyzing READ isAnalyzing NOTIFY isAnalyzingChanged)
    // An image is chosen and no analysis of this screen runs.
    Q_PROPERTY(bool canAnalyze READ canAnalyze NOTIFY canAnalyzeChanged)
    // The open panel's filter: the image types the app reads.
    Q_PROPERTY(QStringList imageNameFilters READ imageNameFilters CONSTANT)

public:
    // The analyser must outlive the model.
    explicit DeepfakeScanViewModel(DeepfakeAnalyzer& analyzer, QObject* parent = nullptr);
    ~DeepfakeScanViewModel() override;

    QUrl selectedImage() const { return m_selectedImage; }
    QUrl previewImage() const { return m_previewImage; }
    bool hasAnalysisResult() const { return m_analysisResult.has_value(); }
    DeepfakeResult analysisResult() const { return m_analysisResult.value_or(DeepfakeResult()); }
    bool isAnalyzing() const { return m_isAnalyzing; }
    bool canAnalyze() const { return !m_selectedImage.isEmpty() && !m_isAnalyzing; }
    static QStringList imageNameFilters();

    // A score as the screen writes it: 0.8734 reads "87%" (× 100 in 32-bit floating point,
    // truncated toward zero).
    Q_INVOKABLE static QString percentage(float value);

public slots:
    // The open panel's confirmed file. Read once, here, and taken when it holds a picture the app
    // can read; anything else changes nothing. The preview and the analysis use the bytes read
    // now. A picture larger than the analyser reads is taken without a preview, with the reason
    // on the console. An earlier result stays until the next analysis.
    void loadPickedImage(const QUrl& file);
    // Does nothing without an image or while an analysis runs.
    void analyzeSelectedImage();

signals:
    void selectedImageChanged();
    void analysisResultChanged();
    void isAnalyzingChanged();
    void canAnalyzeChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit DeepfakeScanViewModel(QObject* parent);
    void attach(DeepfakeAnalyzer& analyzer) { m_analyzer = &analyzer; }

private:
    void setAnalyzing(bool analyzing);
    // Runs a change of the image or of the running state, then tells of canAnalyze if it turned.
    template <class Change> void keepingCanAnalyzeTold(Change change);
    void setAnalysisResult(std::optional<DeepfakeResult> result);

    DeepfakeAnalyzer* m_analyzer = nullptr;
    std::shared_ptr<const PickedImage> m_image;
    QUrl m_selectedImage;
    QUrl m_previewImage;
    std::optional<DeepfakeResult> m_analysisResult;
    bool m_isAnalyzing = false;
};
