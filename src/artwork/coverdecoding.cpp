#include "coverdecoding.h"

#include "datafile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcCoverDecoding, "velloran.artwork.decoding", QtWarningMsg)

namespace CoverDecoding
{

QImage decodeCover(QIODevice *device, int maxSide)
{
    QImageReader reader(device);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        qCDebug(lcCoverDecoding) << "no image size in the header";
        return {};
    }
    // Only the JPEG reader decodes at a fraction of the size; the others
    // decode everything and scale afterwards.
    const bool scaledDecoding = reader.format() == "jpeg" || reader.format() == "jpg";
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > (scaledDecoding ? maxScaledDecodePixels : maxFullDecodePixels)) {
        qCDebug(lcCoverDecoding) << "image too large:" << size << reader.format();
        return {};
    }
    if (maxSide > 0 && std::max(size.width(), size.height()) > maxSide) {
        QSize scaled = size.scaled(maxSide, maxSide, Qt::KeepAspectRatio);
        scaled = scaled.expandedTo(QSize(1, 1));
        reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    if (image.isNull())
        qCDebug(lcCoverDecoding) << "cannot decode:" << reader.errorString();
    return image;
}

QImage decodeCover(const QByteArray &bytes, int maxSide)
{
    QByteArray copy = bytes; // shared, not copied: QBuffer only reads it
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return decodeCover(&buffer, maxSide);
}

QImage loadCoverFile(const QString &path, int maxSide)
{
    // Opened without blocking and read only when a regular file: a FIFO or
    // device in the cover's place must not hang the worker.
    const DataFile::Contents contents = DataFile::read(path, maxCoverFileBytes);
    if (contents.status != DataFile::Status::Present)
        return {};
    return decodeCover(contents.bytes, maxSide);
}

std::optional<QByteArray> decodeBase64Strict(QByteArrayView text)
{
    // Qt's strict mode still accepts a missing pad; standard Base64 does not.
    if (text.size() % 4 != 0)
        return std::nullopt;
    auto result =
        QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
}

QImage imageFromBase64(QByteArrayView text)
{
    const auto bytes = decodeBase64Strict(text);
    if (!bytes || bytes->isEmpty())
        return {};
    return decodeCover(*bytes);
}

QImage coverFromRunOutput(const QByteArray &output, const QString &title)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(output, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return {};
    }
    if (!object.contains(QLatin1String("title")) ||
        object.value(QLatin1String("title")).toString() != title)
        return {};
    if (!object.contains(QLatin1String("art")))
        return {};
    return imageFromBase64(object.value(QLatin1String("art")).toString().toLatin1());
}

} // namespace CoverDecoding
