#pragma once

#include "TestEnvironment.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

// Pictures a test writes for the image check: plain fills, noise for files whose pixels make up
// most of their bytes, and files that hold no picture at all.

inline QImage filledImage(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

inline QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG whose header reads as a picture while its pixels stop at `kept` of the file (0 to 1).
inline QByteArray truncatedPng(double kept)
{
    QImage noise(64, 64, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, state = state * 1664525u + 1013904223u);
    const QByteArray png = pngOf(noise);
    return png.left(qsizetype(double(png.size()) * kept));
}

// A file in folder in which the image check finds no picture: bytes under name; none at all when
// name is empty; a named pipe, whose opening blocks until someone writes to it. Empty when the
// pipe cannot be made.
inline QString fileWithoutAPicture(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes, bool namedPipe)
{
    if (name.isEmpty())
        return folder.filePath(QStringLiteral("gone.png"));
    const QString path = folder.filePath(name);
    if (namedPipe)
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    writeTestFile(path, bytes);
    return path;
}
