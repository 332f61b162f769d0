#pragma once

#include <QString>
#include <QtGlobal>

// A file of zeros that takes no disk space (one hole), for tests that need a scan to be under
// way at a moment they choose. At its default size a scan that reaches the file cannot read
// through it in any test's time, so it stays inside it; release() cuts the file to nothing,
// which ends every read of it at once (the mapped pages vanish and the guarded read gives up)
// and lets the scan go on. The destructor releases and removes it, so a failed check never
// leaves a scan reading behind it. A held scan reads zeros as fast as it can (into the page
// cache): release it as soon as the test has looked.
class SparseFile {
public:
    static constexpr qint64 holdingSize = qint64(1) << 40;

    // Makes the file (replacing any content, keeping its place in its folder) at that size.
    explicit SparseFile(const QString& path, qint64 size = holdingSize);
    ~SparseFile();
    SparseFile(const SparseFile&) = delete;
    SparseFile& operator=(const SparseFile&) = delete;

    bool isHolding() const { return m_holding; }
    QString path() const { return m_path; }
    void release();

private:
    QString m_path;
    bool m_holding = false;
};
