#include "coverdecoding.h"

#include "datafile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <QSemaphore>

#include <algorithm>
#include <vector>

Q_LOGGING_CATEGORY(lcCoverDecoding, "velloran.artwork.decoding", QtWarningMsg)

namespace CoverDecoding
{

namespace
{

// What a JPEG's header says about how it must be decoded.
struct JpegLayout {
    QSize size;
    // Progressive, or its colours in separate scans: the decoder keeps the
    // coefficients of the whole picture until the last scan.
    bool wholePicture = false;
    qint64 coefficientBytes = 0;
};

// Walks the markers up to the first scan. Nothing when that part of the file
// is not well formed.
std::optional<JpegLayout> jpegLayout(const QByteArray &bytes)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return std::nullopt;
    struct Component {
        int h = 1;
        int v = 1;
    };
    std::vector<Component> components;
    JpegLayout layout;
    bool progressive = false;
    qsizetype i = 2;
    while (i + 4 <= n) {
        if (b[i] != 0xFF)
            return std::nullopt;
        const uchar marker = b[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { // no length
            i += 2;
            continue;
        }
        if (marker == 0xD9)
            return std::nullopt;
        const int length = b[i + 2] << 8 | b[i + 3];
        if (length < 2 || i + 2 + length > n)
            return std::nullopt;
        const uchar *segment = b + i + 4;
        const int segmentLength = length - 2;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                           marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (segmentLength < 6)
                return std::nullopt;
            layout.size = QSize(segment[3] << 8 | segment[4], segment[1] << 8 | segment[2]);
            const int count = segment[5];
            if (count == 0 || segmentLength < 6 + 3 * count)
                return std::nullopt;
            components.clear();
            for (int k = 0; k < count; ++k) {
                const uchar sampling = segment[6 + 3 * k + 1];
                components.push_back({std::max(1, sampling >> 4), std::max(1, sampling & 0x0F)});
            }
            // SOF2, SOF6, SOF10, SOF14.
            progressive = (marker & 0x03) == 0x02;
        } else if (marker == 0xDA) {
            if (components.empty() || layout.size.isEmpty() || segmentLength < 1)
                return std::nullopt;
            layout.wholePicture = progressive || segment[0] < int(components.size());
            int hMax = 1;
            int vMax = 1;
            for (const Component &c : components) {
                hMax = std::max(hMax, c.h);
                vMax = std::max(vMax, c.v);
            }
            const auto blocks = [](qint64 pixels, int factor, int maxFactor) {
                const qint64 count = (pixels * factor + 8 * maxFactor - 1) / (8 * maxFactor);
                return (count + factor - 1) / factor * factor;
            };
            for (const Component &c : components) {
                layout.coefficientBytes += blocks(layout.size.width(), c.h, hMax) *
                                           blocks(layout.size.height(), c.v, vMax) * 64 * 2;
            }
            return layout;
        }
        i += 2 + length;
    }
    return std::nullopt;
}

// The size the reader is asked for: the image fitted into maxSide, or
// nothing when it fits as it is.
QSize targetSize(QSize size, int maxSide)
{
    if (maxSide <= 0 || std::max(size.width(), size.height()) <= maxSide)
        return size;
    return size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

qint64 bytesPerPixel(QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return 4;
    return std::max<qint64>(4, (QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8);
}

struct Plan {
    QSize target;
    qint64 memory = 0;
};

std::optional<Plan> plan(QImageReader &reader, const QByteArray &bytes, int maxSide)
{
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        qCDebug(lcCoverDecoding) << "no image size in the header";
        return std::nullopt;
    }
    const QByteArray format = reader.format();
    const bool jpeg = format == "jpeg" || format == "jpg";
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > (jpeg ? maxScaledDecodePixels : maxFullDecodePixels)) {
        qCDebug(lcCoverDecoding) << "image too large:" << size << format;
        return std::nullopt;
    }
    Plan result;
    result.target = targetSize(size, maxSide);
    const qint64 pixelBytes = bytesPerPixel(reader.imageFormat());
    const qint64 finalBytes = qint64(result.target.width()) * result.target.height() * 4;
    if (jpeg) {
        const auto layout = jpegLayout(bytes);
        if (!layout || layout->size != size) {
            qCDebug(lcCoverDecoding) << "JPEG header not understood";
            return std::nullopt;
        }
        // The reader decodes at 1/2, 1/4 or 1/8 of the size when that is
        // still at least the size asked for, and scales the rest of the way.
        int scale = 1;
        if (result.target != size) {
            const int ratio = std::min(size.width() / result.target.width(),
                                       size.height() / result.target.height());
            scale = ratio >= 8 ? 8 : ratio >= 4 ? 4 : ratio >= 2 ? 2 : 1;
        }
        const qint64 decoded = qint64((size.width() + scale - 1) / scale) *
                               ((size.height() + scale - 1) / scale) * pixelBytes;
        result.memory = decoded + finalBytes + (layout->wholePicture ? layout->coefficientBytes : 0);
    } else {
        result.memory = pixels * pixelBytes + finalBytes;
    }
    if (result.memory > maxDecodeBytes) {
        qCDebug(lcCoverDecoding) << "decoding would take" << result.memory / (1024 * 1024)
                                 << "MB:" << size << format;
        return std::nullopt;
    }
    return result;
}

// The memory all decodes under way may take together, in 64 KiB units.
constexpr qint64 kBudgetUnit = 64 * 1024;
QSemaphore &decodeBudget()
{
    static QSemaphore budget(int(maxDecodeBytes / kBudgetUnit));
    return budget;
}

// Holds a decode's share of the budget while it runs.
class BudgetShare
{
public:
    explicit BudgetShare(qint64 bytes)
        : m_units(int(std::clamp<qint64>((bytes + kBudgetUnit - 1) / kBudgetUnit, 1,
                                         maxDecodeBytes / kBudgetUnit)))
    {
        decodeBudget().acquire(m_units);
    }
    ~BudgetShare() { decodeBudget().release(m_units); }
    BudgetShare(const BudgetShare &) = delete;
    BudgetShare &operator=(const BudgetShare &) = delete;

private:
    int m_units;
};

} // namespace

std::optional<qint64> decodeMemory(const QByteArray &bytes, int maxSide)
{
    QByteArray copy = bytes; // shared, not copied: QBuffer only reads it
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    const auto planned = plan(reader, bytes, maxSide);
    if (!planned)
        return std::nullopt;
    return planned->memory;
}

QImage decodeCover(const QByteArray &bytes, int maxSide)
{
    QByteArray copy = bytes; // shared, not copied: QBuffer only reads it
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    const auto planned = plan(reader, bytes, maxSide);
    if (!planned)
        return {};
    if (planned->target != reader.size())
        reader.setScaledSize(planned->target);
    QImage image;
    {
        const BudgetShare share(planned->memory);
        image = reader.read();
    }
    if (image.isNull())
        qCDebug(lcCoverDecoding) << "cannot decode:" << reader.errorString();
    return image;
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
