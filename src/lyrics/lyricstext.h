#pragma once

#include "lyricline.h"

#include <QList>
#include <QString>

#include <optional>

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

// Part of a line's shown text lit from `start` to `end` (seconds of the
// lyrics' own time): the words after one word stamp. `end` is the next stamp,
// or -1 for the last words when no stamp follows them (they end with the line).
struct WordSpan {
    qsizetype from = 0;
    qsizetype length = 0;
    double start = 0;
    double end = -1;
    friend bool operator==(const WordSpan &, const WordSpan &) = default;
};

struct TimedWords {
    QString text;          // the line without its word stamps
    QList<WordSpan> spans; // in text order; empty when the line has no stamps
};

// The word stamps of an enhanced LRC line, "<mm:ss.xx>" before words (the
// same digits as a line stamp), taken out of its text. A stamp earlier than
// the one before it counts as that one, so words light in reading order; a
// stamp after the last word ends it; words before the first stamp light with
// the first. A text without stamps comes back as it is.
TimedWords splitWordStamps(const QString &line);

// The "[offset:N]" tag of an LRC text, in seconds: N is a whole number of
// milliseconds with an optional sign, and a positive N makes the lyrics come
// earlier (the LRC convention). The tag must stand alone on its line (spaces
// around it allowed); the last such line wins. 0 without one, or when N is
// not a whole number within a day either way.
double lrcOffset(const QString &lrc);

// The most one song's lyrics may hold. A text beyond them is no song's words
// but a damaged or hostile upload, and what it costs grows with every stamp
// put in front of one long line, so it is not used.
inline constexpr qsizetype maximumLines = 10000;
// The text of all lines together, in UTF-16 code units (1 MiB): the words of
// a line count once for every line that carries them. Plain lyrics too.
inline constexpr qsizetype maximumTextLength = 512 * 1024;

// True when the lines stay within both bounds above.
bool isWithinBounds(const LyricLines &lines);

// parseLRC that gives up, and gives nothing, as soon as the lines pass the
// bounds above: its time and memory stay linear in the size of the text.
std::optional<LyricLines> parseBoundedLRC(const QString &lrc);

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

// How the letters of a text count for the script tests above.
struct LetterCounts {
    qsizetype letters = 0;
    qsizetype latin = 0;       // below U+0250
    qsizetype rightToLeft = 0; // Hebrew and the Arabic family

    bool isMostlyLatin() const { return latin * 2 >= letters; }
    bool isRightToLeft() const { return letters > 0 && rightToLeft * 2 > letters; }
};

// The letters of the lines' texts joined with no separator, counted without
// building the joined text: as they are (the lyrics column's right-to-left
// test), or as replacingLookalikeLetters of the joined text would leave them
// (the result choice's script test).
LetterCounts countLetters(const LyricLines &lines);
LetterCounts countCleanedLetters(const LyricLines &lines);

// Fills silent stretches of ascending lines with marker lines: a sung line is
// taken to last 6 s and a gap of 4 s or more after that gets a marker; a run of
// empty lines becomes one marker.
LyricLines addingInstrumentalMarkers(const LyricLines &lines);

} // namespace LyricsText
