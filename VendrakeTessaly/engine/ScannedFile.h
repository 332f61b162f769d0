#pragma once

#include "platform/MappedFile.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <optional>

class JoinedLiterals;
class LiteralSet;
struct OpenedRegularFile;

// Reads a file's content in the same pass as the layers' facts, piece after piece in order: a
// digest of exactly the bytes the layers read. update() must not allocate, lock or throw.
class ContentDigest {
public:
    virtual ~ContentDigest() = default;
    virtual void update(QByteArrayView piece) = 0;
};

// The last component of a path ("/a/b/c.txt" gives "c.txt").
QString fileNameOf(const QString& path);

// The text after the last dot of a file name, as it stands; empty without a dot.
QString pathExtension(QStringView fileName);

// One file as the content layers see it: its name, the size the file system reports and, when
// it is a readable regular file, its bytes through one shared read-only map. The scan opens a
// file once and hands the same ScannedFile to every layer, so nothing reads the file twice and
// no file is ever copied into memory whole.
//
// The facts the layers need about the bytes (entropy, whether they decode as UTF-8, which of
// their literals occur) are worked out together, in one pass over the content, on first use,
// and kept; so a ScannedFile belongs to the one thread that scans it.
// If the file shrinks underneath the map, the reads that meet the vanished pages give the
// answers for no content instead of faulting.
class ScannedFile {
public:
    // Maps a regular file; anything else (missing, a folder, a FIFO, a socket, a device, no
    // permission) has no content. Never waits on a peer.
    static ScannedFile open(const QString& path);
    // The same for a path given as the file system's bytes, which path shows to people. At most
    // limit bytes of a longer file become its content (see isCut).
    static ScannedFile open(const QByteArray& nativePath, const QString& path, qint64 limit = MappedFile::noLimit,
                            MappedFile::Expect expect = MappedFile::Expect::anything);
    // The same for a file given as its folder's path (with its final slash) and its name, as a
    // folder scan knows it; the path is put together only if asked for.
    static ScannedFile open(const QByteArray& nativePath, const QString& folder, const QString& fileName, qint64 limit,
                            MappedFile::Expect expect);
    // The same for a regular file its caller opened and checked already: its descriptor is taken
    // over, and the file is never looked up by its name.
    static ScannedFile open(const OpenedRegularFile& opened, const QByteArray& nativePath, const QString& folder,
                            const QString& fileName, qint64 limit);

    // Content that the caller already holds and keeps alive while this object is used.
    static ScannedFile fromBytes(const QString& path, QByteArrayView bytes, qint64 fileSize);

    // A file whose bytes cannot be read; the layers then judge it by its name and size.
    static ScannedFile withoutContent(const QString& path, qint64 fileSize);

    ScannedFile(ScannedFile&&) noexcept = default;
    ScannedFile& operator=(ScannedFile&&) noexcept = default;

    const QString& path() const;
    // The path as the file system's bytes.
    const QByteArray& nativePath() const { return m_nativePath; }
    // The descriptor the content was read through, open while this object lives; -1 without
    // content. Whoever reads the file again later duplicates it and reads through that.
    int descriptor() const { return m_map.descriptor(); }
    const QString& fileName() const { return m_fileName; }

    // The size the file system reports for the path; 0 when it cannot be examined.
    qint64 fileSize() const { return m_fileSize; }

    bool hasContent() const { return m_hasContent; }
    qsizetype contentSize() const { return m_bytes.size(); }
    // The content is the file's beginning only: the file is longer than the limit it was opened with.
    bool isCut() const { return m_hasContent && m_map.isCut(); }
    // A read of the content ended early because the file shrank underneath: what the layers
    // learnt from it is not the file's.
    bool changedWhileRead() const { return m_changed; }

    // Why there is no content ("No such file or directory", "Not a regular file", ...), or why
    // it was not read to its end; empty otherwise.
    QString errorString() const;

    // Runs read(bytes) over the whole content inside the map's guard; false without content
    // or when the file shrank underneath. read() must not allocate, lock or throw.
    template <typename Read>
    bool readContent(Read&& read) const
    {
        return m_hasContent && this->read([&] { read(m_bytes); });
    }

    // Up to the first 512 bytes, copied when the file was opened.
    QByteArrayView leadingBytes() const { return {m_leading.data(), m_leadingSize}; }

    // Shannon entropy of all bytes (0 without content).
    double entropy() const;

    // Whether all bytes decode as UTF-8 (false without content).
    bool isValidUtf8() const;

    // Which literals of the set occur in the bytes (see LiteralSet::find); 0 without content.
    quint64 findLiterals(const LiteralSet& literals) const;

    // The literal sets the layers will ask about, searched in the same pass as the other facts;
    // they must outlive this object. Others are searched when asked for.
    void searchTogether(const JoinedLiterals* literals) { m_literals = literals; }

    // Makes the digest read the content in the same pass as the layers' facts, so that it digests
    // the very bytes they read, even when the file is written to meanwhile. Set it before the
    // first fact is asked for; the file keeps it.
    void digestAlong(std::shared_ptr<ContentDigest> digest) { m_digest = std::move(digest); }
    const ContentDigest* digest() const { return m_digest.get(); }
    // Whether the digest has read the whole content: in the layers' pass, or in one of its own
    // now when no layer asked for a fact. False without a digest or content, and when the file
    // shrank underneath.
    bool digestComplete() const;

    static constexpr qsizetype leadingCapacity = 512;

private:
    ScannedFile(const QString& folder, const QString& fileName, const QByteArray& nativePath);
    void map(MappedFile&& map);
    void takeBytes(QByteArrayView bytes);

    template <typename Read>
    bool read(Read&& read) const
    {
        const bool complete = m_map.guardedRead(std::forward<Read>(read));
        m_changed = m_changed || !complete;
        return complete;
    }

    QString m_folder;
    QString m_fileName;
    mutable QString m_path;
    QByteArray m_nativePath;
    qint64 m_fileSize = 0;
    MappedFile m_map;
    QString m_error;
    QByteArrayView m_bytes;
    bool m_hasContent = false;
    std::array<char, leadingCapacity> m_leading {};
    qsizetype m_leadingSize = 0;
    // What one pass over the content found.
    struct Facts {
        double entropy = 0;
        bool validUtf8 = false;
        quint64 literals = 0; // of m_literals' set, complete only for content that is UTF-8
    };
    const Facts& facts() const;

    const JoinedLiterals* m_literals = nullptr;
    std::shared_ptr<ContentDigest> m_digest;
    // Whether the digest has been through a pass, and whether that pass read all of the content.
    mutable std::optional<bool> m_digestRead;
    mutable std::optional<Facts> m_facts;
    mutable bool m_changed = false;
};
