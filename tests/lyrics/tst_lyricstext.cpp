/*
 * Checks lyric text handling with Qt Test: parsing "[mm:ss.xx]" line stamps, "<mm:ss.xx>" word
 * stamps and the offset tag, cleaning lookalike letters, deciding a text's script, and adding
 * instrumental markers. Most tests come in pairs, where a function ending in _data fills a table
 * and the slot of the same base name runs once per row, reading the columns back by name. Parsed
 * lines and word spans are flattened to short strings first, so a row can state its whole expected
 * result as text. The tests share no mutable state, so rows and slots can be added or run singly.
 * The later tests compare two routes to the same answer, such as bounded against plain parsing,
 * and counting over separate lines against counting over their joined text.
 */
#include "lyricstext.h"

#include <QTest>

using namespace LyricsText;

namespace
{

// Lines as "time|words", times with up to ten significant digits.
QStringList describe(const LyricLines &lines)
{
    QStringList out;
    // The 'g' format drops trailing zeros, so 12.00 becomes "12" and 62.50 becomes "62.5". Ten
    // digits matter because the default of six would round 6039.999 to "6040".
    for (const LyricLine &line : lines)
        out << QString::number(line.time, 'g', 10) + u'|' + line.text;
    return out;
}

// Builds text from whole code points, including those above U+FFFF, which become two UTF-16 units:
// U+1D7CE is one entry in the list but adds 2 to the string's size.
QString fromCodePoints(std::initializer_list<char32_t> codePoints)
{
    return QString::fromUcs4(codePoints.begin(), qsizetype(codePoints.size()));
}

// The expected rows for instrumental markers are built from this, so it has to equal the text that
// addingInstrumentalMarkers() puts on a marker line.
const QString marker = QStringLiteral("\u266A");

} // namespace

// Qt Test finds the tests through these private slots and runs them in declaration order. A _data
// slot is matched to its test by name, so the two needn't stand next to each other, but a renamed
// test needs its _data slot renamed too. Slots without a partner, such as letters(), run once.
class TestLyricsText : public QObject
{
    Q_OBJECT

private slots:
    void parseLRC_data();
    void parseLRC();
    void parseLRCLargeInputs();
    void lrcOffset_data();
    void splitWordStamps_data();
    void splitWordStamps();
    void lrcOffset();

    void replacingLookalikeLetters_data();
    void replacingLookalikeLetters();

    void letters();
    void isMostlyLatin_data();
    void isMostlyLatin();
    void isRightToLeft_data();
    void isRightToLeft();

    void addingInstrumentalMarkers_data();
    void addingInstrumentalMarkers();

    void boundedParse_data();
    void boundedParse();
    void linesCountAsTheirJoinedText_data();
    void linesCountAsTheirJoinedText();
};

void TestLyricsText::parseLRC_data()
{
    // Columns have to be added before the first row, and each row streams its values in column
    // order with exactly these types. A plain C string is accepted for a QString column.
    QTest::addColumn<QString>("lrc");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("two fraction digits") << "[00:12.34]Hello" << QStringList{"12.34|Hello"};
    QTest::newRow("no fraction") << "[00:12]Hello" << QStringList{"12|Hello"};
    // The fraction's weight depends on its digit count: here 1 * 60 + 2 + 5/10 = 62.5, while ".05"
    // adds 5/100 and ".005" adds 5/1000.
    QTest::newRow("one fraction digit is tenths") << "[01:02.5]Hi" << QStringList{"62.5|Hi"};
    QTest::newRow("two digits are hundredths") << "[01:02.05]Hi" << QStringList{"62.05|Hi"};
    QTest::newRow("three digits are thousandths") << "[01:02.005]Hi" << QStringList{"62.005|Hi"};
    QTest::newRow("trailing zero digits") << "[00:12.500]Hi" << QStringList{"12.5|Hi"};
    // From here to the full stop without digits, the bracket isn't a valid stamp. The line then
    // has no stamp at all, so it is dropped and the expected list is empty.
    QTest::newRow("four fraction digits") << "[00:12.0000]Hi" << QStringList{};
    QTest::newRow("one minute digit") << "[0:12.00]Hi" << QStringList{};
    QTest::newRow("three minute digits") << "[000:12.00]Hi" << QStringList{};
    QTest::newRow("colon before fraction") << "[00:12:34]Hi" << QStringList{};
    QTest::newRow("full stop without digits") << "[00:12.]Hi" << QStringList{};
    QTest::newRow("seconds past 59") << "[00:75.00]x" << QStringList{"75|x"};
    // 99 * 60 + 99.999 = 6039.999: two digits are allowed in both places, and seconds aren't
    // limited to 59.
    QTest::newRow("largest stamp") << "[99:99.999]x" << QStringList{"6039.999|x"};
    QTest::newRow("metadata tags") << "[ar:Someone]\n[length: 03:45]\n[ti:Song]" << QStringList{};
    QTest::newRow("text without stamp dropped") << "plain words\n[00:01.00]a" << QStringList{"1|a"};
    QTest::newRow("empty stamp gives empty words") << "[00:20.00]" << QStringList{"20|"};
    // Cutting the stamp out leaves the space on either side of it, hence two spaces in the result.
    // Trimming touches only the ends.
    QTest::newRow("stamp in the middle, inner spaces kept")
        << "Intro [00:05.00] words" << QStringList{"5|Intro  words"};
    QTest::newRow("stamp at the end") << "words[00:05.00]" << QStringList{"5|words"};
    QTest::newRow("tabs and no-break spaces trimmed")
        << "[00:01.00]\t\u00A0 a b \u3000\t" << QStringList{"1|a b"};
    QTest::newRow("out-of-order stamps sorted")
        << "[00:30.00]c\n[00:10.00]a\n[00:20.00]b" << QStringList{"10|a", "20|b", "30|c"};
    // A line gives one entry for every stamp on it, and sorting then runs over all entries, so the
    // verse at 30 lands between the two copies of the chorus.
    QTest::newRow("repeated chorus line, one entry per stamp")
        << "[00:10.00][00:50.00] La la\n[00:30.00]verse"
        << QStringList{"10|La la", "30|verse", "50|La la"};
    // Needs a stable sort: with an unstable one, "first" and "second" could change places.
    QTest::newRow("equal times keep text order")
        << "[00:10.00]first\n[00:10.00]second\n[00:10.00][00:10.00]third"
        << QStringList{"10|first", "10|second", "10|third", "10|third"};
    QTest::newRow("corrupt stamps among good ones")
        << "[00:1x.00]bad\n[00:02.00]good\n[xx:yy]bad\n[00:03.00" << QStringList{"2|good"};
    QTest::newRow("broken stamp is part of the words")
        << "[0:1][00:04.00]w" << QStringList{"4|[0:1]w"};
    // The match fails at the first bracket and has to be tried again from the second, leaving "["
    // as part of the words.
    QTest::newRow("bracket right before a stamp") << "[[00:04.00]w" << QStringList{"4|[w"};
    QTest::newRow("CR LF line ends") << "[00:01.00]a\r\n[00:02.00]b\r\n"
                                     << QStringList{"1|a", "2|b"};
    // Without a line break this is one line carrying two stamps, so both entries get the same
    // words, with the CR still inside them.
    QTest::newRow("lone CR is not a line break")
        << "[00:01.00]a\r[00:02.00]b" << QStringList{"1|a\rb", "2|a\rb"};
    QTest::newRow("empty lines and no final newline")
        << "\n\n[00:01.00]a\n\n[00:02.00]b" << QStringList{"1|a", "2|b"};
    // The explicit lengths, 13 and 5, keep the characters after the NUL; a plain C string would
    // end there.
    QTest::newRow("NUL inside the words")
        << QString::fromUtf8("[00:01.00]a\0b", 13) << QStringList{QString::fromUtf8("1|a\0b", 5)};
    QTest::newRow("full-width digits are decimal digits")
        << QString::fromUtf8("[\uFF10\uFF11:\uFF10\uFF12]x") << QStringList{"62|x"};
    // These digits read 01:02, so 1 * 60 + 2 = 62. Each takes two UTF-16 units, so a parser that
    // counts units instead of code points would not see two digits on either side of the colon.
    QTest::newRow("digits from outside the BMP")
        << fromCodePoints({'[', 0x1D7CE, 0x1D7CF, ':', 0x1D7CE, 0x1D7D0, ']', 'x'})
        << QStringList{"62|x"};
    QTest::newRow("empty text") << "" << QStringList{};
}

void TestLyricsText::parseLRC()
{
    QFETCH(QString, lrc);
    QFETCH(QStringList, expected);
    // The namespace has to be written out: inside this class, plain parseLRC names the test slot,
    // which hides the function. The same holds for the other tests named after what they test.
    QCOMPARE(describe(LyricsText::parseLRC(lrc)), expected);
}

void TestLyricsText::lrcOffset_data()
{
    QTest::addColumn<QString>("lrc");
    // The rows write 0.0 rather than 0 because a streamed int would not match the double column.
    QTest::addColumn<double>("seconds");

    QTest::newRow("none") << "[ar:A]\n[00:01.00]a" << 0.0;
    // The tag is in milliseconds and the result in seconds with the sign kept: 500 / 1000 = 0.5.
    QTest::newRow("positive is earlier") << "[offset:500]\n[00:01.00]a" << 0.5;
    QTest::newRow("plus sign") << "[offset:+250]" << 0.25;
    QTest::newRow("negative is later") << "[offset:-1200]" << -1.2;
    QTest::newRow("spaces inside and around") << "  [offset: -300 ]\t\n[00:01.00]a" << -0.3;
    QTest::newRow("letter case of the tag") << "[Offset:100]" << 0.1;
    QTest::newRow("CR LF line end") << "[offset:100]\r\n[00:01.00]a" << 0.1;
    QTest::newRow("the last tag wins") << "[offset:100]\n[offset:200]" << 0.2;
    QTest::newRow("not a whole number") << "[offset:1.5]" << 0.0;
    QTest::newRow("not a number") << "[offset:soon]" << 0.0;
    QTest::newRow("empty") << "[offset:]" << 0.0;
    // 90,000,000 ms is 90,000 s, more than the 86,400 s of a day, so the tag is ignored and the
    // result is 0.
    QTest::newRow("beyond a day") << "[offset:90000000]" << 0.0;
    // The tag counts when it stands alone on its line, give or take white space. Here it is part
    // of the words.
    QTest::newRow("inside the words of a line") << "[00:01.00]say [offset:500] twice" << 0.0;
    // The closing bracket has to be on the same line; the one after "a" on the next line doesn't
    // complete the tag.
    QTest::newRow("unclosed") << "[offset:500\n[00:01.00]a]" << 0.0;
}

// The tag moves the lyrics as a whole; the lines keep their own stamps.
void TestLyricsText::lrcOffset()
{
    QFETCH(QString, lrc);
    QFETCH(double, seconds);
    // For doubles QCOMPARE allows a tiny relative difference, so -300 / 1000 may differ from -0.3
    // in the last bits. Against 0.0 that margin vanishes and the result has to be exactly zero.
    QCOMPARE(LyricsText::lrcOffset(lrc), seconds);
}

void TestLyricsText::splitWordStamps_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spans"); // from+length@start-end, "/" between

    QTest::newRow("no stamps") << "plain <words>"
                               << "plain <words>"
                               << "";
    // "Hello " with its space is 6 characters from 0, lit from 1 until the next stamp at 1.5. The
    // last span has no following stamp, so its end is -1, and "--1" is the separator followed by
    // -1.
    QTest::newRow("a stamp before every word") << "<00:01.00>Hello <00:01.50>world"
                                               << "Hello world"
                                               << "0+6@1-1.5/6+5@1.5--1";
    QTest::newRow("a stamp after the last word ends it") << "<00:01.00>Hi <00:02.00>there<00:02.80>"
                                                         << "Hi there"
                                                         << "0+3@1-2/3+5@2-2.8";
    // A start is never earlier than the one before it: the stamps 2, 1, 3 become 2, 2, 3. The
    // first span therefore runs from 2 to 2, and the text keeps its order.
    QTest::newRow("stamps out of order light in reading order")
        << "<00:02.00>a <00:01.00>b <00:03.00>c"
        << "a b c"
        << "0+2@2-2/2+2@2-3/4+1@3--1";
    QTest::newRow("syllables of one word") << "<00:01.00>Hel<00:01.20>lo"
                                           << "Hello"
                                           << "0+3@1-1.2/3+2@1.2--1";
    // The span begins at 0 rather than where the stamp stood, so "Oh " is covered too: 7
    // characters starting at 1.
    QTest::newRow("words before the first stamp light with it") << "Oh <00:01.00>yeah"
                                                                << "Oh yeah"
                                                                << "0+7@1--1";
    // The first stamp has no words before the next one, so it yields no span and "a" starts at
    // 1.5.
    QTest::newRow("two stamps in a row") << "<00:01.00><00:01.50>a"
                                         << "a"
                                         << "0+1@1.5--1";
    // Positions refer to the trimmed text, so "a" is at 0 although it stood further along in the
    // input. The closing stamp adds no span; it only sets the end to 2.
    QTest::newRow("spaces around the stamps are trimmed") << " <00:01.00> a <00:02.00>"
                                                          << "a"
                                                          << "0+1@1-2";
    QTest::newRow("three fraction digits and none") << "<01:02.005>x <01:03>y"
                                                    << "x y"
                                                    << "0+2@62.005-63/2+1@63--1";
    QTest::newRow("broken stamps stay words") << "<0:01>a <00:01.0000>b"
                                              << "<0:01>a <00:01.0000>b"
                                              << "";
    // Positions follow the order of the characters in memory, not on screen: the first word with
    // its space is 0+5, the second 5+4.
    QTest::newRow("right-to-left line") << QString::fromUtf8("<00:01.00>שלום <00:02.00>עולם")
                                        << QString::fromUtf8("שלום עולם") << "0+5@1-2/5+4@2--1";
}

void TestLyricsText::splitWordStamps()
{
    QFETCH(QString, line);
    QFETCH(QString, text);
    QFETCH(QString, spans);
    const LyricsText::TimedWords got = LyricsText::splitWordStamps(line);
    QCOMPARE(got.text, text);
    QStringList parts;
    // Joining all spans into one string makes a failure show the whole list, and no spans gives
    // the empty string that the rows without valid stamps expect.
    for (const LyricsText::WordSpan &s : got.spans)
        parts << QStringLiteral("%1+%2@%3-%4").arg(s.from).arg(s.length).arg(s.start).arg(s.end);
    QCOMPARE(parts.join(u'/'), spans);
}

// Guards against parsers that backtrack or copy per stamp: these inputs must
// come back quickly and whole (a quadratic parser times the test out).
void TestLyricsText::parseLRCLargeInputs()
{
    QString manyStamps;
    // One stamp per hundredth of a second, all in front of the same line: i = 6001 gives
    // [01:00.01]. The times rise without repeats, and the line has to come back once for each of
    // them.
    for (int i = 0; i < 20000; ++i)
        manyStamps += QStringLiteral("[%1:%2.%3]")
                          .arg(i / 6000 % 100, 2, 10, QChar(u'0'))
                          .arg(i / 100 % 60, 2, 10, QChar(u'0'))
                          .arg(i % 100, 2, 10, QChar(u'0'));
    manyStamps += QStringLiteral(" words");
    const LyricLines oneLine = LyricsText::parseLRC(manyStamps);
    QCOMPARE(oneLine.size(), 20000);
    QCOMPARE(oneLine.constLast().text, QStringLiteral("words"));
    QVERIFY(std::is_sorted(oneLine.cbegin(), oneLine.cend(),
                           [](const LyricLine &a, const LyricLine &b) { return a.time < b.time; }));

    QString big;
    // One line per second, but the minutes wrap after 6000 lines, so the same stamps return many
    // times. The sort has to cope with long runs of equal times and lose no line.
    for (int i = 0; i < 100000; ++i)
        big += QStringLiteral("[%1:%2.00]line number %3 with some words\n")
                   .arg(i / 60 % 100, 2, 10, QChar(u'0'))
                   .arg(i % 60, 2, 10, QChar(u'0'))
                   .arg(i);
    // Keeps the input large: if the line text is shortened too far, this fails instead of quietly
    // making the test easier.
    QVERIFY(big.size() > 4'000'000);
    QCOMPARE(LyricsText::parseLRC(big).size(), 100000);

    // Almost-stamps everywhere: every "[" starts a match attempt that fails late.
    const QString almost = QStringLiteral("[00:00.000").repeated(200000);
    QVERIFY(LyricsText::parseLRC(almost).isEmpty());

    // Bytes that are not UTF-8 arrive as replacement characters.
    const QByteArray garbage = QByteArray("[00:01.00]\xff\xfe\xc3(\x80") + QByteArray(1000, '\0');
    QCOMPARE(LyricsText::parseLRC(QString::fromUtf8(garbage)).size(), 1);
}

void TestLyricsText::replacingLookalikeLetters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Every entry of the table, in the order A..Z with both keys for E.
    QTest::newRow("the whole table")
        << QString::fromUtf8("\u15E9\u15F7\u1455\u15EA\u15F4\u156E\u15B4\u161C\u157C\u148D\u14AA"
                             "\u15F0\u144E\u146D\u146B\u1587\u1515\u144C\u142F\u15EF\u166D\u1614")
        << QStringLiteral("ABCDEEFGHJLMNPQRSUVWXZ");
    QTest::newRow("a word in lookalikes")
        << QString::fromUtf8("\u157C\u15F4\u14AA\u14AA O") << QStringLiteral("HELL O");
    QTest::newRow("neighbouring syllabics stay")
        << QString::fromUtf8("\u1401\u1450\u166E") << QString::fromUtf8("\u1401\u1450\u166E");
    // This row and the next three expect what Unicode compatibility composition (NFKC) gives: wide
    // forms and ligatures become plain letters, the no-break space becomes a space, and a letter
    // with a separate accent becomes one character.
    QTest::newRow("full-width capital")
        << QString::fromUtf8("\uFF21\uFF42") << QStringLiteral("Ab");
    QTest::newRow("ligature") << QString::fromUtf8("\uFB01ne") << QStringLiteral("fine");
    QTest::newRow("no-break space") << QString::fromUtf8("a\u00A0b") << QStringLiteral("a b");
    QTest::newRow("decomposed accent composes")
        << QString::fromUtf8("e\u0301") << QString::fromUtf8("\u00E9");
    // A key is replaced only if it is a whole user-visible character. The accent here, and the
    // prepended U+0600 in the next row, join the key into a longer cluster, which has to stay
    // untouched.
    QTest::newRow("key with combining mark stays")
        << QString::fromUtf8("\u15E9\u0301x") << QString::fromUtf8("\u15E9\u0301x");
    QTest::newRow("key after a prepend character stays")
        << QString::fromUtf8("\u0600\u15E9") << QString::fromUtf8("\u0600\u15E9");
    QTest::newRow("plain text unchanged")
        << QStringLiteral("Hello, world") << QStringLiteral("Hello, world");
    QTest::newRow("empty") << QString() << QString();
}

void TestLyricsText::replacingLookalikeLetters()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(LyricsText::replacingLookalikeLetters(text), expected);
}

void TestLyricsText::letters()
{
    // Mixes letters with a digit, a space, symbols and a lone high surrogate right before a real
    // surrogate pair. The lone one has to be skipped without swallowing half of the pair, so that
    // U+1D400 still comes out as one code point.
    const QString text =
        QString::fromUtf8("a1 \u266A\u0416!\u05D0") + QChar(0xD800) + fromCodePoints({0x1D400});
    const QList<char32_t> expected{U'a', 0x0416, 0x05D0, 0x1D400};
    QCOMPARE(LyricsText::letters(text), expected);
}

void TestLyricsText::isMostlyLatin_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    // Without letters the answer is true. Otherwise half is enough: 3 of 6 passes, 2 of 5 doesn't.
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("no letters") << QStringLiteral("123 \u266A!") << true;
    QTest::newRow("3 Latin, 3 Cyrillic") << QString::fromUtf8("abc\u0436\u0437\u0438") << true;
    QTest::newRow("2 Latin, 3 Cyrillic") << QString::fromUtf8("ab\u0436\u0437\u0438") << false;
    // One letter of two is exactly half, so these two rows pin the upper limit: U+024F still
    // counts as Latin, U+0250 doesn't.
    QTest::newRow("Latin Extended-B counts (U+024F)") << QString::fromUtf8("\u024F\u0436") << true;
    QTest::newRow("IPA does not (U+0250)") << QString::fromUtf8("\u0250\u0436") << false;
    QTest::newRow("Vietnamese extended letters do not")
        << QString::fromUtf8("\u1EA1\u1EA3\u1EA5a") << false;
    QTest::newRow("Greek") << QString::fromUtf8("\u03B1\u03B2") << false;
    QTest::newRow("Japanese") << QString::fromUtf8("\u3042\u6F22a") << false;
}

void TestLyricsText::isMostlyLatin()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(LyricsText::isMostlyLatin(text), expected);
}

void TestLyricsText::isRightToLeft_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    QTest::newRow("empty") << QString() << false;
    QTest::newRow("3 Hebrew, 3 Latin") << QString::fromUtf8("\u05D0\u05D1\u05D2abc") << false;
    QTest::newRow("4 Hebrew, 3 Latin") << QString::fromUtf8("\u05D0\u05D1\u05D2\u05D3abc") << true;
    QTest::newRow("Arabic") << QString::fromUtf8("\u0645\u0631\u062D\u0628\u0627") << true;
    QTest::newRow("Arabic presentation forms B") << QString::fromUtf8("\uFEE3\uFEAE\uFEA3") << true;
    QTest::newRow("Hebrew presentation forms") << QString::fromUtf8("\uFB1D\uFB2A") << true;
    // The share is taken over letters alone, 1 of 1. Counting the digits and the marker too would
    // make it 1 of 5 and turn the answer to false.
    QTest::newRow("digits and marker do not count")
        << QString::fromUtf8("\u05D0 123 \u266A") << true;
    QTest::newRow("Latin") << QStringLiteral("hello") << false;
}

void TestLyricsText::isRightToLeft()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(LyricsText::isRightToLeft(text), expected);
}

void TestLyricsText::addingInstrumentalMarkers_data()
{
    QTest::addColumn<LyricLines>("lines");
    QTest::addColumn<QStringList>("expected");

    // A braced list can't stand directly after <<, so this turns it into LyricLines first.
    auto lines = [](std::initializer_list<LyricLine> l) { return LyricLines(l); };
    const QString m = marker;

    // A first line at 10 s opens with a marker at 0 (10 - 0 >= 4).
    QTest::newRow("gap of 9 s after a line gets a marker")
        << lines({{10, "a"}, {25, "b"}}) << QStringList{"0|" + m, "10|a", "16|" + m, "25|b"};
    // Counted from the same 6 s: the line at 1 lasts until 7, which leaves 3 s before 10 and no
    // marker. In the next row the line at 11 leaves 4 s, which just suffices.
    QTest::newRow("3 s silence: no marker")
        << lines({{1, "a"}, {10, "b"}}) << QStringList{"1|a", "10|b"};
    QTest::newRow("exactly 4 s silence: marker")
        << lines({{1, "a"}, {11, "b"}}) << QStringList{"1|a", "7|" + m, "11|b"};
    QTest::newRow("first line at 3 s") << lines({{3, "a"}}) << QStringList{"3|a"};
    QTest::newRow("first line at 4 s") << lines({{4, "a"}}) << QStringList{"0|" + m, "4|a"};
    // The gap before 30 is long, yet no marker is expected at 7, since the blank line itself
    // becomes the marker at 30. The second blank line merges into it.
    QTest::newRow("run of blank lines is one marker")
        << lines({{1, "a"}, {30, ""}, {31, ""}, {35, "b"}})
        << QStringList{"1|a", "30|" + m, "35|b"};
    QTest::newRow("white space counts as blank")
        << lines({{1, "a"}, {2, " \t"}, {3, "b"}}) << QStringList{"1|a", "2|" + m, "3|b"};
    // The blank line at 3 merges into the marker at 2, and the long wait until 30 adds no further
    // one.
    QTest::newRow("existing marker counts as a marker")
        << lines({{1, "a"}, {2, m}, {3, ""}, {30, "b"}}) << QStringList{"1|a", "2|" + m, "30|b"};
    QTest::newRow("words stay untrimmed") << lines({{1, " a "}}) << QStringList{"1| a "};
    QTest::newRow("blank first line") << lines({{0, ""}, {2, "a"}}) << QStringList{"0|" + m, "2|a"};
    QTest::newRow("empty") << LyricLines{} << QStringList{};
}

void TestLyricsText::addingInstrumentalMarkers()
{
    QFETCH(LyricLines, lines);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(LyricsText::addingInstrumentalMarkers(lines)), expected);
}

void TestLyricsText::boundedParse_data()
{
    QTest::addColumn<int>("stamps");
    QTest::addColumn<int>("lineLength");
    QTest::addColumn<bool>("within");
    QTest::newRow("a long song") << 2000 << 60 << true;
    QTest::newRow("lines at the bound") << int(maximumLines) << 1 << true;
    // With empty words the text total is zero, so the number of lines alone is over the bound.
    QTest::newRow("one line over") << int(maximumLines) + 1 << 0 << false;
    QTest::newRow("text at the bound") << 64 << int(maximumTextLength / 64) << true;
    // The line is the same as in the row above; one more stamp, hence one more copy of the words,
    // takes the total over.
    QTest::newRow("text over, from the stamps") << 65 << int(maximumTextLength / 64) << false;
    // The input is about 170,000 characters, but counted once per stamp its words come to 8000 *
    // 90,000 = 720 million.
    QTest::newRow("many stamps, one long line") << 8000 << 90000 << false;
}

// All the stamps sit in front of one line; its words count once per stamp.
void TestLyricsText::boundedParse()
{
    QFETCH(int, stamps);
    QFETCH(int, lineLength);
    QFETCH(bool, within);
    QString lrc;
    for (int i = 0; i < stamps; ++i)
        lrc += QStringLiteral("[%1:%2.%3]")
                   .arg(i / 6000 % 100, 2, 10, QChar(u'0'))
                   .arg(i / 100 % 60, 2, 10, QChar(u'0'))
                   .arg(i % 100, 2, 10, QChar(u'0'));
    lrc += QString(lineLength, u'a');
    const std::optional<LyricLines> bounded = parseBoundedLRC(lrc);
    // Has to come before the value is read: on a mismatch QCOMPARE leaves the function, so an
    // empty optional is never dereferenced below.
    QCOMPARE(bounded.has_value(), within);
    if (within) {
        // Within the bounds, the bounded parser has to give exactly what the plain one gives. Over
        // them, the plain result is parsed as well and has to fail isWithinBounds(), but only up
        // to 20,000 stamps; larger rows check just that nothing was returned.
        QCOMPARE(*bounded, LyricsText::parseLRC(lrc));
        QVERIFY(isWithinBounds(*bounded));
    } else if (stamps <= 20000) {
        QVERIFY(!isWithinBounds(LyricsText::parseLRC(lrc)));
    }
}

void TestLyricsText::linesCountAsTheirJoinedText_data()
{
    QTest::addColumn<QStringList>("texts");
    const auto u = [](std::initializer_list<char32_t> cps) { return fromCodePoints(cps); };
    QTest::newRow("no lines") << QStringList{};
    QTest::newRow("Latin and Cyrillic")
        << QStringList{"Hello", "", u({0x043B, 0x044E, 0x0431}), " 12 \u266A"};
    QTest::newRow("Hebrew and Arabic") << QStringList{u({0x05E9, 0x05DC}), "ab", u({0x0645})};
    QTest::newRow("full-width and ligatures")
        << QStringList{u({0xFF21, 0xFB01}), u({0xFF41}), u({0xFB2A})};
    QTest::newRow("lookalikes, alone and in words")
        << QStringList{u({0x157C, 0x15F4, 0x14AA}), u({0x14AA, 0x1405}), u({0x166D})};
    // Once joined, U+0301 and the joiner U+200D attach to the lookalike before them, which then
    // stays as it is. Cleaning line by line would wrongly turn both into Latin letters.
    QTest::newRow("lookalike, combining mark on the next line")
        << QStringList{u({0x15E9}), u({0x0301, 0x0062}), u({0x15F7}), u({0x200D})};
    QTest::newRow("lookalike, spacing mark on the next line")
        << QStringList{u({0x1455}), u({0x0903})};
    // U+0600 takes the first U+15EA of the next line into its cluster, so in the joined text only
    // the second one is replaced.
    QTest::newRow("prepend character at the end of a line")
        << QStringList{u({0x0600}), u({0x15EA, 0x15EA}), u({0x0600, 0x15EA})};
    // Cleaning the joined text composes "e" with its accent, and the two Korean jamo into a single
    // syllable, so the letter count differs from a sum over separately cleaned lines.
    QTest::newRow("composition across lines")
        << QStringList{"e", u({0x0301}), u({0x1100}), u({0x1161}), u({0x0041, 0x030A})};
    // Neither half of U+10400 is a letter alone, but joined they make one, so counting has to
    // carry a pending high surrogate over to the next line. The lone U+D800 before "x" must not
    // use up the "x".
    QTest::newRow("surrogate pair split across lines")
        << QStringList{u({0x10400}).left(1), u({0x10400}).mid(1), u({0xD800}).left(1), "x"};
    QTest::newRow("emoji and joiners")
        << QStringList{u({0x1F469, 0x200D}), u({0x1F4BB}), u({0x1F1EB, 0x1F1F7})};
}

// The script tests count the lines as if their texts were joined, without
// joining them: the same counts as the joined text, cleaned or not.
void TestLyricsText::linesCountAsTheirJoinedText()
{
    QFETCH(QStringList, texts);
    LyricLines lines;
    for (const QString &text : texts)
        lines.append(LyricLine{double(lines.size()), text});
    const QString joined = texts.join(QString());

    // A slow, plain count to compare against, taken from letters() on the joined text. Its ranges
    // are written out here, so a change to what counts as Latin or right-to-left has to be made
    // here as well.
    const auto expected = [](const QString &text) {
        LetterCounts counts;
        for (char32_t c : LyricsText::letters(text)) {
            ++counts.letters;
            counts.latin += c < 0x250;
            counts.rightToLeft += (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
                                  (c >= 0xFE70 && c <= 0xFEFF);
        }
        return counts;
    };
    const auto same = [](const LetterCounts &a, const LetterCounts &b) {
        return a.letters == b.letters && a.latin == b.latin && a.rightToLeft == b.rightToLeft;
    };
    QVERIFY(same(countLetters(lines), expected(joined)));
    // The expected side cleans after joining, so countCleanedLetters() has to see across line ends
    // to agree.
    QVERIFY(
        same(countCleanedLetters(lines), expected(LyricsText::replacingLookalikeLetters(joined))));
    // The verdicts must match too, including for no lines at all, where the counts are zero.
    QCOMPARE(countLetters(lines).isRightToLeft(), LyricsText::isRightToLeft(joined));
    QCOMPARE(countCleanedLetters(lines).isMostlyLatin(),
             LyricsText::isMostlyLatin(LyricsText::replacingLookalikeLetters(joined)));
}

// Provides main() with a QCoreApplication, so no display is needed. The .moc include belongs after
// the class, because Q_OBJECT is used in a source file rather than a header.
QTEST_GUILESS_MAIN(TestLyricsText)
#include "tst_lyricstext.moc"
