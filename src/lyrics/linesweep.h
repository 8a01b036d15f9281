#pragma once

#include "lyricline.h"
#include "lyricstext.h"

#include <QList>
#include <QString>

// The word-by-word lighting of the line being sung: pure rules (the views'
// LyricsSweep turns a line and a progress into styled text with them).
namespace LineSweep
{

// A word of the line and its weight: max(user-perceived characters, 2).
struct Piece {
    QString text;
    int weight = 2;
    friend bool operator==(const Piece &, const Piece &) = default;
};

// The text cut at every U+0020, empty pieces kept, so that joining the
// pieces with single spaces gives the text back.
QList<Piece> pieces(const QString &text);

// Extended grapheme clusters of the text.
int graphemeCount(const QString &text);

// Opacity of each piece at `progress` (0 at the line's time, 1 at the end of
// its range, not clamped): 0.32 before the sweep reaches a piece, rising to 1
// across the piece's share of the total weight.
QList<double> opacities(const QList<Piece> &pieces, double progress);

// Opacity of each piece at song time `now` for a line with word stamps:
// every span's characters light one after another from its start to its
// end (`lineEnd` for a last span that no stamp ends), and a piece is as
// bright as the share of its characters lit (0.32 to 1, as above).
QList<double> timedOpacities(const QList<Piece> &pieces, const QList<LyricsText::WordSpan> &spans,
                             double now, double lineEnd);

struct Range {
    double lower = 0;
    double upper = 0;
};

// The stretch of song time over which line `index` is lit: from its time s
// to max(s + 0.5, min(s + 10, next - 0.25)), where next is the next line's
// time, or s + 6 for the last line.
Range range(const LyricLines &lines, qsizetype index);

// Styled text (the subset Qt Quick's Text reads) with every piece in white
// at its opacity, pieces joined by single spaces (a run of spaces kept as
// no-break spaces ending in one breaking space); the words are escaped.
QString styledText(const QList<Piece> &pieces, const QList<double> &opacities);

} // namespace LineSweep
