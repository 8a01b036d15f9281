#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

// Encoded images for tests and benchmarks that feed covers through lines,
// pipes and child processes.

inline QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A small one-colour PNG, Base64-encoded.
inline QByteArray solidPngBase64(QColor colour, int side = 8)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    return pngBytes(image).toBase64();
}

// A PNG of noise (which does not compress) whose Base64 is at least `atLeast`
// bytes long: the size of a real cover line.
inline QByteArray noisyPngBase64(qsizetype atLeast)
{
    for (int side = 64;; side = side * 11 / 10) {
        QImage image(side, side, QImage::Format_RGB32);
        quint32 seed = 1;
        for (int y = 0; y < side; ++y) {
            auto *row = reinterpret_cast<quint32 *>(image.scanLine(y));
            for (int x = 0; x < side; ++x) {
                seed = seed * 1664525u + 1013904223u;
                row[x] = 0xff000000u | (seed >> 8);
            }
        }
        const QByteArray base64 = pngBytes(image).toBase64();
        if (base64.size() >= atLeast)
            return base64;
    }
}
