#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>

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

// A PNG of side x side black 8-bit RGB pixels, built by hand so no image of
// that size is ever made here: about side²/340 bytes of file that decode to
// side² x 4 bytes (5700 gives a 94 KB file and a 124 MiB image).
inline QByteArray blackPngBomb(int side)
{
    const auto crc32 = [](const QByteArray &data) {
        quint32 crc = 0xffffffffu;
        for (const char byte : data) {
            crc ^= static_cast<quint8>(byte);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return crc ^ 0xffffffffu;
    };
    const auto be32 = [](quint32 v) {
        QByteArray out(4, '\0');
        for (int i = 0; i < 4; ++i)
            out[i] = char((v >> (24 - 8 * i)) & 0xff);
        return out;
    };
    const auto chunk = [&](const char *type, const QByteArray &data) {
        const QByteArray body = QByteArray(type) + data;
        return be32(quint32(data.size())) + body + be32(crc32(body));
    };
    QByteArray header = be32(quint32(side)) + be32(quint32(side));
    header += char(8); // bits per channel
    header += char(2); // RGB
    header += QByteArray(3, '\0');
    // Every row: filter 0, then black pixels. qCompress puts a 4-byte length
    // before the zlib stream.
    const QByteArray raw(qsizetype(side) * (1 + 3 * qsizetype(side)), '\0');
    const QByteArray zlib = qCompress(raw, 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) +
           chunk("IEND", {});
}

// An image with detail in every corner (a gradient and a checkerboard), so
// that a scaled decode is told from a crop.
inline QImage patternImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x * 255 / width, y * 255 / height, ((x / 32) ^ (y / 32)) & 1 ? 200 : 40);
    }
    return image;
}

inline QByteArray encoded(const QImage &image, const char *format, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A progressive JPEG of `image` (every scan refines the whole picture).
inline QByteArray progressiveJpeg(const QImage &image, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

// The JPEG `bytes` with the size in its frame header changed: a small file
// whose header announces a picture of any size (its data then runs out).
inline QByteArray jpegAnnouncing(QByteArray bytes, int width, int height)
{
    for (qsizetype i = 2; i + 9 < bytes.size();) {
        const auto marker = static_cast<unsigned char>(bytes[i + 1]);
        const int length = static_cast<unsigned char>(bytes[i + 2]) << 8 |
                           static_cast<unsigned char>(bytes[i + 3]);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            bytes[i + 5] = char(height >> 8);
            bytes[i + 6] = char(height & 0xFF);
            bytes[i + 7] = char(width >> 8);
            bytes[i + 8] = char(width & 0xFF);
            return bytes;
        }
        i += 2 + length;
    }
    return {};
}
