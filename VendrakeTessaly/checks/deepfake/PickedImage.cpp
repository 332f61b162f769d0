#include "checks/deepfake/PickedImage.h"

#include "platform/FileStart.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {

// Enough of a picture's start for every decoder to tell whether it can read it.
constexpr qint64 headerBytes = 64 * 1024;

// Runs use(reader) with a reader of the bytes: the decoder the name suggests first, as a reader
// given the file's name tries, then whichever one the content calls for.
template <typename Use>
auto withReader(const QByteArray& bytes, const QByteArray& format, Use&& use)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    {
        QImageReader byName(&buffer, format);
        if (byName.canRead())
            return use(byName);
    }
    // A reader of a device tries no other decoder once the named one turns it down.
    buffer.seek(0);
    QImageReader byContent(&buffer);
    return use(byContent);
}

struct Registry {
    QMutex lock;
    QHash<QString, std::weak_ptr<const PickedImage>> images;
    std::atomic<quint64> lastId = 0;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

std::shared_ptr<const PickedImage> PickedImage::read(const QString& path)
{
    OpenedRegularFile opened = openRegularFile(QFile::encodeName(path));
    if (opened.fd < 0)
        return nullptr;
    std::optional<QByteArray> bytes = readFromStart(opened.fd, opened.size > maxFileBytes ? headerBytes : maxFileBytes);
    closeOpened(opened);
    if (!bytes)
        return nullptr;
    std::shared_ptr<PickedImage> image(new PickedImage);
    image->m_format = QFileInfo(path).suffix().toLower().toLatin1();
    // Also a file that grew past the limit since its size was taken.
    if (opened.size > maxFileBytes || bytes->size() > maxFileBytes) {
        image->m_refusal = QStringLiteral("%1 is larger than %2 MiB").arg(QFileInfo(path).fileName()).arg(maxFileBytes >> 20);
        bytes->truncate(qsizetype(headerBytes));
    }
    image->m_bytes = std::move(*bytes);
    if (!withReader(image->m_bytes, image->m_format, [](QImageReader& reader) { return reader.canRead(); }))
        return nullptr;
    if (!image->m_refusal.isEmpty())
        image->m_bytes.clear();
    return image;
}

QImage PickedImage::decode(const QSize& fitWithin, QSize* originalSize) const
{
    if (!m_refusal.isEmpty())
        return QImage();
    return withReader(m_bytes, m_format, [&](QImageReader& reader) {
        const QSize size = reader.size();
        if (originalSize)
            *originalSize = size;
        if (size.isValid() && fitWithin.width() > 0 && fitWithin.height() > 0
            && (size.width() > fitWithin.width() || size.height() > fitWithin.height()))
            reader.setScaledSize(size.scaled(fitWithin, Qt::KeepAspectRatio));
        return reader.read();
    });
}

namespace PickedImages {

QUrl add(const std::shared_ptr<const PickedImage>& image)
{
    Registry& shown = registry();
    const QString id = QString::number(++shown.lastId);
    {
        QMutexLocker locker(&shown.lock);
        shown.images.insert(id, image);
    }
    return QUrl(QStringLiteral("image://") + providerName + QLatin1Char('/') + id);
}

void remove(const QUrl& preview)
{
    if (preview.isEmpty())
        return;
    Registry& shown = registry();
    QMutexLocker locker(&shown.lock);
    shown.images.remove(preview.path().mid(1));
}

std::shared_ptr<const PickedImage> find(const QString& id)
{
    Registry& shown = registry();
    QMutexLocker locker(&shown.lock);
    return shown.images.value(id).lock();
}

} // namespace PickedImages
