#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

// Pictures a test writes for the image check: plain fills, and noise for files whose pixels
// make up most of their bytes.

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
