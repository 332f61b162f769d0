#include "engine/ScannedFile.h"

#include "engine/LiteralSearch.h"
#include "engine/ShannonEntropy.h"
#include "engine/Utf8.h"

#include <QFile>

#include <algorithm>
#include <cstring>

QString fileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString pathExtension(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1).toString();
}

namespace {

// The path's folder with its final slash: all of the path before its last component.
QString folderOf(const QString& path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

ScannedFile::ScannedFile(const QString& folder, const QString& fileName, const QByteArray& nativePath)
    : m_folder(folder)
    , m_fileName(fileName)
    , m_nativePath(nativePath)
{
}

const QString& ScannedFile::path() const
{
    if (m_path.isNull())
        m_path = m_folder + m_fileName;
    return m_path;
}

ScannedFile ScannedFile::open(const QString& path)
{
    return open(QFile::encodeName(path), path);
}

ScannedFile ScannedFile::open(const QByteArray& nativePath, const QString& path, qint64 limit,
                              MappedFile::Expect expect)
{
    return open(nativePath, folderOf(path), fileNameOf(path), limit, expect);
}

ScannedFile ScannedFile::open(const QByteArray& nativePath, const QString& folder, const QString& fileName,
                              qint64 limit, MappedFile::Expect expect)
{
    ScannedFile file(folder, fileName, nativePath);
    file.map(MappedFile(nativePath, limit, expect));
    return file;
}

ScannedFile ScannedFile::open(const OpenedRegularFile& opened, const QByteArray& nativePath, const QString& folder,
                              const QString& fileName, qint64 limit)
{
    ScannedFile file(folder, fileName, nativePath);
    file.map(MappedFile(opened, limit));
    return file;
}

void ScannedFile::map(MappedFile&& map)
{
    m_fileSize = map.fileSize();
    if (map.isReadable()) {
        m_map = std::move(map);
        takeBytes(m_map.bytes());
    } else {
        m_error = map.errorString();
    }
}

ScannedFile ScannedFile::fromBytes(const QString& path, QByteArrayView bytes, qint64 fileSize)
{
    ScannedFile file(folderOf(path), fileNameOf(path), QFile::encodeName(path));
    file.m_fileSize = fileSize;
    file.takeBytes(bytes);
    return file;
}

ScannedFile ScannedFile::withoutContent(const QString& path, qint64 fileSize)
{
    ScannedFile file(folderOf(path), fileNameOf(path), QFile::encodeName(path));
    file.m_fileSize = fileSize;
    file.m_error = QStringLiteral("The file cannot be read");
    return file;
}

void ScannedFile::takeBytes(QByteArrayView bytes)
{
    const qsizetype leading = std::min(bytes.size(), leadingCapacity);
    // A file already cut short before the scan reached it counts as unreadable.
    if (leading > 0 && !read([&] { std::memcpy(m_leading.data(), bytes.data(), size_t(leading)); }))
        return;
    m_bytes = bytes;
    m_leadingSize = leading;
    m_hasContent = true;
}

QString ScannedFile::errorString() const
{
    if (m_hasContent && !m_changed)
        return {};
    // Without a reason the file was readable when opened and shrank before a read.
    return m_error.isEmpty() ? QStringLiteral("The file changed while it was read") : m_error;
}

const ScannedFile::Facts& ScannedFile::facts() const
{
    if (m_facts)
        return *m_facts;
    // The content in pieces that stay in the processor's caches while the histogram, the UTF-8
    // check and the literal search each go over them, so a large file's bytes are fetched from
    // memory once.
    constexpr qsizetype piece = 256 * 1024;
    ByteHistogram histogram;
    qsizetype utf8 = 0; // where the next UTF-8 sequence starts; -1 after an error
    quint64 found = 0;
    const LiteralSet* literals = m_literals ? &m_literals->set() : nullptr;
    ContentDigest* const digest = m_digestRead ? nullptr : m_digest.get();
    const bool complete = m_hasContent && read([&] {
        const qsizetype size = m_bytes.size();
        for (qsizetype from = 0; from < size; from += piece) {
            const qsizetype until = std::min(size, from + piece);
            histogram.add(m_bytes.sliced(from, until - from));
            if (utf8 >= 0 && utf8 < until)
                utf8 = validUtf8Until(m_bytes, utf8, until);
            // Only content that is text counts for the literals.
            if (literals && utf8 >= 0 && !literals->complete(found))
                found = literals->find(m_bytes, from, until, found);
            if (digest)
                digest->update(m_bytes.sliced(from, until - from));
        }
    });
    if (digest)
        m_digestRead = complete;
    Facts facts;
    if (complete) {
        facts.entropy = histogram.entropy();
        facts.validUtf8 = utf8 >= 0;
        facts.literals = found;
    }
    m_facts = facts;
    return *m_facts;
}

bool ScannedFile::digestComplete() const
{
    if (!m_digest)
        return false;
    if (!m_digestRead) {
        // No layer read the content (a safe-type file), or the digest came after the facts.
        const bool complete = m_hasContent && read([&] { m_digest->update(m_bytes); });
        m_digestRead = complete;
    }
    return *m_digestRead;
}

double ScannedFile::entropy() const
{
    return facts().entropy;
}

bool ScannedFile::isValidUtf8() const
{
    return facts().validUtf8;
}

quint64 ScannedFile::findLiterals(const LiteralSet& literals) const
{
    const Facts& known = facts();
    if (known.validUtf8 && m_literals) {
        if (const std::optional<quint64> found = m_literals->foundIn(literals, known.literals))
            return *found;
    }
    quint64 found = 0;
    const bool complete = m_hasContent && read([&] { found = literals.find(m_bytes); });
    return complete ? found : 0;
}
