#pragma once

#include "lyricline.h"

#include <QList>
#include <QString>

// Text rules of the lyrics service: LRC parsing, clean-up of letters that
// imitate Latin capitals, script tests and instrumental marker lines.
// Pure functions without state; safe on any thread.
namespace LyricsText
{

// The text of a line that stands for a stretch without singing (U+266A EIGHTH NOTE).
inline const QString instrumentalMarker = QStringLiteral("\u266A");

// LRC text to lines, ascending by time (stable: equal times keep text order).
// A stamp is "[mm:ss]" or "[mm:ss.f]" with two digits of minutes and seconds and
// one to three digits of fraction, anywhere in a line; a line yields one entry
// per stamp, all with the line's words (stamps removed, ends trimmed of spaces
// and tabs). Lines without a stamp are dropped. Lines are split at LF; a CR
// right before the LF is dropped. Linear in the size of the text.
LyricLines parseLRC(const QString &lrc);

// NFKC, then the Canadian Syllabics letters that look like Latin capitals are
// replaced by those capitals (only where such a letter is a whole grapheme cluster).
QString replacingLookalikeLetters(const QString &text);

// The code points of the text with the Unicode property Alphabetic, in order.
// A lone surrogate is not a letter.
QList<char32_t> letters(const QString &text);

// At least half of the letters are below U+0250; true for a text without letters.
bool isMostlyLatin(const QString &text);

// Strictly more than half of the letters are Hebrew or Arabic-family letters.
bool isRightToLeft(const QString &text);

// Fills silent stretches of ascending lines with marker lines: a sung line is
// taken to last 6 s and a gap of 4 s or more after that gets a marker; a run of
// empty lines becomes one marker.
LyricLines addingInstrumentalMarkers(const LyricLines &lines);

} // namespace LyricsText
