#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PickedImage;
class QImage;

// The outcome of one image check. A successful result has no error, realScore equal to
// 1 − fakeScore exactly, confidence the larger of the two and isReal only when realScore is
// strictly larger; a failed one has isReal false, every number 0 and the failure text.
struct DeepfakeResult {
    Q_GADGET
    Q_PROPERTY(bool isReal MEMBER isReal CONSTANT)
    Q_PROPERTY(float confidence MEMBER confidence CONSTANT)
    Q_PROPERTY(float fakeScore MEMBER fakeScore CONSTANT)
    Q_PROPERTY(float realScore MEMBER realScore CONSTANT)
    Q_PROPERTY(bool hasError READ hasError CONSTANT)
    // Empty on success.
    Q_PROPERTY(QString error READ errorText CONSTANT)

public:
    bool isReal = false;
    float confidence = 0;
    float fakeScore = 0;
    float realScore = 0;
    std::optional<QString> error;

    bool hasError() const { return error.has_value(); }
    QString errorText() const { return error.value_or(QString()); }
    static DeepfakeResult failure(const QString& text);

    bool operator==(const DeepfakeResult&) const = default;
};

// The service behind the image check. It runs in a simulated mode that the screen does not
// disclose: the image is decoded and turned into the model's input, but no model runs, and the
// fake score is drawn at random (the README says so). The model resource is only looked up.
//
// The object belongs to the main thread; decoding, preprocessing and the draw run on the thread
// pool and share nothing, so any number of analyses may run at once.
class DeepfakeAnalyzer : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(const DeepfakeResult&)>;
    // 3 × W × H normalised channel values, channel-planar: all red, then all green, then all blue.
    using Tensor = std::vector<float>;
    // A whole number from 0 to 2^24 inclusive; called on pool threads.
    using ScoreDraw = std::function<quint32()>;

    static constexpr int inputSize = 224;
    static constexpr quint32 drawRange = 1u << 24;

    static const QString processFailure;
    static const QString preprocessFailure;

    // Looks modelResource up once and says on the console whether it is there; the file is
    // never opened. draw stands in for the system's random source (tests fix the score).
    explicit DeepfakeAnalyzer(const QString& modelResource = defaultModelResource(), ScoreDraw draw = systemDraw,
                              QObject* parent = nullptr);

    // Among the app's own resources.
    static QString defaultModelResource();
    // Uniform over 0 … 2^24 from the system's random source.
    static quint32 systemDraw();

    // Reads the image file and scores it in the background, and returns at once. The completion
    // runs exactly once, on the main thread, with a success or a failure, never before this
    // call has returned. What PickedImage does not read or refuses fails to process, a refused
    // file with the reason on the console. Main thread only.
    void analyzeImage(const QString& imageFile, Completion completion);
    // The same for a picture read already: these bytes are analysed, and the file is not read
    // again. None fails to process.
    void analyzeImage(std::shared_ptr<const PickedImage> image, Completion completion);

    // The model's input for the image stretched over width × height pixels (aspect ratio not
    // kept), premultiplied by alpha so transparent areas count as black; none when no canvas of
    // that size can be made.
    static std::optional<Tensor> preprocessImage(const QImage& image, int width, int height);
    // A new draw each time: the tensor's values are not read.
    static DeepfakeResult makeDeepfakeResult(const Tensor& tensor, const ScoreDraw& draw = systemDraw);
    // The successful result for fakeScore = k / 2^24.
    static DeepfakeResult resultForDraw(quint32 k);

private:
    static DeepfakeResult runDeepfakeAnalysis(const PickedImage* image, const ScoreDraw& draw);
    void loadModel(const QString& modelResource);

    ScoreDraw m_draw;
};
