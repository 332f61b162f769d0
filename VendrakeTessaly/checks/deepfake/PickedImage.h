#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

#include <memory>

// A picture file the user chose, read once through one opening: the check that it holds a
// picture, the preview and the analysis all work on these bytes and never open the name again,
// so what is shown and analysed is what was checked, whatever is put under the name afterwards.
// Never changed once read, so any thread may use it.
class PickedImage {
public:
    // A picture file larger than this is never read whole, neither for the preview nor for the
    // analysis: its decoders would hold it in memory whole, and a photograph is a few megabytes.
    static constexpr qint64 maxFileBytes = qint64(128) << 20;

    // The regular file at path, or the one a link there leads to, opened without waiting on a
    // peer (a FIFO or a device under a picture's name is never read) and read up to
    // maxFileBytes. None when there is no such file, when it cannot be read, or when its start
    // reads as no picture the app decodes. A larger file is read only as far as its start, to
    // check it, and carries its refusal.
    static std::shared_ptr<const PickedImage> read(const QString& path);

    // Why the picture may not be decoded, naming it for the console ("scan.xpm is larger than
    // 128 MiB"); empty when it may.
    const QString& refusal() const { return m_refusal; }

    // The picture, scaled down to fit within fitWithin (aspect ratio kept) when that is given and
    // smaller; null when it is refused or does not decode. The reader keeps Qt's allocation
    // limit: a small file declaring a huge picture is refused before anything is allocated for
    // it, and a truncated or foreign one reads as nothing. originalSize, when given, receives the
    // picture's own size.
    QImage decode(const QSize& fitWithin = QSize(), QSize* originalSize = nullptr) const;

private:
    PickedImage() = default;

    QByteArray m_bytes;
    // The decoder the name suggests ("png").
    QByteArray m_format;
    QString m_refusal;
};

// The pictures that screens show as "image://pickedimage/<id>": each one a model's PickedImage,
// kept while the model shows it. Any thread may look one up.
namespace PickedImages {

inline const QString providerName = QStringLiteral("pickedimage");

// Registers the picture and returns the address of its preview.
QUrl add(const std::shared_ptr<const PickedImage>& image);
// Forgets the picture at that address (which may be empty).
void remove(const QUrl& preview);
// The picture of the id in "image://pickedimage/<id>"; none when it is no longer shown.
std::shared_ptr<const PickedImage> find(const QString& id);

} // namespace PickedImages
