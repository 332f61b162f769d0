/*
 * Opening for writing empties the file and resize() extends it without writing any data; m_holding
 * keeps release() from cutting it twice.
 */
#include "SparseFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

SparseFile::SparseFile(const QString& path, qint64 size)
    : m_path(path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    m_holding = file.open(QIODevice::WriteOnly) && file.resize(size);
}

SparseFile::~SparseFile()
{
    release();
    QFile::remove(m_path);
}

void SparseFile::release()
{
    if (m_holding)
        QFile::resize(m_path, 0);
    m_holding = false;
}
