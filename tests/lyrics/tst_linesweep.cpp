/*
 * Pins down how one lyric line lights up word by word as it is sung. The text is first cut into
 * weighted pieces, and that list feeds the later steps: opacities come either from a single
 * progress over the whole line, shared out by weight, or from time stamps on the words. Either way
 * there is one opacity per piece, from 0.32 for unsung to 1.0 for sung, and the markup step turns
 * pieces and opacities into coloured text. The start and end times of a line are worked out
 * separately, from the times of the lines around it.
 */
#include "linesweep.h"

#include <QTest>

using LineSweep::Piece;

// A function ending in _data fills a table, and Qt Test runs the test of the same name once for
// each row. Nothing is kept between rows.
class TestLineSweep : public QObject
{
    Q_OBJECT

private slots:
    void pieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QList<int>>("weights");
        QTest::newRow("words") << "hold me now" << QStringList{"hold", "me", "now"}
                               << QList<int>{4, 2, 3};
        // A weight is the number of characters but at least 2, so "a" counts as 2 while "now" in
        // the row above counts as 3.
        QTest::newRow("one letter weighs two")
            << "a b" << QStringList{"a", "b"} << QList<int>{2, 2};
        // The text is cut at every single space, so two in a row leave an empty piece between
        // them, which still gets the minimum weight.
        QTest::newRow("two spaces keep an empty piece")
            << "la  la" << QStringList{"la", "", "la"} << QList<int>{2, 2, 2};
        QTest::newRow("leading and trailing space")
            << " hey " << QStringList{"", "hey", ""} << QList<int>{2, 3, 2};
        // User-perceived characters, not code units or code points.
        QTest::newRow("combining mark")
            << QString::fromUtf8("cafe\u0301s") << QStringList{QString::fromUtf8("cafe\u0301s")}
            << QList<int>{5};
        // The thumb with its skin tone is one character, raised to the minimum of 2. The second
        // word is ten code points but only two family characters, so it weighs 2 by count.
        QTest::newRow("emoji with skin tone and ZWJ family")
            << QString::fromUtf8("\U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D"
                                 "\U0001F467\U0001F468\u200D\U0001F469\u200D\U0001F467")
            << QStringList{QString::fromUtf8("\U0001F44D\U0001F3FD"),
                           QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"
                                             "\U0001F468\u200D\U0001F469\u200D\U0001F467")}
            << QList<int>{2, 2};
        QTest::newRow("Japanese without spaces")
            << QString::fromUtf8("ありがとう") << QStringList{QString::fromUtf8("ありがとう")}
            << QList<int>{5};
        // Six jamo code points combine into two syllables, and the syllables are what is counted.
        QTest::newRow("Hangul syllables from jamo")
            << QString::fromUtf8("\u1112\u1161\u11AB\u1100\u1173\u11AF")
            << QStringList{QString::fromUtf8("\u1112\u1161\u11AB\u1100\u1173\u11AF")}
            << QList<int>{2};
        // Empty text gives one empty piece, not an empty list.
        QTest::newRow("empty text") << "" << QStringList{""} << QList<int>{2};
    }

    void pieces()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QFETCH(QList<int>, weights);
        const QList<Piece> got = LineSweep::pieces(text);
        QStringList gotWords;
        QList<int> gotWeights;
        for (const Piece &p : got) {
            gotWords << p.text;
            gotWeights << p.weight;
        }
        QCOMPARE(gotWords, words);
        QCOMPARE(gotWeights, weights);
        // Joining the pieces with single spaces must give back the exact text; this is why empty
        // pieces are kept.
        QCOMPARE(gotWords.join(QLatin1Char(' ')), text);
    }

    void opacities_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QList<double>>("expected");
        // Pieces "ab cd efgh": weights 2, 2, 4; shares 0.25, 0.25, 0.5.
        QTest::newRow("before the line") << -0.5 << QList<double>{0.32, 0.32, 0.32};
        QTest::newRow("at the start") << 0.0 << QList<double>{0.32, 0.32, 0.32};
        // 0.125 is half of the first share of 0.25, so the first word stands at 0.32 + 0.68 * 0.5
        // = 0.66 and the others have not begun.
        QTest::newRow("half of the first word")
            << 0.125 << QList<double>{0.32 + 0.68 * 0.5, 0.32, 0.32};
        QTest::newRow("first word done exactly") << 0.25 << QList<double>{1.0, 0.32, 0.32};
        // The first two words use up 0.5; the remaining 0.125 is a quarter of the long word's
        // share of 0.5, which gives 0.49.
        QTest::newRow("a quarter into the long word")
            << 0.625 << QList<double>{1.0, 1.0, 0.32 + 0.68 * 0.25};
        QTest::newRow("at the end") << 1.0 << QList<double>{1.0, 1.0, 1.0};
        // Progress outside 0 to 1 is held at the ends, here and in the row with -0.5.
        QTest::newRow("after the range") << 3.0 << QList<double>{1.0, 1.0, 1.0};
    }

    void opacities()
    {
        QFETCH(double, progress);
        QFETCH(QList<double>, expected);
        const QList<double> got =
            LineSweep::opacities(LineSweep::pieces(QStringLiteral("ab cd efgh")), progress);
        // The sizes are compared first, so the loop below cannot index past the shorter list.
        QCOMPARE(got.size(), expected.size());
        for (qsizetype i = 0; i < got.size(); ++i)
            QVERIFY2(qAbs(got[i] - expected[i]) < 1e-9,
                     qPrintable(
                         QStringLiteral("piece %1: %2 != %3").arg(i).arg(got[i]).arg(expected[i])));
    }

    void timedOpacities_data()
    {
        using LyricsText::WordSpan;
        QTest::addColumn<QList<WordSpan>>("spans");
        QTest::addColumn<double>("now");
        QTest::addColumn<QList<double>>("expected");
        // Pieces "ab cd": "ab " from 10 to 11, "cd" from 11 to 12 (or to the line's end, 13).
        const QList<WordSpan> stamped{{0, 3, 10, 11}, {3, 2, 11, 12}};
        // An end of -1 marks an open span, which lasts until the end of the line passed to
        // timedOpacities().
        const QList<WordSpan> open{{0, 3, 10, 11}, {3, 2, 11, -1}};
        QTest::newRow("before the first stamp") << stamped << 9.0 << QList<double>{0.32, 0.32};
        // The span "ab " has three characters with its space. Half of it is 1.5 characters, which
        // is 0.75 of the two-letter word, so the piece stands at 0.83.
        QTest::newRow("half through the first span")
            << stamped << 10.5 << QList<double>{0.32 + 0.68 * 0.75, 0.32};
        QTest::newRow("on the second stamp") << stamped << 11.0 << QList<double>{1.0, 0.32};
        QTest::newRow("half through the second word")
            << stamped << 11.5 << QList<double>{1.0, 0.32 + 0.68 * 0.5};
        QTest::newRow("after the last stamp") << stamped << 20.0 << QList<double>{1.0, 1.0};
        // The open span runs from 11 to 13, so 12 is its middle; with the stamped end of 12 the
        // word would already be fully lit.
        QTest::newRow("last words end with the line")
            << open << 12.0 << QList<double>{1.0, 0.32 + 0.68 * 0.5};
        // Spans of no length have no middle to work out: they are fully lit as soon as their time
        // is reached.
        QTest::newRow("stamps at one time light at once")
            << QList<WordSpan>{{0, 3, 10, 10}, {3, 2, 10, 10}} << 10.0 << QList<double>{1.0, 1.0};
    }

    void timedOpacities()
    {
        QFETCH(QList<LyricsText::WordSpan>, spans);
        QFETCH(double, now);
        QFETCH(QList<double>, expected);
        const QList<double> got =
            LineSweep::timedOpacities(LineSweep::pieces(QStringLiteral("ab cd")), spans, now, 13.0);
        QCOMPARE(got.size(), expected.size());
        for (qsizetype i = 0; i < got.size(); ++i)
            QVERIFY2(qAbs(got[i] - expected[i]) < 1e-9,
                     qPrintable(
                         QStringLiteral("piece %1: %2 != %3").arg(i).arg(got[i]).arg(expected[i])));
    }

    void range_data()
    {
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::newRow("ends a quarter second before the next")
            << QList<double>{10, 14} << 0 << 10.0 << 13.75;
        QTest::newRow("last line: s + 6 - 0.25") << QList<double>{10, 14} << 1 << 14.0 << 19.75;
        // A quarter second before 10.2 would be 9.95, earlier than the line's own start, so the
        // minimum of half a second decides.
        QTest::newRow("next only 0.2 s later: half a second at least")
            << QList<double>{10, 10.2} << 0 << 10.0 << 10.5;
        // 30 - 0.25 would give 29.75, which the limit of ten seconds cuts to 20.
        QTest::newRow("long line: ten seconds at most")
            << QList<double>{10, 30} << 0 << 10.0 << 20.0;
        QTest::newRow("same time as the next") << QList<double>{5, 5} << 0 << 5.0 << 5.5;
    }

    void range()
    {
        QFETCH(QList<double>, times);
        QFETCH(int, index);
        QFETCH(double, lower);
        QFETCH(double, upper);
        LyricLines lines;
        for (double t : times)
            lines.append({t, QStringLiteral("x")});
        const LineSweep::Range r = LineSweep::range(lines, index);
        QCOMPARE(r.lower, lower);
        QCOMPARE(r.upper, upper);
    }

    // The styled text keeps every space (styled text collapses a run of
    // them, so all but the last are no-break spaces) and escapes markup in
    // the words.
    void styledText()
    {
        // The double space leaves an empty piece between "<b>" and "&", so there are four pieces
        // and four opacities.
        const auto pieces = LineSweep::pieces(QStringLiteral("<b>  & x"));
        const QString styled = LineSweep::styledText(pieces, {1.0, 0.32, 0.32, 0.32});
        // The opacity becomes the alpha byte in front of white: 0.32 * 255 = 81.6 rounds to 82,
        // hex 52. The empty piece gets no font element of its own; only the spaces on either side
        // of it remain.
        QCOMPARE(styled, QStringLiteral("<font color=\"#ffffffff\">&lt;b&gt;</font>&nbsp; "
                                        "<font color=\"#52ffffff\">&amp;</font> "
                                        "<font color=\"#52ffffff\">x</font>"));
    }
};

QTEST_GUILESS_MAIN(TestLineSweep)
#include "tst_linesweep.moc"
