#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

class QIODevice;

// Pure decoding steps shared by the artwork service and the now-playing
// monitor. Thread-safe: they run on worker threads as well.
namespace CoverDecoding
{

// The longest side any view draws a cover at (a 4K lock screen): covers are
// decoded at most this large, whatever size their files have.
constexpr int maxCoverSide = 1100;
// Images whose header announces more pixels than this are refused. Formats
// that can only be decoded at full size and scaled afterwards (PNG, GIF, ...)
// get the lower limit: 4096 x 4096 is 64 MB while it is being scaled. JPEG is
// decoded at a fraction of its size, so only its header is bounded.
constexpr qint64 maxFullDecodePixels = qint64(4096) * 4096;
constexpr qint64 maxScaledDecodePixels = qint64(16384) * 16384;
// Cover files larger than this are not read.
constexpr qint64 maxCoverFileBytes = 64 * 1024 * 1024;

// Every cover this program decodes goes through here: the size is read from
// the header first, images beyond the pixel limits are refused, and larger
// images are decoded scaled (aspect kept) so that the longer side is at most
// `maxSide`. A null image on any failure.
QImage decodeCover(QIODevice *device, int maxSide = maxCoverSide);
QImage decodeCover(const QByteArray &bytes, int maxSide = maxCoverSide);
// The same for a cover file; only a regular file is read.
QImage loadCoverFile(const QString &path, int maxSide = maxCoverSide);

// Standard Base64 ("+" and "/", "=" padding, length a multiple of four) with
// nothing else tolerated: a line break, a space or a missing pad fails.
std::optional<QByteArray> decodeBase64Strict(QByteArrayView text);

// The image that strict Base64 `text` holds (decoded by decodeCover), or a
// null image.
QImage imageFromBase64(QByteArrayView text);

// Judges the standard output of one cover run. The library prints at most one
// line: a JSON object whose members are all strings, among them "title" and
// "art" (Base64 of an image file). The cover counts only when its "title" is
// exactly `title` (the player may have moved on); "artist" is not compared.
// Returns a null image on any failure.
QImage coverFromRunOutput(const QByteArray &output, const QString &title);

} // namespace CoverDecoding
