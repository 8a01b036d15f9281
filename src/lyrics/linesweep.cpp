/*
 * Works out how brightly each word of a sung line is lit and writes the result as styled text. A
 * line is first cut into weighted pieces; their opacities then come either from overall progress
 * or, where words carry time stamps, from song time. Both ways yield one opacity per piece, in
 * order, which styledText() matches by index.
 */
#include "linesweep.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace LineSweep
{

int graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    // The iterator reads the string's own buffer without copying it, so the text must outlive it.
    std::unique_ptr<UBreakIterator, void (*)(UBreakIterator *)> it(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(text.utf16()),
                  int32_t(text.size()), &status),
        ubrk_close);
    if (U_FAILURE(status))
        return int(text.size());
    int count = 0;
    ubrk_first(it.get());
    while (ubrk_next(it.get()) != UBRK_DONE)
        ++count;
    return count;
}

QList<Piece> pieces(const QString &text)
{
    QList<Piece> result;
    const auto words = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    result.reserve(words.size());
    // The floor of 2 also applies to empty pieces, so no share in opacities() is zero: "a  song"
    // gives weights 2, 2 and 4.
    for (const QString &word : words)
        result.append({word, std::max(graphemeCount(word), 2)});
    return result;
}

QList<double> opacities(const QList<Piece> &pieces, double progress)
{
    QList<double> result;
    result.reserve(pieces.size());
    double total = 0;
    for (const Piece &piece : pieces)
        total += piece.weight;
    double start = 0;
    for (const Piece &piece : pieces) {
        // Weights 2, 4, 2 give shares 0.25, 0.5, 0.25. At progress 0.5 the first piece is at 1,
        // the second is half swept (0.66) and the third still at 0.32.
        const double share = piece.weight / total;
        const double local = (progress - start) / share;
        result.append(local <= 0 ? 0.32 : 0.32 + 0.68 * std::min(1.0, local));
        start += share;
    }
    return result;
}

QList<double> timedOpacities(const QList<Piece> &pieces, const QList<LyricsText::WordSpan> &spans,
                             double now, double lineEnd)
{
    // How far one character is lit, 0 to 1.
    const auto lit = [&](qsizetype at) {
        for (const LyricsText::WordSpan &span : spans) {
            if (at < span.from || at >= span.from + span.length)
                continue;
            const double end = span.end < 0 ? std::max(lineEnd, span.start) : span.end;
            if (end <= span.start)
                return now >= span.start ? 1.0 : 0.0;
            // Four characters sung from 1 s to 3 s, at 2.25 s: along is 2.5, so they are lit 1, 1,
            // 0.5 and 0, and a piece of just these gets 0.32 + 0.68 * 0.625 = 0.745.
            const double along = (now - span.start) / (end - span.start) * double(span.length);
            return std::clamp(along - double(at - span.from), 0.0, 1.0);
        }
        // A character outside the spans lights up when the first span starts; without spans
        // everything is lit.
        return spans.isEmpty() || now >= spans.first().start ? 1.0 : 0.0;
    };
    QList<double> result;
    result.reserve(pieces.size());
    qsizetype from = 0;
    for (const Piece &piece : pieces) {
        const qsizetype length = piece.text.size();
        double sum = 0;
        for (qsizetype i = 0; i < length; ++i)
            sum += lit(from + i);
        const double share = length > 0 ? sum / double(length) : 0.0;
        result.append(0.32 + 0.68 * share);
        from += length + 1; // the space after it
    }
    return result;
}

Range range(const LyricLines &lines, qsizetype index)
{
    const double s = lines.at(index).time;
    const double next = index + 1 < lines.size() ? lines.at(index + 1).time : s + 6;
    // For s = 10, a next line at 13 ends the range at 12.75, one at 40 at 20, and one at 10.3 at
    // 10.5, past that line's start.
    return {s, std::max(s + 0.5, std::min(s + 10, next - 0.25))};
}

QString styledText(const QList<Piece> &pieces, const QList<double> &opacities)
{
    QString out;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Styled text collapses runs of white space: every space of a run
        // but its last is a no-break space, so the line keeps its width and
        // still wraps where the plain line wraps, before the next word.
        if (i > 0)
            out += pieces[i].text.isEmpty() ? QStringLiteral("&nbsp;") : QStringLiteral(" ");
        if (pieces[i].text.isEmpty())
            continue;
        // Alpha comes first in the colour: 0.32 becomes 82, written "#52ffffff". A piece without
        // an opacity is drawn fully opaque.
        const int alpha = int(std::lround(std::clamp(opacities.value(i, 1.0), 0.0, 1.0) * 255));
        out += QStringLiteral("<font color=\"#%1ffffff\">").arg(alpha, 2, 16, QLatin1Char('0'));
        out += pieces[i].text.toHtmlEscaped();
        out += QStringLiteral("</font>");
    }
    return out;
}

} // namespace LineSweep
