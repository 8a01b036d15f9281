#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Pure decoding steps shared by the artwork service and the now-playing
// monitor. Thread-safe: they run on worker threads as well.
namespace CoverDecoding
{

// The longest side any view draws a cover at (a 4K lock screen): covers are
// decoded at most this large, whatever size their files have.
constexpr int maxCoverSide = 1100;
// Images whose header announces more pixels than this are refused. Formats
// that can only be decoded at full size and scaled afterwards (PNG, GIF, ...)
// get the lower limit: 4096 x 4096 is 64 MB while it is being scaled. A
// sequential JPEG is decoded at a fraction of its size, so only its header
// is bounded; a progressive one (or one whose colours come in separate scans)
// must hold its whole picture as coefficients while it is read, so it is
// bounded by the memory that takes (below).
constexpr qint64 maxFullDecodePixels = qint64(4096) * 4096;
constexpr qint64 maxScaledDecodePixels = qint64(16384) * 16384;
// The most memory one decode may take, as its header says it will (pixels
// and coefficients held while decoding, and the cover it makes). Decodes run
// at once only while together they stay within the same amount; the others
// wait on their worker thread.
constexpr qint64 maxDecodeBytes = qint64(128) * 1024 * 1024;
// Cover files larger than this are not read.
constexpr qint64 maxCoverFileBytes = 64 * 1024 * 1024;

// The memory decoding `bytes` to at most `maxSide` would take, from the
// header; nothing when the image is refused (no readable header, beyond the
// pixel limits of its format, or beyond maxDecodeBytes).
std::optional<qint64> decodeMemory(const QByteArray &bytes, int maxSide = maxCoverSide);

// Every cover this program decodes goes through here: the size is read from
// the header first, images beyond the limits above are refused, and larger
// images are decoded scaled (aspect kept) so that the longer side is at most
// `maxSide`. A null image on any failure.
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
