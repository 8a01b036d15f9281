#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Pure decoding steps shared by the artwork service and the now-playing
// monitor. Thread-safe: they run on worker threads as well.
namespace CoverDecoding
{

// Standard Base64 ("+" and "/", "=" padding, length a multiple of four) with
// nothing else tolerated: a line break, a space or a missing pad fails.
std::optional<QByteArray> decodeBase64Strict(QByteArrayView text);

// The image that strict Base64 `text` holds, or a null image.
QImage imageFromBase64(QByteArrayView text);

// Judges the standard output of one cover run. The library prints at most one
// line: a JSON object whose members are all strings, among them "title" and
// "art" (Base64 of an image file). The cover counts only when its "title" is
// exactly `title` (the player may have moved on); "artist" is not compared.
// Returns a null image on any failure.
QImage coverFromRunOutput(const QByteArray &output, const QString &title);

} // namespace CoverDecoding
