#include "coverdecoding.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace CoverDecoding
{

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
    return QImage::fromData(*bytes);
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
