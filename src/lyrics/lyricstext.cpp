#include "lyricstext.h"

#include <cstdlib>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <memory>

namespace LyricsText
{

namespace
{

// One code point of UTF-16 text at index i; a lone surrogate is returned as itself.
inline char32_t codePointAt(const QChar *s, qsizetype size, qsizetype i, qsizetype *length)
{
    const char16_t c = s[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(s[i + 1].unicode())) {
        *length = 2;
        return QChar::surrogateToUcs4(c, s[i + 1].unicode());
    }
    *length = 1;
    return c;
}

// The value of a decimal digit (general category Nd), or -1.
inline int digitValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c < 0x80)
        return -1;
    return u_charType(UChar32(c)) == U_DECIMAL_DIGIT_NUMBER ? u_charDigitValue(UChar32(c)) : -1;
}

// Space separators and the tab: what is trimmed from the words of a line.
inline bool isTrimmedSpace(char32_t c)
{
    if (c == ' ' || c == '\t')
        return true;
    if (c < 0x80)
        return false;
    return u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
}

QStringView trimmedWords(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        qsizetype n;
        if (!isTrimmedSpace(codePointAt(text.data(), end, begin, &n)))
            break;
        begin += n;
    }
    while (end > begin) {
        qsizetype n = 1;
        char32_t c = text[end - 1].unicode();
        if (QChar::isLowSurrogate(c) && end - 2 >= begin && text[end - 2].isHighSurrogate()) {
            c = QChar::surrogateToUcs4(text[end - 2], text[end - 1]);
            n = 2;
        }
        if (!isTrimmedSpace(c))
            break;
        end -= n;
    }
    return text.mid(begin, end - begin);
}

// Reads `count` decimal digits starting at i; returns their value or -1.
int readDigits(const QChar *s, qsizetype size, qsizetype *i, int count)
{
    int value = 0;
    for (int k = 0; k < count; ++k) {
        if (*i >= size)
            return -1;
        qsizetype n;
        const int d = digitValue(codePointAt(s, size, *i, &n));
        if (d < 0)
            return -1;
        value = value * 10 + d;
        *i += n;
    }
    return value;
}

// Matches "[mm:ss]" or "[mm:ss.f{1,3}]" at position `at` (which holds '[',
// or '<' of a word stamp closed by `close`). On success returns the end of
// the match and the time in seconds.
bool matchStamp(const QChar *s, qsizetype size, qsizetype at, qsizetype *end, double *time,
                char16_t close = u']')
{
    qsizetype i = at + 1;
    const int minutes = readDigits(s, size, &i, 2);
    if (minutes < 0 || i >= size || s[i] != u':')
        return false;
    ++i;
    const int seconds = readDigits(s, size, &i, 2);
    if (seconds < 0 || i >= size)
        return false;
    double fraction = 0.0;
    if (s[i] == u'.') {
        qsizetype j = i + 1;
        int value = 0;
        int digits = 0;
        while (digits < 3 && j < size) {
            qsizetype n;
            const int d = digitValue(codePointAt(s, size, j, &n));
            if (d < 0)
                break;
            value = value * 10 + d;
            ++digits;
            j += n;
        }
        if (digits == 0)
            return false;
        static constexpr double scale[] = {1.0, 10.0, 100.0, 1000.0};
        fraction = value / scale[digits];
        i = j;
    }
    if (i >= size || s[i] != close)
        return false;
    *end = i + 1;
    *time = minutes * 60.0 + seconds + fraction;
    return true;
}

struct LookalikeEntry {
    char16_t key;
    char16_t value;
};

// Canadian Syllabics letters that imitate Latin capitals (I, K, O, T and Y have none).
constexpr LookalikeEntry lookalikes[] = {
    {0x15E9, u'A'}, {0x15F7, u'B'}, {0x1455, u'C'}, {0x15EA, u'D'}, {0x15F4, u'E'}, {0x156E, u'E'},
    {0x15B4, u'F'}, {0x161C, u'G'}, {0x157C, u'H'}, {0x148D, u'J'}, {0x14AA, u'L'}, {0x15F0, u'M'},
    {0x144E, u'N'}, {0x146D, u'P'}, {0x146B, u'Q'}, {0x1587, u'R'}, {0x1515, u'S'}, {0x144C, u'U'},
    {0x142F, u'V'}, {0x15EF, u'W'}, {0x166D, u'X'}, {0x1614, u'Z'},
};

inline char16_t lookalikeValue(char16_t c)
{
    if (c < 0x142F || c > 0x166D)
        return 0;
    for (const LookalikeEntry &e : lookalikes) {
        if (e.key == c)
            return e.value;
    }
    return 0;
}

QString normalizedKC(const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *nfkc = unorm2_getNFKCInstance(&status);
    if (U_FAILURE(status))
        return text;
    const auto *src = reinterpret_cast<const UChar *>(text.utf16());
    const int32_t length = int32_t(text.size());
    const int32_t span = unorm2_spanQuickCheckYes(nfkc, src, length, &status);
    if (U_FAILURE(status) || span == length)
        return text;
    // Normalisation can grow the text (up to 18 times for one code point); ask ICU for the size.
    QString out(text.size() + 16, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    int32_t needed = unorm2_normalize(nfkc, src, length, reinterpret_cast<UChar *>(out.data()),
                                      int32_t(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(needed);
        status = U_ZERO_ERROR;
        needed = unorm2_normalize(nfkc, src, length, reinterpret_cast<UChar *>(out.data()),
                                  int32_t(out.size()), &status);
    }
    if (U_FAILURE(status))
        return text;
    out.resize(needed);
    return out;
}

struct BreakIteratorCloser {
    void operator()(UBreakIterator *it) const { ubrk_close(it); }
};

bool isRightToLeftLetter(char32_t c)
{
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF);
}

// Counts letters over text given in pieces, as if the pieces were one text:
// a surrogate pair split between two pieces is still one code point.
class LetterTally
{
public:
    void add(QStringView text)
    {
        const QChar *s = text.data();
        const qsizetype size = text.size();
        qsizetype i = 0;
        if (m_highSurrogate && size > 0) {
            if (QChar::isLowSurrogate(s[0].unicode())) {
                count(QChar::surrogateToUcs4(m_highSurrogate, s[0].unicode()));
                i = 1;
            }
            m_highSurrogate = 0;
        }
        for (; i < size;) {
            const char16_t c = s[i].unicode();
            if (i + 1 == size && QChar::isHighSurrogate(c)) {
                m_highSurrogate = c; // may pair with the next piece
                break;
            }
            qsizetype n;
            count(codePointAt(s, size, i, &n));
            i += n;
        }
    }

    // Counts one code point; a lone surrogate is not a letter.
    void count(char32_t c)
    {
        if (c < 0x80) {
            if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
                ++m_counts.letters;
                ++m_counts.latin;
            }
        } else if (!QChar::isSurrogate(c) && u_isUAlphabetic(UChar32(c))) {
            ++m_counts.letters;
            if (c < 0x250)
                ++m_counts.latin;
            else if (isRightToLeftLetter(c))
                ++m_counts.rightToLeft;
        }
    }

    LetterCounts finish() { return m_counts; }

private:
    LetterCounts m_counts;
    char16_t m_highSurrogate = 0;
};

LetterCounts countText(QStringView text)
{
    LetterTally tally;
    tally.add(text);
    return tally.finish();
}

inline int graphemeBreak(char32_t c)
{
    return u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
}

// Counts NFKC-normalised text as replacingLookalikeLetters would leave it: a
// key of the lookalike table counts as its Latin capital when it is a
// grapheme cluster of its own, that is when no prepend character comes
// before it and no extending or spacing mark (or joiner) after it. The text
// comes in pieces; a key at the end of a piece waits for the next one.
class CleanedLetterTally
{
public:
    void add(QStringView text)
    {
        const QChar *s = text.data();
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size;) {
            qsizetype n;
            const char32_t c = codePointAt(s, size, i, &n);
            i += n;
            if (m_key) {
                const int next = graphemeBreak(c);
                const bool joined =
                    next == U_GCB_EXTEND || next == U_GCB_ZWJ || next == U_GCB_SPACING_MARK;
                m_tally.count(joined ? m_key : lookalikeValue(m_key));
                m_key = 0;
            }
            const char16_t key = c < 0x10000 ? lookalikeValue(char16_t(c)) : 0;
            if (key && !(m_hasPrevious && graphemeBreak(m_previous) == U_GCB_PREPEND))
                m_key = char16_t(c);
            else
                m_tally.count(c);
            m_previous = c;
            m_hasPrevious = true;
        }
    }

    LetterCounts finish()
    {
        if (m_key)
            m_tally.count(lookalikeValue(m_key));
        m_key = 0;
        return m_tally.finish();
    }

private:
    LetterTally m_tally;
    char16_t m_key = 0; // a key letter whose cluster is not settled yet
    char32_t m_previous = 0;
    bool m_hasPrevious = false;
};

} // namespace

namespace
{

// Parses LRC text; when `bounded`, stops with nothing as soon as the lines
// pass maximumLines or maximumTextLength.
std::optional<LyricLines> parse(const QString &lrc, bool bounded)
{
    LyricLines lines;
    const QChar *s = lrc.constData();
    const qsizetype size = lrc.size();
    QString words;
    qsizetype textLength = 0;
    qsizetype lineStart = 0;
    while (lineStart <= size) {
        qsizetype lineEnd = lrc.indexOf(u'\n', lineStart);
        const qsizetype next = lineEnd < 0 ? size + 1 : lineEnd + 1;
        if (lineEnd < 0)
            lineEnd = size;
        if (lineEnd > lineStart && s[lineEnd - 1] == u'\r')
            --lineEnd;

        const qsizetype firstNew = lines.size();
        words.clear();
        qsizetype copied = lineStart; // start of the text not yet copied into `words`
        for (qsizetype i = lineStart; i < lineEnd;) {
            const qsizetype open = QStringView(s + i, lineEnd - i).indexOf(u'[');
            if (open < 0)
                break;
            const qsizetype at = i + open;
            qsizetype end;
            double time;
            if (matchStamp(s, lineEnd, at, &end, &time)) {
                words.append(QStringView(s + copied, at - copied));
                copied = end;
                lines.append(LyricLine{time, {}});
                if (bounded && lines.size() > maximumLines)
                    return std::nullopt;
                i = end;
            } else {
                i = at + 1;
            }
        }
        if (lines.size() > firstNew) {
            words.append(QStringView(s + copied, lineEnd - copied));
            // One string for all the stamps of the line: they share its storage.
            const QString text = trimmedWords(words).toString();
            textLength += text.size() * (lines.size() - firstNew);
            if (bounded && textLength > maximumTextLength)
                return std::nullopt;
            for (qsizetype k = firstNew; k < lines.size(); ++k)
                lines[k].text = text;
        }
        lineStart = next;
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const LyricLine &a, const LyricLine &b) { return a.time < b.time; });
    return lines;
}

} // namespace

LyricLines parseLRC(const QString &lrc)
{
    return *parse(lrc, false);
}

std::optional<LyricLines> parseBoundedLRC(const QString &lrc)
{
    return parse(lrc, true);
}

TimedWords splitWordStamps(const QString &line)
{
    TimedWords out;
    const QChar *s = line.constData();
    const qsizetype size = line.size();
    double latest = -1; // stamps earlier than one before them count as that one
    bool open = false;  // a span waits for its text and end
    qsizetype copied = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (s[i] != u'<')
            continue;
        qsizetype end = 0;
        double time = 0;
        if (!matchStamp(s, size, i, &end, &time, u'>'))
            continue;
        out.text += QStringView(s + copied, i - copied);
        copied = end;
        time = std::max(time, latest);
        latest = time;
        if (open) {
            WordSpan &last = out.spans.last();
            last.length = out.text.size() - last.from;
            last.end = time;
            // A stamp right after another one: the earlier stamp had no words.
            if (last.length == 0)
                out.spans.removeLast();
        }
        out.spans.append(WordSpan{out.text.size(), 0, time, -1});
        open = true;
        i = end - 1;
    }
    out.text += QStringView(s + copied, size - copied);
    if (open) {
        WordSpan &last = out.spans.last();
        last.length = out.text.size() - last.from;
        if (last.length == 0)
            out.spans.removeLast(); // a stamp after the last word: its time ended the word before
    }
    // Words before the first stamp have no time of their own: they light with it.
    if (!out.spans.isEmpty() && out.spans.first().from > 0) {
        out.spans.first().length += out.spans.first().from;
        out.spans.first().from = 0;
    }
    // What is left of the line's ends around the stamps is trimmed like a line's words.
    const QStringView trimmed = trimmedWords(out.text);
    const qsizetype lead = trimmed.data() - out.text.constData();
    if (lead > 0 || trimmed.size() != out.text.size()) {
        const qsizetype length = trimmed.size();
        out.text = trimmed.toString();
        for (WordSpan &span : out.spans) {
            const qsizetype from = std::clamp<qsizetype>(span.from - lead, 0, length);
            const qsizetype to = std::clamp<qsizetype>(span.from + span.length - lead, 0, length);
            span.from = from;
            span.length = to - from;
        }
    }
    return out;
}

double lrcOffset(const QString &lrc)
{
    static const QLatin1String tag("[offset:");
    double offset = 0;
    qsizetype from = 0;
    while ((from = lrc.indexOf(tag, from, Qt::CaseInsensitive)) >= 0) {
        const qsizetype lineStart = from == 0 ? 0 : lrc.lastIndexOf(u'\n', from - 1) + 1;
        qsizetype lineEnd = lrc.indexOf(u'\n', from);
        if (lineEnd < 0)
            lineEnd = lrc.size();
        const qsizetype close = lrc.indexOf(u']', from);
        from += tag.size();
        if (close < 0 || close > lineEnd)
            continue;
        if (!lrc.sliced(lineStart, from - tag.size() - lineStart).trimmed().isEmpty() ||
            !lrc.sliced(close + 1, lineEnd - close - 1).trimmed().isEmpty())
            continue;
        const QString value = lrc.sliced(from, close - from).trimmed();
        bool ok = false;
        const qlonglong ms = value.toLongLong(&ok);
        if (ok && std::llabs(ms) <= 24LL * 3600 * 1000)
            offset = double(ms) / 1000.0;
    }
    return offset;
}

bool isWithinBounds(const LyricLines &lines)
{
    if (lines.size() > maximumLines)
        return false;
    qsizetype textLength = 0;
    for (const LyricLine &line : lines) {
        textLength += line.text.size();
        if (textLength > maximumTextLength)
            return false;
    }
    return true;
}

QString replacingLookalikeLetters(const QString &text)
{
    QString out = normalizedKC(text);
    const auto hasKey = std::any_of(out.cbegin(), out.cend(),
                                    [](QChar c) { return lookalikeValue(c.unicode()) != 0; });
    if (!hasKey)
        return out;

    // A key letter is replaced only when it is a cluster of its own: a following
    // combining mark (or a preceding prepend character) makes a different character.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> it(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(out.utf16()),
                  int32_t(out.size()), &status));
    if (U_FAILURE(status))
        return out;
    QString result = out; // `out` keeps the buffer the iterator reads
    QChar *r = result.data();
    int32_t start = ubrk_first(it.get());
    for (int32_t end = ubrk_next(it.get()); end != UBRK_DONE;
         start = end, end = ubrk_next(it.get())) {
        if (end - start == 1) {
            if (const char16_t v = lookalikeValue(out[start].unicode()))
                r[start] = QChar(v);
        }
    }
    return result;
}

QList<char32_t> letters(const QString &text)
{
    QList<char32_t> result;
    const QChar *s = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        qsizetype n;
        const char32_t c = codePointAt(s, size, i, &n);
        i += n;
        if (c < 0x80 ? (c | 0x20) >= 'a' && (c | 0x20) <= 'z'
                     : !QChar::isSurrogate(c) && u_isUAlphabetic(UChar32(c)))
            result.append(c);
    }
    return result;
}

bool isMostlyLatin(const QString &text)
{
    return countText(text).isMostlyLatin();
}

bool isRightToLeft(const QString &text)
{
    return countText(text).isRightToLeft();
}

LetterCounts countLetters(const LyricLines &lines)
{
    LetterTally tally;
    for (const LyricLine &line : lines)
        tally.add(line.text);
    return tally.finish();
}

LetterCounts countCleanedLetters(const LyricLines &lines)
{
    // NFKC of the joined text is the NFKC of its pieces wherever a piece
    // begins with a character that never combines with what comes before
    // (almost always): only the rare line that begins with a combining mark
    // is normalised together with the text before it.
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *nfkc = unorm2_getNFKCInstance(&status);
    CleanedLetterTally tally;
    QString piece;
    for (const LyricLine &line : lines) {
        const QString &text = line.text;
        if (text.isEmpty())
            continue;
        qsizetype n;
        const char32_t first = codePointAt(text.constData(), text.size(), 0, &n);
        const bool separate =
            piece.isEmpty() ||
            (U_SUCCESS(status) && unorm2_hasBoundaryBefore(nfkc, UChar32(first)) &&
             !(QChar::isLowSurrogate(first) && piece.back().isHighSurrogate()));
        if (separate) {
            if (!piece.isEmpty())
                tally.add(normalizedKC(piece));
            piece = text; // shares the line's storage
        } else {
            piece += text;
        }
    }
    if (!piece.isEmpty())
        tally.add(normalizedKC(piece));
    return tally.finish();
}

LyricLines addingInstrumentalMarkers(const LyricLines &lines)
{
    constexpr double sungLineSeconds = 6.0;
    constexpr double silenceForMarker = 4.0;

    LyricLines out;
    out.reserve(lines.size() + lines.size() / 4 + 1);
    double lastEnd = 0.0;
    for (const LyricLine &line : lines) {
        const bool blank = trimmedWords(line.text).isEmpty();
        const bool afterMarker = !out.isEmpty() && out.constLast().text == instrumentalMarker;
        if (afterMarker && blank) {
            lastEnd = line.time;
        } else if (afterMarker) {
            out.append(line);
            lastEnd = line.time + sungLineSeconds;
        } else if (blank) {
            out.append(LyricLine{line.time, instrumentalMarker});
            lastEnd = line.time;
        } else {
            if (line.time - lastEnd >= silenceForMarker)
                out.append(LyricLine{lastEnd, instrumentalMarker});
            out.append(line);
            lastEnd = line.time + sungLineSeconds;
        }
    }
    return out;
}

} // namespace LyricsText
